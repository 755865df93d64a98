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
# stores the same result (vips) or none (ImageMagick), so that start-up and file work cancel out. Best of 3 (Lumora: median of 3 repetitions).
# Single-threaded: MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1, Lumora pinned to one core (Pillow
# runs these on one thread anyway).
# Usage: bench/color_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bin/color_bench"
python=/usr/bin/python3
[ -x "$bench" ] || { echo "build color_bench first ($bench)" >&2; exit 1; }
[ -x "$python" ] || { echo "needs $python" >&2; exit 1; }

work=$(mktemp -d /dev/shm/lumora-color-peers.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --write-source="$work/src.ppm"

have() { command -v "$1" >/dev/null 2>&1; }
have_pillow() { "$python" -c 'import PIL' >/dev/null 2>&1; }
have convert && convert "$work/src.ppm" "$work/src.mpc"
have vips && vips copy "$work/src.ppm" "$work/src.v"

operations=(gray reduce gamma light)
declare -A lumora_bench=([gray]=BM_GrayScale [reduce]=BM_DecreaseBppOctreeDiffusion [gamma]=BM_Gamma
                         [light]=BM_Light)
declare -A magick_args=([gray]="-colorspace Gray" [reduce]="-dither FloydSteinberg -colors 256"
                        [gamma]="-gamma 1.8" [light]="-brightness-contrast 8x10")
declare -A vips_args=([gray]="colourspace IN OUT b-w" [gamma]="gamma IN OUT --exponent 1.8"
                      [light]="linear IN OUT 1.1 20 --uchar")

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

# Lumora's milliseconds per benchmark, from color_bench's JSON output.
lumora_ms() {
    local json="$work/lumora.json"
    "$@" "$bench" --benchmark_filter=-Memcpy --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
    "$python" - "$json" <<'EOF'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"].split("/")[0]
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
        print(name, b["real_time"] * scale)
EOF
}

magick_ms() {  # operation
    local op=$1
    # shellcheck disable=SC2086
    local full=$(best_ms convert "$work/src.mpc" ${magick_args[$op]} null:)
    local base=$(best_ms convert "$work/src.mpc" null:)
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

pillow_ms() {
    "$python" - "$work/src.ppm" <<'EOF'
import sys, time
from PIL import Image
image = Image.open(sys.argv[1]); image.load()
gamma = [min(255, int((v / 255) ** (1 / 1.8) * 255)) for v in range(256)]
light = [max(0, min(255, int((v - 128) * 1.1 + 20 + 128))) for v in range(256)]
work = {
    "gray": lambda: image.convert("L"),
    "reduce": lambda: image.quantize(256),
    "gamma": lambda: image.point(gamma * 3),
    "light": lambda: image.point(light * 3),
}
for name, run in work.items():
    best = None
    for _ in range(3):
        start = time.perf_counter(); run(); elapsed = (time.perf_counter() - start) * 1000
        best = elapsed if best is None else min(best, elapsed)
    print(name, best)
EOF
}

ratio() { "$python" -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'{a / b:.2f}' if b > 0 else '-')" "$1" "$2"; }

declare -A pillow=()
if have_pillow; then
    while read -r name ms; do pillow[$name]=$ms; done < <(pillow_ms)
fi

for threads in single default; do
    declare -A lumora=()
    if [ "$threads" = single ]; then
        export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1
        pin=(taskset -c 0)
    else
        unset MAGICK_THREAD_LIMIT VIPS_CONCURRENCY
        pin=()
    fi
    while read -r name ms; do lumora[$name]=$ms; done < <(lumora_ms "${pin[@]}")
    echo "== $threads-threaded (peer ms / Lumora ms; above 1: Lumora faster)"
    printf '%-8s %10s %18s %18s %18s\n' operation "lumora ms" "imagemagick" "vips" "pillow"
    for op in "${operations[@]}"; do
        ours=${lumora[${lumora_bench[$op]}]:-0}
        im="-"; vp="-"; pl="-"
        if have convert; then t=$(magick_ms "$op"); im="$t ($(ratio "$t" "$ours"))"; fi
        if have vips && [ -n "${vips_args[$op]:-}" ]; then t=$(vips_ms "$op"); vp="$t ($(ratio "$t" "$ours"))"; fi
        if [ -n "${pillow[$op]:-}" ]; then
            t=$(printf '%.0f' "${pillow[$op]}"); pl="$t ($(ratio "${pillow[$op]}" "$ours"))"
        fi
        printf '%-8s %10.1f %18s %18s %18s\n' "$op" "$ours" "$im" "$vp" "$pl"
    done
    unset lumora
done
echo "Goals: gray, gamma and light faster than every peer; reduce faster than ImageMagick and Pillow;"
echo "       gray at least 0.5 of memcpy's throughput (color_bench prints that ratio)."
