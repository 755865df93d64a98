#!/usr/bin/env bash
# Times the work of filters_bench in ImageMagick (convert), libvips (vips), Pillow and numpy, when
# they are installed, on the same images, single-threaded and with each tool's default threads,
# and prints each peer's time over Lumora's (above 1: Lumora is faster).
#   blur3x3    3 x 3 box kernel on a 4000 x 3000 24-bit photo     median3   3 x 3 median
#   equalize   histogram equalisation                             unsharp   unsharp mask, sigma 2
#   fft1024    forward Fourier transform of a 1024 x 1024 grey image
# Lumora's figures come from filters_bench (in process). The command-line peers are timed as
# whole runs minus a baseline run that only loads the image and stores a result of the same
# size, so that start-up and file work cancel out; Pillow and numpy are timed in process. Best of
# 3. Single-threaded: MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1, Lumora pinned to one core.
# Usage: bench/filters_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bin/filters_bench"
python=/usr/bin/python3
[ -x "$bench" ] || { echo "build filters_bench first ($bench)" >&2; exit 1; }
[ -x "$python" ] || { echo "needs $python" >&2; exit 1; }

work=$(mktemp -d /dev/shm/lumora-filter-peers.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --write-source="$work/src.ppm"
"$bench" --write-grey="$work/grey.pgm"

have() { command -v "$1" >/dev/null 2>&1; }
have_python_module() { "$python" -c "import $1" >/dev/null 2>&1; }
if have convert; then
    convert "$work/src.ppm" "$work/src.mpc"
    convert "$work/grey.pgm" "$work/grey.mpc"
fi
if have vips; then
    vips copy "$work/src.ppm" "$work/src.v"
    printf '3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n' > "$work/box.mat"
fi

operations=(blur3x3 median3 equalize unsharp fft1024)
declare -A lumora_bench=([blur3x3]=BM_Blur3x3 [median3]=BM_Median3 [equalize]=BM_HistogramEqualize
                         [unsharp]=BM_UnsharpMask [fft1024]=BM_Fft1024)
declare -A magick_args=([blur3x3]="-define convolve:scale=! -convolve 1,1,1,1,1,1,1,1,1"
                        [median3]="-statistic Median 3x3" [equalize]="-equalize"
                        [unsharp]="-unsharp 0x2+1+0" [fft1024]="-fft")
declare -A magick_input=([fft1024]=grey)
declare -A vips_args=([blur3x3]="conv IN OUT $work/box.mat --precision integer" [median3]="rank IN OUT 3 3 4"
                      [equalize]="hist_equal IN OUT" [unsharp]="sharpen IN OUT --sigma 2")

# Milliseconds of the fastest of three runs of a command.
best_ms() {
    local best="" start end ms
    for _ in 1 2 3; do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        ms=$(( (end - start) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

# Lumora's milliseconds per benchmark, from filters_bench's JSON output.
lumora_ms() {
    local json="$work/lumora.json"
    "$@" "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
    "$python" - "$json" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"].split("/")[0]
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
        print(name, b["real_time"] * scale)
PY
}

magick_ms() {  # operation
    local op=$1 input="$work/${magick_input[$1]:-src}.mpc"
    # shellcheck disable=SC2086
    local full=$(best_ms convert "$input" ${magick_args[$op]} null:)
    local base=$(best_ms convert "$input" null:)
    echo $(( full > base ? full - base : 0 ))
}

vips_ms() {  # operation
    local op=$1 args=${vips_args[$op]}
    args=${args/IN/$work/src.v}
    # shellcheck disable=SC2086
    vips ${args/OUT/$work/ref.v}
    # shellcheck disable=SC2086
    local full=$(best_ms vips ${args/OUT/$work/out.v})
    local base=$(best_ms vips copy "$work/ref.v" "$work/out.v")
    echo $(( full > base ? full - base : 0 ))
}

# Pillow's and numpy's milliseconds, in process, best of 3.
python_ms() {
    "$python" - "$work/src.ppm" "$work/grey.pgm" <<'PY'
import sys, time
from PIL import Image, ImageFilter, ImageOps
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
for name, run in work.items():
    best = None
    for _ in range(3):
        start = time.perf_counter(); run(); elapsed = (time.perf_counter() - start) * 1000
        best = elapsed if best is None else min(best, elapsed)
    print(name, best)
PY
}

ratio() { "$python" -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'{a / b:.2f}' if b > 0 else '-')" "$1" "$2"; }

for threads in single default; do
    declare -A lumora=() inprocess=()
    if [ "$threads" = single ]; then
        export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
        pin=(taskset -c 0)
    else
        unset MAGICK_THREAD_LIMIT VIPS_CONCURRENCY OMP_NUM_THREADS OPENBLAS_NUM_THREADS
        pin=()
    fi
    while read -r name ms; do lumora[$name]=$ms; done < <(lumora_ms "${pin[@]}")
    if have_python_module PIL; then
        while read -r name ms; do inprocess[$name]=$ms; done < <(python_ms)
    fi
    echo "== $threads-threaded (peer ms / Lumora ms; above 1: Lumora faster)"
    printf '%-10s %10s %18s %18s %22s\n' operation "lumora ms" "imagemagick" "vips" "pillow (numpy: fft)"
    for op in "${operations[@]}"; do
        ours=${lumora[${lumora_bench[$op]}]:-0}
        im="-"; vp="-"; py="-"
        if have convert; then t=$(magick_ms "$op"); im="$t ($(ratio "$t" "$ours"))"; fi
        if have vips && [ -n "${vips_args[$op]:-}" ]; then t=$(vips_ms "$op"); vp="$t ($(ratio "$t" "$ours"))"; fi
        if [ -n "${inprocess[$op]:-}" ]; then
            t=$(printf '%.0f' "${inprocess[$op]}"); py="$t ($(ratio "${inprocess[$op]}" "$ours"))"
        fi
        printf '%-10s %10.1f %18s %18s %22s\n' "$op" "$ours" "$im" "$vp" "$py"
    done
    unset lumora inprocess
done
echo "Goals: blur3x3 faster than ImageMagick and Pillow, within 1.5x of vips single-threaded (ratio >= 0.67);"
echo "       median3 at least 3x faster than the fastest peer; equalize faster than every peer;"
echo "       unsharp faster than ImageMagick; fft1024 faster than numpy, within 2x of ImageMagick (ratio >= 0.5)."
