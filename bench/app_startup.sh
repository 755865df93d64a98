#!/usr/bin/env bash
# Start-up of the desktop program with a 6000 x 4000 JPEG on its command line: the time to the
# first painted frame against decoding the same file alone with the library, in the same run
# (goal: at most 1.3 x), and the peak memory with the file open against the decoded image's
# bytes (goal: at most 2.5 x those bytes + 80 MB). Median of five runs of each, alternating.
# Headless (offscreen platform) unless a display is there.
# Usage: bench/app_startup.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program="$build/bin/app_startup"
[ -x "$program" ] || { echo "build the app_startup target first ($program)" >&2; exit 1; }
command -v convert >/dev/null || { echo "needs ImageMagick's convert to make the input" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
convert -size 600x400 plasma:fractal -resize 6000x4000 -attenuate 0.3 +noise Gaussian -quality 90 "$work/in.jpg"

for _ in 1 2 3 4 5; do
  "$program" --decode "$work/in.jpg" >> "$work/decode"
  "$program" "$work/in.jpg" >> "$work/app"
done
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{v[NR] = $k} END {print v[int((NR + 1) / 2)]}'; }
decode=$(median "$work/decode" 1)
app=$(median "$work/app" 1)
peak=$(median "$work/app" 2)
bytes=$(head -1 "$work/app" | awk '{print $3}')
awk -v d="$decode" -v a="$app" -v p="$peak" -v b="$bytes" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  printf "6000x4000 JPEG, load average %s\n", load
  printf "decode alone          %.3f s\n", d
  printf "start to first frame  %.3f s   ratio %.2f x (goal <= 1.3)\n", a, a / d
  printf "peak memory           %.1f MB   decoded %.1f MB   ratio to 2.5 x decoded + 80 MB: %.2f (goal <= 1)\n",
         p / 1048576, b / 1048576, p / (2.5 * b + 80 * 1048576)
}'
