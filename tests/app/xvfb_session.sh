#!/usr/bin/env bash
# The program run as a user runs it, under a virtual X server with a window manager (Xvfb and
# openbox), driven through the X server with xdotool: it starts with two pictures on its command
# line and its title names the one on top; Ctrl + wheel over that picture zooms it in and out (its
# box on the screen grows, then shrinks below its first size); Alt+F4 closes the main window,
# which writes its settings. Every step leaves a screenshot, xvfb_user_NN_STEP.png in ARTIFACTS,
# and no screenshot may be blank.
# Usage: xvfb_session.sh LUMORA SCREEN_GRAB FIXTURES ARTIFACTS
#   LUMORA       the program; SCREEN_GRAB the test's screenshot tool (tests/app/ui/screen_grab.cpp)
#   FIXTURES     tests/fixtures/app (chart.png shows a magenta square that the steps look for)
# Exits with 77 (skipped) when Xvfb, openbox or xdotool is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: $0 LUMORA SCREEN_GRAB FIXTURES ARTIFACTS" >&2; exit 2; }
lumora=$1 grab=$2 fixtures=$3 artifacts=$4

source "$here/xvfb_desktop.sh"
missing=$(xvfb_desktop_missing xdotool)
if [ -n "$missing" ]; then
  echo "skipped: ${missing}not found (the X session needs xvfb, openbox and xdotool)"
  exit 77
fi

work=$(mktemp -d)
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  xvfb_desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }

# A profile of its own that puts the main window over most of the screen.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME/Lumora" "$artifacts"
mkdir -m 700 "$XDG_RUNTIME_DIR"
profile="$XDG_CONFIG_HOME/Lumora/Lumora.ini"
printf '[Screen]\nleft=20\ntop=20\nright=1220\nbottom=980\n' > "$profile"
rm -f "$artifacts"/xvfb_user_*.png

xvfb_desktop_start || fail "no X desktop"

# shot NAME: a screenshot of the whole screen into the artifacts, which must show more than a
# blank screen; sets `box` to the magenta square's box on the screen ("X Y WIDTH HEIGHT"), or
# to nothing when it is not to be seen.
shot_number=0
shot() {
  local report colours
  shot_number=$((shot_number + 1))
  shot_file="$artifacts/$(printf 'xvfb_user_%02d_%s.png' "$shot_number" "$1")"
  report=$("$grab" "$shot_file" --find ff00ff) || fail "no screenshot for $1"
  colours=$(head -1 <<<"$report" | cut -d' ' -f3)
  [ "$colours" -gt 100 ] || fail "the screenshot $shot_file is blank ($colours colours)"
  box=$(sed -n 2p <<<"$report")
}
box_width() { cut -d' ' -f3 <<<"$box"; }

# until_true SECONDS COMMAND...: runs the command every 0.2 s until it succeeds.
until_true() {
  local tries=$(($1 * 5))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.2; done
  return 1
}

# ---- Start with two pictures: the main window, titled by the picture on top ---------------------
step "start with photo.jpg and chart.png"
"$lumora" "$fixtures/photo.jpg" "$fixtures/chart.png" &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumora' | head -1) || fail "no main window"
title_is() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }
until_true 20 title_is "Lumora - chart.png" || fail "title \"$(xdotool getwindowname "$window")\""
shown() { shot "$1"; [ -n "$box" ]; }
until_true 10 shown opened || fail "the chart's magenta square is not on the screen ($shot_file)"
first_width=$(box_width)
read -r x y w h <<<"$box"
center_x=$((x + w / 2)) center_y=$((y + h / 2))
echo "title \"Lumora - chart.png\", the square at $box"

# ---- Ctrl + wheel over the picture: in, then out below the first size -----------------------------
ctrl_wheel() { xdotool mousemove "$center_x" "$center_y" keydown ctrl click "$1" keyup ctrl; }
wider() { shot "$1"; [ -n "$box" ] && [ "$(box_width)" -gt "$first_width" ]; }
narrower() { shot "$1"; [ -n "$box" ] && [ "$(box_width)" -lt "$first_width" ]; }
step "Ctrl + wheel up over the picture"
ctrl_wheel 4
until_true 10 wider zoomed_in || fail "Ctrl + wheel up did not zoom in (square $box, first width $first_width)"
echo "square at $box"
step "Ctrl + wheel down twice"
ctrl_wheel 5
ctrl_wheel 5
until_true 10 narrower zoomed_out || fail "Ctrl + wheel down did not zoom out (square $box, first width $first_width)"
echo "square at $box"

# ---- Further steps of the session go here, each ending with its screenshot (shot NAME): --------
# browsing the folder (Page Down, Page Up) and printing to a PDF whose page is read back.

# ---- Alt+F4: the main window closes and writes its settings --------------------------------------
step "Alt+F4"
xdotool windowactivate --sync "$window" key alt+F4
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$program_pid" 2>/dev/null; then
  shot not_closed
  fail "the program did not end after Alt+F4 ($shot_file)"
fi
wait "$program_pid" || fail "the program ended with status $?"
program_pid=
grep -q '^maximized=' "$profile" || fail "the settings were not written on closing"
echo "closed; settings written"
