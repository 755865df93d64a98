#!/usr/bin/env bash
# Installs the built library into a scratch prefix and builds and runs the consumer project
# against it through the CMake package, through pkg-config and through add_subdirectory; the
# consumer also draws a metafile from the fixtures.
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
for way in package pkgconfig subdirectory; do
  cmake -S "$source_dir/tests/consumer" -B "$work/$way" -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
        -DLUMORA_CONSUME=$way -DLUMORA_SOURCE_DIR="$source_dir" \
        -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
  PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" cmake --build "$work/$way" >/dev/null
  LD_LIBRARY_PATH="$work/prefix/lib:$work/$way/lumora/lib" "$work/$way/consumer" \
    "$source_dir/tests/fixtures/metafile/shapes.emf"
done
