#!/usr/bin/env bash
# Start-up of the desktop program with a 6000 x 4000 JPEG on its command line, under a real X
# server with a window manager (Xvfb and openbox, started here unless DISPLAY names a server),
# timed from the launch of each process:
#   - the main window mapped (goal: within 0.3 s of the launch);
#   - the first painted frame of the picture, against a process that only decodes the same file
#     with the library, in the same run (goal: at most 1.3 x);
#   - the peak memory with the file open against the decoded image's bytes (goal: at most
#     2.5 x those bytes + 80 MB).
# Medians of RUNS runs of each (default 7), alternating, after one run of each to warm the caches.
# Without an X server it measures on Qt's offscreen platform and says so.
# Usage: bench/app_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
program="$build/bin/app_startup"
decoder="$build/bin/app_startup_decode"
for binary in "$program" "$decoder"; do
  [ -x "$binary" ] || { echo "build the app_startup and app_startup_decode targets first ($binary)" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "needs ImageMagick's convert to make the input" >&2; exit 1; }

source tests/app/xvfb_desktop.sh
work=$(mktemp -d)
trap 'xvfb_desktop_stop; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"

if [ -n "${DISPLAY:-}" ]; then
  screen="the X server $DISPLAY"
elif [ -z "$(xvfb_desktop_missing)" ] && xvfb_desktop_start; then
  screen="Xvfb with openbox"
else
  echo "no X server, and Xvfb or openbox missing: measuring on the offscreen platform" >&2
  export QT_QPA_PLATFORM=offscreen
  screen="the offscreen platform"
fi
[ "${QT_QPA_PLATFORM:-}" = offscreen ] || export QT_QPA_PLATFORM=xcb

convert -size 600x400 plasma:fractal -resize 6000x4000 -attenuate 0.3 +noise Gaussian -quality 90 "$work/in.jpg"

# One run of each: "decode SECONDS BYTES" and "app MAPPED FIRST_FRAME PEAK BYTES".
decode_once() { LUMORA_BENCH_LAUNCH=$EPOCHREALTIME "$decoder" "$work/in.jpg"; }
app_once() { LUMORA_BENCH_LAUNCH=$EPOCHREALTIME timeout 60 "$program" "$work/in.jpg"; }
decode_once > /dev/null
app_once > /dev/null
for _ in $(seq "$runs"); do
  decode_once >> "$work/decode"
  app_once >> "$work/app"
done

# median FILE COLUMN, and spread FILE COLUMN ("min-max"): other work on the machine shows there.
median() { sort -g -k"$2" "$1" | awk -v k="$2" '{v[NR] = $k} END {print v[int((NR + 1) / 2)]}'; }
spread() { sort -g -k"$2" "$1" | awk -v k="$2" 'NR == 1 {lo = $k} {hi = $k} END {printf "%.3f-%.3f", lo, hi}'; }
decode=$(median "$work/decode" 1)
mapped=$(median "$work/app" 1)
painted=$(median "$work/app" 2)
peak=$(median "$work/app" 3)
inside=$(median "$work/app" 5)
bytes=$(head -1 "$work/app" | awk '{print $4}')
awk -v d="$decode" -v m="$mapped" -v a="$painted" -v p="$peak" -v b="$bytes" -v i="$inside" -v n="$runs" \
    -v s="$screen" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v ds="$(spread "$work/decode" 1)" \
    -v ms="$(spread "$work/app" 1)" -v as="$(spread "$work/app" 2)" 'BEGIN {
  printf "6000x4000 JPEG on %s, medians of %d runs (range), load average %s\n", s, n, load
  printf "decode alone (library)   %.3f s   (%s)\n", d, ds
  printf "main window mapped       %.3f s   (%s)   goal <= 0.3 s\n", m, ms
  printf "start to first frame     %.3f s   (%s)   ratio %.2f x decode alone, goal <= 1.3\n", a, as, a / d
  printf "  the decode inside it   %.3f s\n", i
  printf "peak memory              %.1f MB   decoded %.1f MB   ratio to 2.5 x decoded + 80 MB: %.2f (goal <= 1)\n",
         p / 1048576, b / 1048576, p / (2.5 * b + 80 * 1048576)
}'
