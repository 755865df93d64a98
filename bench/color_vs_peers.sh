#!/usr/bin/env bash
# Times the work of color_bench in ImageMagick (convert), libvips (vips) and Pillow, when they are
# installed, on the same 4000 x 3000 photo-like image, single-threaded and with each tool's
# default threads, and prints each peer's time over Lumora's (above 1: Lumora is faster).
#   gray    GrayScale     | -colorspace Gray                | colourspace b-w | convert('L')
#   reduce  DecreaseBpp 8 | -dither FloydSteinberg -colors 256 | -            | quantize(256)
#           (octree palette + error diffusion)
#   gamma   Gamma(1.8)    | -gamma 1.8                      | gamma 1.8       | point(table)
#   light   Light(20, 10) | -brightness-contrast 8x10       | linear, uchar   | point(table)
# Only processing is compared: Lumora's figures come from color_bench and Pillow's from Python,
# both in process; the command-line peers are timed as whole runs minus a baseline run that
# loads the same uncompressed image (ImageMagick's memory-mapped cache, vips' native file) and
# stores the same result (vips) or none (ImageMagick),
# so that start-up and file work cancel out (bench/peers.sh). Best of 3 (Lumora: median of 3).
# Single-threaded: MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1, Lumora pinned to one core (Pillow
# runs these on one thread anyway).
# Usage: bench/color_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
bench="$build/bin/color_bench"
[ -x "$bench" ] || { echo "build color_bench first ($bench)" >&2; exit 1; }
[ -x "$python" ] || { echo "needs $python" >&2; exit 1; }

make_work_dir color-peers
"$bench" --write-source="$work/src.ppm"
prepare_peer_inputs

operations=(gray reduce gamma light)
declare -A lumora_bench=([gray]=BM_GrayScale [reduce]=BM_DecreaseBppOctreeDiffusion [gamma]=BM_Gamma
                         [light]=BM_Light)
declare -A magick_args=([gray]="-colorspace Gray" [reduce]="-dither FloydSteinberg -colors 256"
                        [gamma]="-gamma 1.8" [light]="-brightness-contrast 8x10")
declare -A vips_args=([gray]="colourspace IN OUT b-w" [gamma]="gamma IN OUT --exponent 1.8"
                      [light]="linear IN OUT 1.1 20 --uchar")
lumora_bench_flags=--benchmark_filter=-Memcpy

pillow_ms() {
    "$python" - "$work/src.ppm" <<'PY'
import sys
from PIL import Image
sys.path.insert(0, "bench")
from peer_timing import report
image = Image.open(sys.argv[1]); image.load()
gamma = [min(255, int((v / 255) ** (1 / 1.8) * 255)) for v in range(256)]
light = [max(0, min(255, int((v - 128) * 1.1 + 20 + 128))) for v in range(256)]
report({
    "gray": lambda: image.convert("L"),
    "reduce": lambda: image.quantize(256),
    "gamma": lambda: image.point(gamma * 3),
    "light": lambda: image.point(light * 3),
})
PY
}

compare_with_peers pillow_ms pillow
echo "Goals: gray, gamma and light faster than every peer; reduce faster than ImageMagick and Pillow;"
echo "       gray at least 0.5 of memcpy's throughput (color_bench prints that ratio)."
