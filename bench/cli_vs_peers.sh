#!/usr/bin/env bash
# Times `lumora-cli convert in.bmp out.bmp` against ImageMagick (`convert in.bmp BMP3:out.bmp`)
# and libvips (`vips copy in.bmp out.bmp`), when they are installed, on the same 4000 x 3000
# 24-bit BMP, and prints each peer's time over Lumora's (above 1: Lumora is faster). Whole runs,
# start-up included. Uses hyperfine when it is installed, else the best of 5 runs timed with date.
# Usage: bench/cli_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
have convert || { echo "needs ImageMagick's convert to make the input" >&2; exit 1; }

make_work_dir cli-peers
convert -size 4000x3000 gradient:navy-orange -type TrueColor BMP3:"$work/in.bmp"

names=(lumora-cli)
commands=("$cli convert $work/in.bmp $work/out-lumora.bmp")
names+=(convert)
commands+=("convert $work/in.bmp BMP3:$work/out-magick.bmp")
if have vips; then
    names+=(vips)
    commands+=("vips copy $work/in.bmp $work/out-vips.bmp")
fi

compare_command_lines
