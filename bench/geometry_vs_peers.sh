#!/usr/bin/env bash
# Times the work of geometry_bench in ImageMagick (convert), libvips (vips) and Pillow, when they
# are installed, on the same 4000 x 3000 photo-like image, single-threaded and with each tool's
# default threads, and prints each peer's time over Lumora's (above 1: Lumora is faster).
#   resample  to 1000 x 750, bicubic and Lanczos   rotate 17.5 degrees bilinear, canvas grown
#   quarter turn clockwise                           left-right mirror
# Lumora's figures come from geometry_bench (in process). The command-line peers are timed as
# whole runs minus a baseline run that only loads the image and stores a result of the same
# size, so that start-up and file work cancel out; Pillow is timed in process. Best of 3.
# Single-threaded: MAGICK_THREAD_LIMIT=1, VIPS_CONCURRENCY=1, Lumora pinned to one core.
# Usage: bench/geometry_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bin/geometry_bench"
python=/usr/bin/python3
[ -x "$bench" ] || { echo "build geometry_bench first ($bench)" >&2; exit 1; }
[ -x "$python" ] || { echo "needs $python" >&2; exit 1; }

work=$(mktemp -d /dev/shm/lumora-peers.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" --write-source="$work/src.ppm"

have() { command -v "$1" >/dev/null 2>&1; }
have_pillow() { "$python" -c 'import PIL' >/dev/null 2>&1; }
have convert && convert "$work/src.ppm" "$work/src.mpc"
have vips && vips copy "$work/src.ppm" "$work/src.v"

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

# Lumora's milliseconds per benchmark, from geometry_bench's JSON output.
lumora_ms() {
    local json="$work/lumora.json"
    "$@" "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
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
R = getattr(Image, "Resampling", Image)
T = getattr(Image, "Transpose", Image)
image = Image.open(sys.argv[1]); image.load()
work = {
    "resample-bicubic": lambda: image.resize((1000, 750), R.BICUBIC),
    "resample-lanczos": lambda: image.resize((1000, 750), R.LANCZOS),
    "rotate-17.5": lambda: image.rotate(17.5, R.BILINEAR, expand=True),
    "rotate-right": lambda: image.transpose(T.ROTATE_270),
    "mirror": lambda: image.transpose(T.FLIP_LEFT_RIGHT),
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
    printf '%-18s %10s %18s %18s %18s\n' operation "lumora ms" "imagemagick" "vips" "pillow"
    for op in "${operations[@]}"; do
        ours=${lumora[${lumora_bench[$op]}]:-0}
        im="-"; vp="-"; pl="-"
        if have convert; then t=$(magick_ms "$op"); im="$t ($(ratio "$t" "$ours"))"; fi
        if have vips; then t=$(vips_ms "$op"); vp="$t ($(ratio "$t" "$ours"))"; fi
        if [ -n "${pillow[$op]:-}" ]; then
            t=$(printf '%.0f' "${pillow[$op]}"); pl="$t ($(ratio "${pillow[$op]}" "$ours"))"
        fi
        printf '%-18s %10.1f %18s %18s %18s\n' "$op" "$ours" "$im" "$vp" "$pl"
    done
    unset lumora
done
echo "Goals: resample faster than ImageMagick and Pillow, within 1.5x of vips single-threaded (ratio >= 0.67);"
echo "       rotate-17.5 faster than every peer; rotate-right and mirror: see geometry_bench's memcpy ratios."
