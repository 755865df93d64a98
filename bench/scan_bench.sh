#!/usr/bin/env bash
# Times a colour scan through SANE's test backend: `lumora-cli scan` (the TWAIN connection, our
# source manager, the packed DIB, the library's PNM writer) against `scanimage` writing the same
# picture to a file, whole runs with start-up. Two sizes: 300 dpi over the backend's largest
# area (200 x 200 mm, it has no A4), and 375 dpi over it, as many pixels as an A4 page at
# 300 dpi (8.7 million). Prints Lumora's time over scanimage's (goal: at most 1.1), then how
# long each of lumora-cli's steps takes (start-up, scan, save, exit).
# Usage: bench/scan_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/peers.sh
build=${1:-build}
cli="$build/bin/lumora-cli"
[ -x "$cli" ] || { echo "build lumora-cli first (in $build)" >&2; exit 1; }
have scanimage || { echo "scanimage (sane-utils) is not installed: nothing to compare with" >&2; exit 1; }

make_work_dir scan
mkdir -p "$work/sane" "$work/config"
echo test > "$work/sane/dll.conf"
# The whole area, the colour pattern.
printf 'number_of_devices 1\ntest-picture "Color pattern"\ntl_x 0.0\ntl_y 0.0\nbr_x 200.0\nbr_y 200.0\n' \
    > "$work/sane/test.conf"
export SANE_CONFIG_DIR="$work/sane" XDG_CONFIG_HOME="$work/config"

# Uncompressed PNM measures the scan path itself; PNG adds the same compression on both sides.
for dpi in 300 375; do
    for format in ppm png; do
        scanimage_format=$([ "$format" = ppm ] && echo pnm || echo png)
        echo "== colour, $dpi dpi, 200 x 200 mm, $format"
        names=(lumora-cli scanimage)
        commands=("$cli scan --device test:0 --resolution $dpi --mode color $work/lumora.$format"
                  "scanimage -d test:0 --resolution $dpi --mode Color -x 200 -y 200 --format=$scanimage_format > $work/scanimage.$format")
        outputs=("$work/lumora.$format" "$work/scanimage.$format")
        report=$(compare_command_lines)
        echo "$report"
        echo "$report" | awk '/scanimage \/ lumora-cli/ { printf "lumora-cli / scanimage: %.2f (goal <= 1.10)\n", 1 / $4 }'
    done
done

# Where lumora-cli's time goes, read from the system calls that mark each step: start-up up to
# the SANE backend's configuration, the scan (SANE read, DIB, image), the save (temporary file
# opened to renamed, fsync included) and the exit. Least of seven runs each; needs strace.
if have strace; then
    echo "== lumora-cli's steps, colour, 375 dpi, ppm (ms, least of 7 runs)"
    for _ in 1 2 3 4 5 6 7; do
        strace --seccomp-bpf -f -ttt -e trace=execve,openat,rename,exit_group -o "$work/trace" \
            "$cli" scan --device test:0 --resolution 375 --mode color "$work/lumora.ppm" >/dev/null 2>&1
        awk '/execve/ && !s { s = $2 } /test\.conf/ && !c { c = $2 } /lumora-save/ && !o { o = $2 }
             /rename\(/ && !r { r = $2 } /exit_group/ && !e { e = $2 }
             END { printf "%f %f %f %f\n", (c - s) * 1e3, (o - c) * 1e3, (r - o) * 1e3, (e - r) * 1e3 }' "$work/trace"
    done | awk '{ for (i = 1; i <= 4; i++) if (NR == 1 || $i < m[i]) m[i] = $i }
                END { printf "start-up %.1f  scan %.1f  save %.1f  exit %.1f\n", m[1], m[2], m[3], m[4] }'
fi
