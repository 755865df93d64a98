#!/usr/bin/env bash
# Start-up and small files: `lumora-cli --version` (goal: under 3 ms) and the copy of a 1000 x 750
# photo-like picture as PPM, PNG and JPEG (quality 75) against netpbm (the matching pipeline:
# pamtopnm; pngtopnm | pnmtopng; jpegtopnm | pnmtojpeg), ImageMagick's convert and libvips'
# vips copy, each one thread. Whole runs, start-up included: the median of RUNS runs per command
# (default 100), the commands taking turns, in wall time and in processor time (user + system,
# which other work on the machine disturbs less). Prints each peer's time over Lumora's (above
# 1: Lumora is faster), the output sizes, and the shared libraries lumora-cli maps in each run.
# A peer that is not installed is left out.
# Usage: bench/startup_vs_peers.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
runs=${2:-100}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
have convert || { echo "needs ImageMagick's convert to make the inputs" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1

make_work_dir startup-peers
convert -size 200x150 plasma:fractal -seed 7 -resize '1000x750!' -blur 0x1 -depth 8 "$work/in.ppm"
convert "$work/in.ppm" "$work/in.png"
convert "$work/in.ppm" -quality 90 "$work/in.jpg"

# Shared libraries a run maps, the program's own dependencies and what it opens later alike.
libraries_mapped() {
    LD_DEBUG=files "$@" 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\) .*/\1/p' | sort -u | wc -l
}
echo "shared libraries lumora-cli maps: $(libraries_mapped "$cli" --version) for --version," \
     "$(libraries_mapped "$cli" convert "$work/in.ppm" "$work/x.ppm") for a PPM copy," \
     "$(libraries_mapped "$cli" convert "$work/in.png" "$work/x.png") for PNG," \
     "$(libraries_mapped "$cli" convert "$work/in.jpg" "$work/x.jpg") for JPEG" \
     "($(ldd "$cli" | wc -l) lines of ldd)"

available=""
for tool in pamtopnm pngtopnm pnmtopng jpegtopnm pnmtojpeg convert vips; do
    have "$tool" && available+="$tool "
done
PYTHONPATH=bench "$python" - "$cli" "$work" "$runs" "$available" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import os, sys
from peer_timing import command_medians

cli, work, runs, available, load = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split(), sys.argv[5]
w = lambda name: os.path.join(work, name)

# Rows: (title, {tool: (pipeline stages, output file)}), Lumora first; a tool needs every program
# of its stages.
rows = [
    ("--version", {
        "lumora-cli": ([[cli, "--version"]], None),
        "netpbm": ([["pamtopnm", "--version"]], None),
        "convert": ([["convert", "-version"]], None),
        "vips": ([["vips", "--version"]], None)}),
    ("PPM copy", {
        "lumora-cli": ([[cli, "convert", w("in.ppm"), w("lumora.ppm")]], None),
        "netpbm": ([["pamtopnm", w("in.ppm")]], w("netpbm.ppm")),
        "convert": ([["convert", w("in.ppm"), w("magick.ppm")]], None),
        "vips": ([["vips", "copy", w("in.ppm"), w("vips.ppm")]], None)}),
    ("PNG copy", {
        "lumora-cli": ([[cli, "convert", w("in.png"), w("lumora.png")]], None),
        "netpbm": ([["pngtopnm", w("in.png")], ["pnmtopng"]], w("netpbm.png")),
        "convert": ([["convert", w("in.png"), w("magick.png")]], None),
        "vips": ([["vips", "copy", w("in.png"), w("vips.png")]], None)}),
    ("JPEG copy", {
        "lumora-cli": ([[cli, "convert", "--quality", "75", w("in.jpg"), w("lumora.jpg")]], None),
        "netpbm": ([["jpegtopnm", w("in.jpg")], ["pnmtojpeg", "--quality=75"]], w("netpbm.jpg")),
        "convert": ([["convert", w("in.jpg"), "-quality", "75", w("magick.jpg")]], None),
        "vips": ([["vips", "copy", w("in.jpg"), w("vips.jpg") + "[Q=75]"]], None)}),
]

def installed(tool, stages):
    return tool == "lumora-cli" or all(stage[0] in available for stage in stages)

def output_of(stages, output):
    return output or next((arg for arg in reversed(stages[-1]) if arg.startswith(work)), None)

print(f"1000 x 750 picture, median of {runs} runs, load average {load}")
print(f"{'':12} {'tool':11} {'wall ms':>8} {'peer/lumora':>12} {'cpu ms':>8} {'peer/lumora':>12} {'bytes':>10}")
for title, tools in rows:
    tools = {tool: spec for tool, spec in tools.items() if installed(tool, spec[0])}
    medians = command_medians(tools, runs)
    ours = medians["lumora-cli"]
    for tool, (stages, output) in tools.items():
        path = output_of(stages, output)
        path = path.split("[")[0] if path else None
        size = os.path.getsize(path) if path and os.path.exists(path) else ""
        wall, cpu = medians[tool]
        ratios = ["", ""] if tool == "lumora-cli" else [f"{wall / ours[0]:.2f}", f"{cpu / ours[1]:.2f}"]
        print(f"{title if tool == 'lumora-cli' else '':12} {tool:11} {wall:8.2f} {ratios[0]:>12} {cpu:8.2f} "
              f"{ratios[1]:>12} {size:>10}")
PY
