#!/usr/bin/env bash
# Starts Lumora from a built tree: the desktop program when it exists, else lumora-cli.
set -euo pipefail
build=${1:-build}
if [ -x "$build/bin/lumora" ]; then
  exec "$build/bin/lumora" "${@:2}"
elif [ -x "$build/bin/lumora-cli" ]; then
  "$build/bin/lumora-cli" --version
  echo
  "$build/bin/lumora-cli" --help
  echo
  echo "Run it on your own files with: $build/bin/lumora-cli convert in.bmp out.bmp --op mirror"
else
  echo "Lumora is built: the library is in $build/lib. The command-line tool and the desktop program come next."
fi
