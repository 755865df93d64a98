#!/usr/bin/env bash
# Sets everything up on a Debian machine and runs the whole test suite.
# Usage: scripts/test.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# Warnings in our code fail the build here, which is the command CI runs.
./scripts/build.sh "$build" -DLUMORA_WERROR=ON "${@:2}"
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
