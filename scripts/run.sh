#!/usr/bin/env bash
# Sets everything up on a Debian machine and starts the desktop program Lumora; files named as
# arguments open as documents. Without a display it says so and points to lumora-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
# Only what runs is built here (the program and lumora-cli); ./scripts/test.sh builds the rest.
echo "Building Lumora (the program and lumora-cli) in $build/ ..." >&2
LUMORA_BUILD_TARGETS="lumora lumora-cli" ./scripts/build.sh "$build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MESSAGE
Lumora is built, but there is no display to show its window on (DISPLAY and WAYLAND_DISPLAY are
not set). Run it from a desktop session, or under a virtual X server:
    xvfb-run -a ./scripts/run.sh [FILE...]
Without a window, use the command-line tool on your files:
    $build/bin/lumora-cli --help
    $build/bin/lumora-cli convert --op mirror photo.jpg out.png
MESSAGE
  exit 1
fi
exec "$build/bin/lumora" "$@"
