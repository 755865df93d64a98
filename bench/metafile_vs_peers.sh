#!/usr/bin/env bash
# Times `lumora-cli convert --size 1000,1000 clipart.wmf out.png` against libwmf's wmf2gd
# (`wmf2gd --maxwidth=1000 --maxheight=1000 --maxsize`), when it is installed, on the 2,000-record
# clip-art WMF that metafile_bench writes, and prints the peer's time over Lumora's (above 1:
# Lumora is faster). Whole runs, start-up and PNG writing included. LibreOffice and Inkscape,
# when installed, convert the same file to PNG as further peers (their start-up dominates).
# Usage: bench/metafile_vs_peers.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
bench="$build/bin/metafile_bench"
[ -x "$cli" ] && [ -x "$bench" ] || { echo "build lumora-cli and metafile_bench first (in $build)" >&2; exit 1; }

make_work_dir metafile-peers
"$bench" --write-wmf="$work/clipart.wmf" --benchmark_filter=BM_PlayWmf

names=(lumora-cli)
commands=("$cli convert --size 1000,1000 $work/clipart.wmf $work/out-lumora.png")
outputs=("$work/out-lumora.png")
if have wmf2gd; then
    names+=(wmf2gd)
    commands+=("wmf2gd --maxwidth=1000 --maxheight=1000 --maxsize -o $work/out-wmf2gd.png $work/clipart.wmf")
    outputs+=("$work/out-wmf2gd.png")
fi
if have soffice; then
    names+=(libreoffice)
    commands+=("soffice --headless --convert-to png --outdir $work/lo $work/clipart.wmf")
    outputs+=("$work/lo/clipart.png")
fi
if have inkscape; then
    names+=(inkscape)
    commands+=("inkscape $work/clipart.wmf --export-type=png --export-width=1000 -o $work/out-inkscape.png")
    outputs+=("$work/out-inkscape.png")
fi
[ "${#names[@]}" -gt 1 ] || echo "no peer installed (wmf2gd from libwmf-bin, soffice, inkscape): Lumora alone" >&2
compare_command_lines
