#!/usr/bin/env bash
# Runs the whole test suite of a configured and built tree.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
