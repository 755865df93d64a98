#!/usr/bin/env bash
# Builds Lumora with ThreadSanitizer and runs the library's tests and the desktop program's job
# pipeline tests (the worker and progress threads) under it.
# Usage: scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_SANITIZE=thread -DLUMORA_BUILD_BENCH=OFF
# The library's tests, lumora-cli (which they run) and the job pipeline's tests.
mapfile -t test_programs < <(cd tests && ls ./*_test.cpp | sed 's|^\./||; s|\.cpp$||')
cmake --build "$build" -j "$(nproc)" --target lumora-cli "${test_programs[@]}" app_jobs_test app_document_test
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# Any report fails the run.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}"
# The library's tests are GoogleTest cases (Suite.Case); the program's are one program each.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R '[.]|^app_(jobs|document)_test$'
