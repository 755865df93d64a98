#!/usr/bin/env bash
# Times the work of geometry_bench in ImageMagick (convert), libvips (vips) and Pillow, when they
# are installed, on the same 4000 x 3000 photo-like image, single-threaded and with each tool's
# default threads, and prints each peer's time over Lumora's (above 1: Lumora is faster).
#   resample  to 1000 x 750, bicubic and Lanczos   rotate 17.5 degrees bilinear, canvas grown
#   quarter turn clockwise                           left-right mirror
# Lumora's figures come from geometry_bench (in process). The command-line peers are timed as
# whole runs minus a baseline run that only loads the image and stores a result of the same
# size, so that start-up and file work cancel out (bench/peers.sh); Pillow is timed in process.
# Best of 3.
# Single-threaded: MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1, Lumora pinned to one core.
# Usage: bench/geometry_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
bench="$build/bin/geometry_bench"
[ -x "$bench" ] || { echo "build geometry_bench first ($bench)" >&2; exit 1; }
[ -x "$python" ] || { echo "needs $python" >&2; exit 1; }

make_work_dir geometry-peers
"$bench" --write-source="$work/src.ppm"
prepare_peer_inputs

operations=(resample-bicubic resample-lanczos rotate-17.5 rotate-right mirror)
declare -A lumora_bench=([resample-bicubic]=BM_Resample2Bicubic [resample-lanczos]=BM_Resample2Lanczos
                         [rotate-17.5]=BM_Rotate2Bilinear [rotate-right]=BM_RotateRight [mirror]=BM_Mirror)
declare -A magick_args=([resample-bicubic]="-filter Catrom -resize 1000x750!"
                        [resample-lanczos]="-filter Lanczos -resize 1000x750!"
                        [rotate-17.5]="-rotate 17.5" [rotate-right]="-rotate 90" [mirror]="-flop")
declare -A vips_args=([resample-bicubic]="resize IN OUT 0.25 --kernel cubic"
                      [resample-lanczos]="resize IN OUT 0.25 --kernel lanczos3"
                      [rotate-17.5]="rotate IN OUT 17.5 --interpolate bilinear"
                      [rotate-right]="rot IN OUT d90" [mirror]="flip IN OUT horizontal")

pillow_ms() {
    "$python" - "$work/src.ppm" <<'PY'
import sys
from PIL import Image
sys.path.insert(0, "bench")
from peer_timing import report
R = getattr(Image, "Resampling", Image)
T = getattr(Image, "Transpose", Image)
image = Image.open(sys.argv[1]); image.load()
report({
    "resample-bicubic": lambda: image.resize((1000, 750), R.BICUBIC),
    "resample-lanczos": lambda: image.resize((1000, 750), R.LANCZOS),
    "rotate-17.5": lambda: image.rotate(17.5, R.BILINEAR, expand=True),
    "rotate-right": lambda: image.transpose(T.ROTATE_270),
    "mirror": lambda: image.transpose(T.FLIP_LEFT_RIGHT),
})
PY
}

compare_with_peers pillow_ms pillow
echo "Goals: resample faster than ImageMagick and Pillow, within 1.5x of vips single-threaded (ratio >= 0.67);"
echo "       rotate-17.5 faster than every peer; rotate-right and mirror: see geometry_bench's memcpy ratios."
