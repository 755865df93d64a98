#!/usr/bin/env bash
# Times `lumora-cli convert` of a 6000 x 4000 photo-like picture png -> png (default settings) and
# tif -> tif (LZW, kept from the input) against ImageMagick (`convert`), libvips (`vips copy`,
# when installed) and Pillow (/usr/bin/python3, when it has PIL), all single-threaded, and prints
# each peer's time over Lumora's (above 1: Lumora is faster). Whole runs, start-up included.
# Uses hyperfine when it is installed, else the best of 3 runs timed with date.
# Usage: bench/png_tiff_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
im=/usr/bin/convert
[ -x "$im" ] || { echo "needs ImageMagick's convert to make the input" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1

make_work_dir png-tiff-peers
# 8-bit samples, which is what every tool writes back (ImageMagick would otherwise make this a
# 16-bit file and keep 16 bits in its own output).
$im -size 6000x4000 gradient:navy-orange -attenuate 0.4 +noise Gaussian -blur 0x1 -type TrueColor -depth 8 \
    "$work/in.png"
$im "$work/in.png" -compress LZW "$work/in.tif"

pillow=""
if have_python_module PIL; then pillow=$python; fi
runs=3

compare() {
    local ext=$1 lumora_opts=$2 magick_opts=$3 vips_opts=$4 pillow_opts=$5
    local names=(lumora-cli convert) outputs=("$work/out-lumora.$ext" "$work/out-magick.$ext") commands=(
        "$cli convert $lumora_opts $work/in.$ext $work/out-lumora.$ext"
        "$im $work/in.$ext $magick_opts $work/out-magick.$ext")
    if have vips; then
        names+=(vips)
        outputs+=("$work/out-vips.$ext")
        commands+=("vips copy $work/in.$ext '$work/out-vips.$ext$vips_opts'")
    fi
    if [ -n "$pillow" ]; then
        names+=(pillow)
        outputs+=("$work/out-pillow.$ext")
        commands+=("$pillow -c \"from PIL import Image; Image.open('$work/in.$ext').save('$work/out-pillow.$ext'$pillow_opts)\"")
    fi
    echo "== $ext -> $ext"
    compare_command_lines
}

compare png "" "" "" ""
compare tif "--option tif=lzw" "-compress LZW" "[compression=lzw]" ", compression='tiff_lzw'"
