#!/usr/bin/env bash
# Times whole runs of `lumora-cli convert` on a 4000 x 3000 photo-like picture against the
# OpenJPEG tools (opj_decompress, opj_compress), ImageMagick (`convert`), netpbm (pnmtopnm) and
# Pillow (/usr/bin/python3 with PIL) where installed: JP2 -> PPM, PPM -> JP2 at a tenth of the raw
# size (--quality 10, opj_compress -r 10) and PPM -> PPM. Every tool runs with OpenJPEG's default
# thread count (that of opj_compress and opj_decompress) and ImageMagick on one thread; prints each
# peer's time over Lumora's (above 1: Lumora is faster). jas_bench measures the codec in process.
# Usage: bench/jas_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first ($cli)" >&2; exit 1; }
im=/usr/bin/convert
[ -x "$im" ] || { echo "needs ImageMagick's convert to make the input" >&2; exit 1; }
have opj_compress || { echo "needs opj_compress and opj_decompress (libopenjp2-tools)" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1

make_work_dir jas-peers
$im -size 4000x3000 gradient:navy-orange -attenuate 0.4 +noise Gaussian -blur 0x1 -depth 8 "$work/in.ppm"
opj_compress -i "$work/in.ppm" -o "$work/in.jp2" -r 10 > /dev/null
pillow=""
runs=3
if have_python_module PIL; then pillow=$python; fi

echo "== jp2 -> ppm"
names=(lumora-cli opj_decompress convert)
commands=("$cli convert $work/in.jp2 $work/out-lumora.ppm"
          "opj_decompress -i $work/in.jp2 -o $work/out-opj.ppm"
          "$im $work/in.jp2 $work/out-magick.ppm")
compare_command_lines

echo "== ppm -> jp2 (a tenth of the raw size)"
names=(lumora-cli opj_compress convert)
commands=("$cli convert --quality 10 $work/in.ppm $work/out-lumora.jp2"
          "opj_compress -i $work/in.ppm -o $work/out-opj.jp2 -r 10"
          "$im $work/in.ppm -define jp2:rate=0.1 $work/out-magick.jp2")
outputs=("$work/out-lumora.jp2" "$work/out-opj.jp2" "$work/out-magick.jp2")
compare_command_lines
outputs=()

echo "== ppm -> ppm"
names=(lumora-cli convert)
commands=("$cli convert $work/in.ppm $work/out-lumora.ppm" "$im $work/in.ppm $work/out-magick.ppm")
if have pnmtopnm; then
    names+=(netpbm)
    commands+=("pnmtopnm $work/in.ppm > $work/out-netpbm.ppm")
fi
if [ -n "$pillow" ]; then
    names+=(pillow)
    commands+=("$pillow -c \"from PIL import Image; Image.open('$work/in.ppm').save('$work/out-pillow.ppm')\"")
fi
compare_command_lines
