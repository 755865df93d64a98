#!/usr/bin/env bash
# Whole runs of lumora-cli against its peers on a 4000 x 3000 photo-like picture, with each tool
# at its default threads and at one thread (LUMORA_THREADS=1, VIPS_CONCURRENCY=1,
# MAGICK_THREAD_LIMIT=1; tiffcp has one thread only):
#   1. TIFF LZW decode (LZW in, uncompressed out) and encode (uncompressed in, LZW with the
#      horizontal predictor out) against tiffcp and vips;
#   2. decoding a JPEG with restart markers (to PPM) against vips;
#   3. every operation of the peer table with LUMORA_THREADS=1 against the fastest peer at one
#      thread (ImageMagick's convert, vips), PPM in and PPM out except for the codecs' own rows.
# Prints the times and each peer's time over Lumora's (above 1: Lumora is faster). Start-up and
# file work are included for every tool. Best of $runs runs (default 5); only=tiff runs the TIFF
# rows alone.
# Usage: [runs=N] [only=tiff] bench/threads_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli=$(realpath "$build/bin/lumora-cli")
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
have convert || { echo "needs ImageMagick's convert to make the input" >&2; exit 1; }
have tiffcp || echo "tiffcp not found: its columns are left out" >&2
have vips || echo "vips not found: its columns are left out" >&2
runs=${runs:-5}
only=${only:-}

make_work_dir threads-peers
convert -size 4000x3000 gradient:navy-orange -attenuate 0.4 +noise Gaussian -blur 0x1 -type TrueColor -depth 8 \
    "$work/in.ppm"
convert "$work/in.ppm" -compress LZW -define tiff:predictor=2 "$work/lzw.tif"
convert "$work/in.ppm" -compress None "$work/none.tif"
tiff_only() { [ "$only" = tiff ]; }
tiff_only || convert "$work/in.ppm" "$work/in.png"
tiff_only || convert "$work/in.ppm" -quality 90 "$work/in.jpg"
# A restart marker after every row of MCUs (250 MCUs of 16 x 16 pixels).
if tiff_only; then
    :
elif have vips; then
    vips copy "$work/in.ppm" "$work/restart.jpg[Q=90,restart_interval=250]"
else
    cp "$work/in.jpg" "$work/restart.jpg"
fi

one_thread() { export LUMORA_THREADS=1 VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1; }
default_threads() { unset LUMORA_THREADS VIPS_CONCURRENCY MAGICK_THREAD_LIMIT OMP_NUM_THREADS; }

# Seconds of each command line of a row, less the same column of the array `base` when that is
# set (each tool's own time for reading and writing the files alone); the times go to `row`.
base=()
time_row() {  # label command...
    local label=$1 i t
    shift
    row=()
    for i in "$@"; do
        t=$(seconds "$i")
        [ -n "${base[${#row[@]}]:-}" ] && t=$(awk -v t="$t" -v b="${base[${#row[@]}]}" 'BEGIN { d = t - b; printf "%.4f", (d > 0.001 ? d : 0.001) }')
        row+=("$t")
    done
    printf '%-26s' "$label"
    for i in "${!row[@]}"; do printf ' %9.3f' "${row[i]}"; done
    for i in "${!row[@]}"; do
        [ "$i" -eq 0 ] && continue
        awk -v p="${row[i]}" -v l="${row[0]}" 'BEGIN { printf "   x%.2f", (l > 0 ? p / l : 0) }'
    done
    echo
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for threads in default one; do
    if [ "$threads" = one ]; then one_thread; else default_threads; fi
    echo "== TIFF LZW, $threads thread(s) (seconds: lumora tiffcp vips; then tiffcp/lumora vips/lumora)"
    time_row "decode (lzw -> none)" \
        "$cli convert --option tif=none $work/lzw.tif $work/l.tif" \
        "tiffcp -c none $work/lzw.tif $work/t.tif" \
        "vips copy $work/lzw.tif $work/v.tif"
    time_row "encode (none -> lzw)" \
        "$cli convert --option tif=lzw $work/none.tif $work/l.tif" \
        "tiffcp -c lzw:2 $work/none.tif $work/t.tif" \
        "vips copy $work/none.tif '$work/v.tif[compression=lzw,predictor=horizontal]'"
    tiff_only && continue
    echo "== JPEG with restart markers, $threads thread(s) (seconds: lumora vips; then vips/lumora)"
    time_row "decode (to ppm)" \
        "$cli convert $work/restart.jpg $work/l.ppm" \
        "vips copy $work/restart.jpg $work/v.ppm"
done

if tiff_only; then
    echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi

# The peer table at one thread: lumora, convert, vips (a peer without the operation shows 0).
# Each operation's time is its run less the tool's run that only reads and writes the same files.
one_thread
echo "== peer table, one thread each (seconds beyond reading and writing the files: lumora convert vips;"
echo "   then convert/lumora vips/lumora)"
time_row "(read + write alone)" "$cli convert $work/in.ppm $work/l.ppm" "convert $work/in.ppm $work/m.ppm" \
    "vips copy $work/in.ppm $work/v.v"
base=("${row[@]}")
printf '3 3 16\n1 2 1\n2 4 2\n1 2 1\n' >"$work/blur.mat"
declare -a table=(
    "resize|--op resample:2000,1500|-resize 2000x1500!|resize $work/in.ppm OUT 0.5"
    "rotate 30|--op rotate:30|-rotate 30|rotate $work/in.ppm OUT 30"
    "3x3 blur|--op blur|-convolve 1,2,1,2,4,2,1,2,1|conv $work/in.ppm OUT $work/blur.mat --precision integer"
    "median 3|--op median:3|-statistic median 3x3|median $work/in.ppm OUT 3"
    "equalise|--op equalize|-equalize|hist_equal $work/in.ppm OUT"
    "fft|--op fft|-fft|fwfft $work/in.ppm OUT"
    "256 colours|--op bpp:8|-colors 256|"
)
for entry in "${table[@]}"; do
    IFS='|' read -r label ours magick vipsop <<<"$entry"
    vips_line="true"
    [ -n "$vipsop" ] && vips_line="vips ${vipsop/OUT/$work/v.v}"
    time_row "$label" \
        "$cli convert $ours $work/in.ppm $work/l.ppm" \
        "convert $work/in.ppm $magick $work/m.ppm" \
        "$vips_line"
done
base=()
time_row "png decode" "$cli convert $work/in.png $work/l.ppm" "convert $work/in.png $work/m.ppm" \
    "vips copy $work/in.png $work/v.ppm"
time_row "png encode" "$cli convert $work/in.ppm $work/l.png" "convert $work/in.ppm $work/m.png" \
    "vips copy $work/in.ppm $work/v.png"
time_row "jpeg decode" "$cli convert $work/in.jpg $work/l.ppm" "convert $work/in.jpg $work/m.ppm" \
    "vips copy $work/in.jpg $work/v.ppm"
time_row "jpeg encode" "$cli convert --quality 90 $work/in.ppm $work/l.jpg" \
    "convert $work/in.ppm -quality 90 $work/m.jpg" "vips copy $work/in.ppm '$work/v.jpg[Q=90]'"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
