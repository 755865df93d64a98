#!/usr/bin/env bash
# Installs missing Debian packages, configures and builds Lumora.
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
# LUMORA_BUILD_TARGETS, when set, names the only targets built (e.g. "lumora lumora-cli").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
targets=()
if [ -n "${LUMORA_BUILD_TARGETS:-}" ]; then
  read -r -a names <<< "$LUMORA_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
