#!/usr/bin/env bash
# Builds Lumora and runs every benchmark, each printing its ratios against its peer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
./scripts/build.sh "$build"
for b in "$build"/bin/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
if [ -x "$build/bin/app_startup" ]; then
  echo "== app_startup"
  bench/app_startup.sh "$build"
fi
