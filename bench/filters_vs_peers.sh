#!/usr/bin/env bash
# Times the work of filters_bench in ImageMagick (convert), libvips (vips), Pillow and numpy, when
# they are installed, on the same images, single-threaded and with each tool's default threads,
# and prints each peer's time over Lumora's (above 1: Lumora is faster).
#   blur3x3    3 x 3 box kernel on a 4000 x 3000 24-bit photo     median3   3 x 3 median
#   equalize   histogram equalisation                             unsharp   unsharp mask, sigma 2
#   fft1024    forward Fourier transform of a 1024 x 1024 grey image
# Lumora's figures come from filters_bench (in process). The command-line peers are timed as
# whole runs minus a baseline run that only loads the image and stores a result of the same
# size, so that start-up and file work cancel out (bench/peers.sh); Pillow and numpy are timed in
# process. Best of 3. Single-threaded: MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1, Lumora pinned to one core.
# Usage: bench/filters_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
bench="$build/bin/filters_bench"
[ -x "$bench" ] || { echo "build filters_bench first ($bench)" >&2; exit 1; }
[ -x "$python" ] || { echo "needs $python" >&2; exit 1; }

make_work_dir filter-peers
"$bench" --write-source="$work/src.ppm"
"$bench" --write-grey="$work/grey.pgm"
prepare_peer_inputs
printf '3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n' > "$work/box.mat"

operations=(blur3x3 median3 equalize unsharp fft1024)
declare -A lumora_bench=([blur3x3]=BM_Blur3x3 [median3]=BM_Median3 [equalize]=BM_HistogramEqualize
                         [unsharp]=BM_UnsharpMask [fft1024]=BM_Fft1024)
declare -A magick_args=([blur3x3]="-define convolve:scale=! -convolve 1,1,1,1,1,1,1,1,1"
                        [median3]="-statistic Median 3x3" [equalize]="-equalize"
                        [unsharp]="-unsharp 0x2+1+0" [fft1024]="-fft")
magick_input=([fft1024]=grey)
declare -A vips_args=([blur3x3]="conv IN OUT $work/box.mat --precision integer" [median3]="rank IN OUT 3 3 4"
                      [equalize]="hist_equal IN OUT" [unsharp]="sharpen IN OUT --sigma 2")

# Pillow's and numpy's milliseconds, in process.
python_ms() {
    "$python" - "$work/src.ppm" "$work/grey.pgm" <<'PY'
import sys
from PIL import Image, ImageFilter, ImageOps
sys.path.insert(0, "bench")
from peer_timing import report
image = Image.open(sys.argv[1]); image.load()
work = {
    "blur3x3": lambda: image.filter(ImageFilter.Kernel((3, 3), [1] * 9, scale=9)),
    "median3": lambda: image.filter(ImageFilter.MedianFilter(3)),
    "equalize": lambda: ImageOps.equalize(image),
    "unsharp": lambda: image.filter(ImageFilter.UnsharpMask(radius=2, percent=100, threshold=0)),
}
try:
    import numpy
    grey = numpy.asarray(Image.open(sys.argv[2]), dtype=numpy.float64)
    work["fft1024"] = lambda: numpy.log(numpy.abs(numpy.fft.fft2(grey - 128)) + 1)
except ImportError:
    pass
report(work)
PY
}

compare_with_peers python_ms "pillow (numpy: fft)"
echo "Goals: blur3x3 faster than ImageMagick and Pillow, within 1.5x of vips single-threaded (ratio >= 0.67);"
echo "       median3 at least 3x faster than the fastest peer; equalize faster than every peer;"
echo "       unsharp faster than ImageMagick; fft1024 faster than numpy, within 2x of ImageMagick (ratio >= 0.5)."
