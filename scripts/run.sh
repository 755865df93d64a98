#!/usr/bin/env bash
# Sets everything up on a Debian machine and starts Lumora: the desktop program when it is
# built, else the command-line tool. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
./scripts/build.sh "$build"
if [ -x "$build/bin/lumora" ]; then
  exec "$build/bin/lumora" "$@"
elif [ -x "$build/bin/lumora-cli" ]; then
  if [ $# -gt 0 ]; then exec "$build/bin/lumora-cli" "$@"; fi
  "$build/bin/lumora-cli" --version
  "$build/bin/lumora-cli" --help
  echo
  echo "Try it on your own files: $build/bin/lumora-cli convert photo.bmp out.bmp --op mirror"
else
  echo "Lumora is built (library in $build/lib); the command-line tool and the desktop program come next."
fi
