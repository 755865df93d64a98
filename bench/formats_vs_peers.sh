#!/usr/bin/env bash
# Times `lumora-cli convert` of a 4000 x 3000 24-bit photo-like picture tga -> tga and pcx -> pcx
# (decode and encode) against ImageMagick (`convert`) and Pillow (/usr/bin/python3, when it has
# PIL), all single-threaded, and the decode of the largest entry of a ten-entry icon (written
# again as BMP) against Pillow; prints each peer's time over Lumora's (above 1: Lumora is
# faster). Whole runs, start-up included; hyperfine when it is installed, else the best of 3 runs.
# Usage: bench/formats_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
im=/usr/bin/convert
[ -x "$im" ] || { echo "needs ImageMagick's convert to make the input" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1

make_work_dir formats-peers
$im -size 4000x3000 gradient:navy-orange -attenuate 0.4 +noise Gaussian -blur 0x1 -type TrueColor -depth 8 \
    "$work/in.ppm"
$im "$work/in.ppm" "$work/in.tga"
$im "$work/in.ppm" "$work/in.pcx"
pillow=""
if have_python_module PIL; then pillow=$python; fi

compare() {
    local ext=$1
    local names=(lumora-cli convert) outputs=("$work/out-lumora.$ext" "$work/out-magick.$ext") commands=(
        "$cli convert $work/in.$ext $work/out-lumora.$ext"
        "$im $work/in.$ext $work/out-magick.$ext")
    if [ -n "$pillow" ]; then
        names+=(pillow)
        outputs+=("$work/out-pillow.$ext")
        commands+=("$pillow -c \"from PIL import Image; Image.open('$work/in.$ext').save('$work/out-pillow.$ext')\"")
    fi
    echo "== $ext -> $ext"
    compare_command_lines
}

compare tga
compare pcx

# Ten bitmap entries of 16 to 256 pixels; the last, the largest, is decoded.
if have icotool && [ -n "$pillow" ]; then
    pngs=()
    for size in 16 20 24 32 40 48 64 96 128 256; do
        $im "$work/in.ppm" -resize "${size}x${size}!" -alpha set "$work/icon$size.png"
        pngs+=("$work/icon$size.png")
    done
    icotool -c -b 32 -o "$work/ten.ico" "${pngs[@]}"
    names=(lumora-cli pillow)
    outputs=("$work/ico-lumora.bmp" "$work/ico-pillow.bmp")
    commands=("$cli convert --frame 9 $work/ten.ico $work/ico-lumora.bmp"
              "$pillow -c \"from PIL import Image; i = Image.open('$work/ten.ico'); i.size = (256, 256); i.save('$work/ico-pillow.bmp')\"")
    echo "== ico (ten entries, the 256-pixel one) -> bmp"
    compare_command_lines
fi
