#!/usr/bin/env bash
# Times `lumora-cli convert` of a 6000 x 4000 photo-like JPEG, jpg -> jpg at quality 90 (4:2:0,
# as libjpeg's defaults give) and jpg -> bmp, against ImageMagick (`convert`), libvips (`vips
# copy`, when installed) and Pillow (/usr/bin/python3, when it has PIL), all single-threaded, and
# prints each peer's time over Lumora's (above 1: Lumora is faster). Whole runs, start-up
# included. Uses hyperfine when it is installed, else the best of 3 runs timed with date.
# Usage: bench/jpeg_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
im=/usr/bin/convert
[ -x "$im" ] || { echo "needs ImageMagick's convert to make the input" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1

make_work_dir jpeg-peers
$im -size 6000x4000 gradient:navy-orange -attenuate 0.4 +noise Gaussian -blur 0x1 \
    -quality 90 -sampling-factor 2x2 "$work/in.jpg"

pillow=""
if have_python_module PIL; then pillow=$python; fi
runs=3

# compare EXT LUMORA_OPTS MAGICK_OPTS VIPS_SUFFIX PILLOW_ARGS: jpg -> EXT with each tool.
compare() {
    local ext=$1 lumora_opts=$2 magick_opts=$3 vips_suffix=$4 pillow_args=$5
    local names=(lumora-cli convert) commands=(
        "$cli convert $lumora_opts $work/in.jpg $work/out-lumora.$ext"
        "$im $work/in.jpg $magick_opts $work/out-magick.$ext")
    if have vips; then
        names+=(vips)
        commands+=("vips copy $work/in.jpg '$work/out-vips.$ext$vips_suffix'")
    fi
    if [ -n "$pillow" ]; then
        names+=(pillow)
        commands+=("$pillow -c \"from PIL import Image; Image.open('$work/in.jpg').save('$work/out-pillow.$ext'$pillow_args)\"")
    fi
    echo "== jpg -> $ext"
    compare_command_lines
}

compare jpg "--quality 90" "-quality 90 -sampling-factor 2x2" "[Q=90]" ", quality=90"
compare bmp "" "" "" ""
