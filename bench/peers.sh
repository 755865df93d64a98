# Shared by the *_vs_peers.sh scripts (sourced, not run). Two ways of timing:
#
# - In process against whole runs: Lumora's figures come from a Google Benchmark program
#   ($bench), Pillow's and numpy's from Python in process, and the command-line peers
#   (ImageMagick's convert, libvips' vips) are timed as whole runs minus a baseline run that
#   only loads the same uncompressed input (and stores a result of the same size, for vips), so
#   that start-up and file work cancel out. A script sets `operations`, and the associative
#   arrays `lumora_bench` (operation -> benchmark name), `magick_args`, `vips_args` (IN and OUT
#   stand for the files) and optionally `magick_input` (operation -> input stem, default "src"),
#   writes $work/src.ppm, calls prepare_peer_inputs, then compare_with_peers.
# - Whole command lines: seconds CMD times one command line, start-up included.

python=/usr/bin/python3
declare -A magick_input=()

have() { command -v "$1" >/dev/null 2>&1; }
have_python_module() { "$python" -c "import $1" >/dev/null 2>&1; }

# A scratch folder in memory where possible, removed on exit; its path in $work.
make_work_dir() {  # name
    local base=/tmp
    [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
    work=$(mktemp -d "$base/lumora-$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT
}

# Converts every $work/<stem>.ppm or .pgm into the peers' native uncompressed formats.
prepare_peer_inputs() {
    local input stem
    for input in "$work"/*.ppm "$work"/*.pgm; do
        [ -e "$input" ] || continue
        stem=${input%.*}
        have convert && convert "$input" "$stem.mpc"
        have vips && vips copy "$input" "$stem.v"
    done
    return 0
}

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

# Lumora's median milliseconds per benchmark of $bench (extra benchmark flags in
# $lumora_bench_flags), run under the command prefix given as arguments (e.g. taskset).
lumora_ms() {
    local json="$work/lumora.json"
    # shellcheck disable=SC2086
    "$@" "$bench" ${lumora_bench_flags:-} --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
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

ratio() { "$python" -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'{a / b:.2f}' if b > 0 else '-')" "$1" "$2"; }

# Prints, single-threaded and then with each tool's default threads, every operation's time in
# Lumora and each peer's time with its ratio to Lumora's. The first argument names a function
# that prints "operation milliseconds" lines for the in-process Python peers (run only when
# Pillow is installed), the second the heading of that column.
compare_with_peers() {  # python_function python_heading
    local python_function=$1 python_heading=$2 threads op ours im vp py t name ms
    local -a pin
    local -A lumora inprocess
    for threads in single default; do
        lumora=(); inprocess=()
        if [ "$threads" = single ]; then
            export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
            pin=(taskset -c 0)
        else
            unset MAGICK_THREAD_LIMIT VIPS_CONCURRENCY OMP_NUM_THREADS OPENBLAS_NUM_THREADS
            pin=()
        fi
        while read -r name ms; do lumora[$name]=$ms; done < <(lumora_ms "${pin[@]}")
        if have_python_module PIL; then
            while read -r name ms; do inprocess[$name]=$ms; done < <("$python_function")
        fi
        echo "== $threads-threaded (peer ms / Lumora ms; above 1: Lumora faster)"
        printf '%-18s %10s %18s %18s %22s\n' operation "lumora ms" "imagemagick" "vips" "$python_heading"
        for op in "${operations[@]}"; do
            ours=${lumora[${lumora_bench[$op]}]:-0}
            im="-"; vp="-"; py="-"
            if have convert && [ -n "${magick_args[$op]:-}" ]; then
                t=$(magick_ms "$op"); im="$t ($(ratio "$t" "$ours"))"
            fi
            if have vips && [ -n "${vips_args[$op]:-}" ]; then
                t=$(vips_ms "$op"); vp="$t ($(ratio "$t" "$ours"))"
            fi
            if [ -n "${inprocess[$op]:-}" ]; then
                t=$(printf '%.0f' "${inprocess[$op]}"); py="$t ($(ratio "${inprocess[$op]}" "$ours"))"
            fi
            printf '%-18s %10.1f %18s %18s %22s\n' "$op" "$ours" "$im" "$vp" "$py"
        done
    done
}

# Seconds of one command line (run by bash, so it may quote): hyperfine's mean, or the best of
# $runs (default 5) timed runs.
seconds() {
    local runs=${runs:-5}
    if have hyperfine; then
        hyperfine --warmup 1 --runs "$runs" --export-json "$work/h.json" "$1" >/dev/null
        sed -n 's/.*"mean": *\([0-9.eE+-]*\).*/\1/p' "$work/h.json" | head -1
        return
    fi
    local best="" start end
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        bash -c "$1" >/dev/null 2>&1
        end=$(date +%s.%N)
        best=$(echo "$start $end ${best:-0}" | awk '{d = $2 - $1; if ($3 > 0 && $3 < d) d = $3; printf "%.4f", d}')
    done
    echo "$best"
}

# Times the command lines of the arrays `names` and `commands`, the first being Lumora's (with
# an array `outputs` naming their output files, their sizes are printed too), and prints each
# peer's time over Lumora's.
compare_command_lines() {
    local -a times
    local i size
    for i in "${!commands[@]}"; do
        times[i]=$(seconds "${commands[i]}")
        size=""
        [ -n "${outputs[i]:-}" ] && size="$(stat -c %s "${outputs[i]}") bytes"
        printf '%-12s %8.3f s %16s   %s\n' "${names[i]}" "${times[i]}" "$size" "${commands[i]}"
    done
    for i in "${!commands[@]}"; do
        [ "$i" -eq 0 ] && continue
        awk -v peer="${names[i]}" -v p="${times[i]}" -v l="${times[0]}" \
            'BEGIN { printf "%s / lumora-cli: %.2f\n", peer, p / l }'
    done
}
