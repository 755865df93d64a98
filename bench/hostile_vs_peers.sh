#!/usr/bin/env bash
# Time and peak memory of whole runs on hostile files: the small ones of tests/fixtures/hostile and
# the full-scale forms make_hostile.py --full writes (a 524 KB TIFF of 65500 aliased strips, a
# valid 1.5 MB PNG of 1.6 gigapixels of zeros, 1000 scans of 8192 x 8192). Each file goes through
# `lumora-cli convert` and `lumora-cli info`, ImageMagick's `convert` and Pillow's
# `Image.open().load()` (when installed), each run cut off after $timeout seconds (default 60).
# Prints seconds, peak megabytes and the outcome, and each peer's time over Lumora's convert
# (above 1: Lumora is faster).
# Usage: bench/hostile_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
timeout=${timeout:-60}

make_work_dir hostile
cp tests/fixtures/hostile/*.{jpg,tif,bmp,png} "$work"
"$python" tests/fixtures/hostile/make_hostile.py --full "$work"

# "seconds peak-MB outcome" of one command line, its output thrown away.
measure() {
    "$python" - "$timeout" "$@" <<'PY'
import resource, subprocess, sys, time
limit, command = float(sys.argv[1]), sys.argv[2:]
start = time.perf_counter()
try:
    run = subprocess.run(command, capture_output=True, text=True, timeout=limit)
    # The reason's first line (a Python traceback's last), without the "PROGRAM:" or "FILE:"
    # it starts with.
    lines = run.stderr.strip().splitlines() or ["failed"]
    reason = (lines[-1] if lines[0].startswith("Traceback") else lines[0]).split(": ", 1)[-1]
    outcome = "ok" if run.returncode == 0 else reason
except subprocess.TimeoutExpired:
    outcome = "timed out"
elapsed = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"{elapsed:.3f} {peak:.0f} {outcome[:64]}")
PY
}

pillow_load() {  # file
    "$python" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).load()' "$1"
}
export -f pillow_load
export python

printf '%-32s %-24s %8s %8s  %s\n' file tool seconds "peak MB" outcome
for file in "$work"/*.{jpg,tif,bmp,png}; do
    name=$(basename "$file")
    read -r ours ours_mb ours_outcome < <(measure "$cli" convert "$file" "$work/out.bmp")
    printf '%-32s %-24s %8s %8s  %s\n' "$name" "lumora-cli convert" "$ours" "$ours_mb" "$ours_outcome"
    read -r t mb outcome < <(measure "$cli" info "$file")
    printf '%-32s %-24s %8s %8s  %s\n' "" "lumora-cli info" "$t" "$mb" "$outcome"
    if have convert; then
        read -r t mb outcome < <(measure convert "$file" "$work/magick.bmp")
        printf '%-32s %-24s %8s %8s  %s (%s)\n' "" "imagemagick convert" "$t" "$mb" "$outcome" "$(ratio "$t" "$ours")"
    fi
    if have_python_module PIL; then
        read -r t mb outcome < <(measure bash -c 'pillow_load "$0"' "$file")
        printf '%-32s %-24s %8s %8s  %s (%s)\n' "" "pillow open+load" "$t" "$mb" "$outcome" "$(ratio "$t" "$ours")"
    fi
    rm -f "$work/out.bmp" "$work/magick.bmp"
done
