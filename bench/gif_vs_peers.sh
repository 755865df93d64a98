#!/usr/bin/env bash
# Times whole runs of GIF work against ImageMagick (`convert`), libvips (`vips`, when installed)
# and Pillow (/usr/bin/python3, when it has PIL), all single-threaded, and prints each peer's
# time over Lumora's (above 1: Lumora is faster), start-up included:
# - decode: a 4000 x 3000 8-bit GIF to an 8-bit BMP;
# - encode: that 8-bit BMP to a GIF (LZW);
# - animation: the last frame of a 100-frame 500 x 500 animation, as the screen shows it.
# Uses hyperfine when it is installed, else the best of 3 runs timed with date.
# Usage: bench/gif_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
im=/usr/bin/convert
[ -x "$im" ] || { echo "needs ImageMagick's convert to make the inputs" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1

make_work_dir gif-peers
$im -size 4000x3000 gradient:navy-orange -attenuate 0.4 +noise Gaussian -blur 0x1 +dither -colors 256 \
    -type Palette "BMP3:$work/in.bmp"
$im "$work/in.bmp" "$work/in.gif"
# 100 frames: a moving square on a noisy 500 x 500 background, each frame the whole screen.
$im -size 500x500 plasma:fractal -seed 7 +dither -colors 200 "$work/bg.png"
frames=()
for i in $(seq 0 99); do frames+=("(" "$work/bg.png" -fill red -draw "rectangle $((i * 4)),100 $((i * 4 + 80)),180" ")"); done
$im -delay 4 "${frames[@]}" +map "$work/anim.gif"

pillow=""
if have_python_module PIL; then pillow=$python; fi

# run NAME: compare the command lines set in names and commands.
run() {
    echo "== $1"
    compare_command_lines
}

names=(lumora-cli convert) commands=(
    "$cli convert $work/in.gif $work/out-lumora.bmp"
    "$im $work/in.gif BMP3:$work/out-magick.bmp")
if have vips; then names+=(vips); commands+=("vips copy $work/in.gif $work/out-vips.v"); fi
if [ -n "$pillow" ]; then
    names+=(pillow)
    commands+=("$pillow -c \"from PIL import Image; Image.open('$work/in.gif').save('$work/out-pillow.bmp')\"")
fi
run "decode: 4000 x 3000 8-bit GIF -> BMP"

names=(lumora-cli convert) commands=(
    "$cli convert $work/in.bmp $work/out-lumora.gif"
    "$im $work/in.bmp $work/out-magick.gif")
if have vips && vips -l | grep -q gifsave; then names+=(vips); commands+=("vips copy $work/in.bmp $work/out-vips.gif"); fi
if [ -n "$pillow" ]; then
    names+=(pillow)
    commands+=("$pillow -c \"from PIL import Image; Image.open('$work/in.bmp').save('$work/out-pillow.gif')\"")
fi
run "encode: 4000 x 3000 8-bit BMP -> GIF"

names=(lumora-cli convert) commands=(
    "$cli convert --frame 99 $work/anim.gif $work/last-lumora.bmp"
    "$im $work/anim.gif -coalesce -delete 0--2 BMP3:$work/last-magick.bmp")
if [ -n "$pillow" ]; then
    names+=(pillow)
    commands+=("$pillow -c \"from PIL import Image; im = Image.open('$work/anim.gif'); im.seek(99); im.save('$work/last-pillow.bmp')\"")
fi
run "animation: frame 99 of 100 frames of 500 x 500"
