#!/usr/bin/env bash
# The program run as a user runs it, under a virtual X server with a window manager (Xvfb and
# openbox), driven through the X server with xdotool: it starts with two pictures on its command
# line and its title names the one on top; Ctrl + wheel over that picture zooms it in and out (its
# box on the screen grows, then shrinks below its first size); File > Open opens the first image
# of a folder, Page Down shows the next one in the same window and Backspace goes back; File >
# Print writes the chart to a PDF file through Qt's print dialog, and the page, rasterised by
# pdftoppm, must show the whole picture; Alt+F4 closes the main window, which writes its
# settings. Every step leaves a screenshot, xvfb_user_NN_STEP.png in ARTIFACTS, and no screenshot
# may be blank; the printed page is kept there too (xvfb_user_printed.pdf and its picture).
# Usage: xvfb_session.sh LUMORA SCREEN_GRAB FIXTURES ARTIFACTS
#   LUMORA       the program; SCREEN_GRAB the test's screenshot tool (tests/app/ui/screen_grab.cpp)
#   FIXTURES     tests/fixtures/app (chart.png shows a magenta square that the steps look for)
# Exits with 77 (skipped) when Xvfb, openbox or xdotool is missing; without pdftoppm (poppler-utils)
# only the reading back of the printed page is skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: $0 LUMORA SCREEN_GRAB FIXTURES ARTIFACTS" >&2; exit 2; }
lumora=$(readlink -f "$1") grab=$2 fixtures=$(readlink -f "$3") artifacts=$4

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

# A profile of its own that puts the main window over most of the screen; no print server, so that
# printing can only go to a file.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
export CUPS_SERVER="$work/no-print-server"
mkdir -p "$XDG_CONFIG_HOME/Lumora" "$artifacts"
mkdir -m 700 "$XDG_RUNTIME_DIR"
profile="$XDG_CONFIG_HOME/Lumora/Lumora.ini"
printf '[Screen]\nleft=20\ntop=20\nright=1220\nbottom=980\n' > "$profile"
rm -f "$artifacts"/xvfb_user_*.png "$artifacts"/xvfb_user_*.pdf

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

# accept_dialog NAME: presses Return in the dialog titled NAME (a pattern) until it closes: a
# completer popup showing in the dialog takes the first Return. A search that a window vanishing
# under it ends with an X error proves nothing, so only a clean "not found" counts as closed.
dialog_gone() {
  local status=0
  xdotool search --onlyvisible --name "$1" >/dev/null 2>"$work/search_errors" || status=$?
  [ "$status" -eq 1 ] && [ ! -s "$work/search_errors" ]
}
accept_dialog() {
  for _ in 1 2 3; do
    xdotool key Return
    until_true 5 dialog_gone "$1" && return 0
  done
  return 1
}

# ---- Start with two pictures: the main window, titled by the picture on top ---------------------
step "start with photo.jpg and chart.png"
# From the test's folder: what the program writes where it runs (a print's default file) stays there.
(cd "$work" && exec "$lumora" "$fixtures/photo.jpg" "$fixtures/chart.png") &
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

# ---- File > Open the first image of a folder; Page Down, then Backspace ---------------------------
# The folder: three pictures and a note between them that browsing passes over. Its chart adds a
# second magenta square to the screen, which tells from the screenshots whether the browsed
# window shows the chart or the photo.
folder="$work/folder"
mkdir "$folder"
cp "$fixtures/chart.png" "$folder/a-chart.png"
echo "not a picture" > "$folder/b-notes.txt"
cp "$fixtures/photo.jpg" "$folder/b-photo.jpg"
cp "$fixtures/chart.png" "$folder/c-chart.png"
only_first_square=$box
step "Ctrl+O, a-chart.png of the folder"
xdotool windowactivate --sync "$window" key ctrl+o
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open' | head -1) || fail "no Open dialog"
# The file name field has the focus.
xdotool windowactivate --sync "$dialog" type --delay 20 "$folder/a-chart.png"
accept_dialog '^Open' || fail "the Open dialog stays open"
until_true 10 title_is "Lumora - a-chart.png" || fail "title \"$(xdotool getwindowname "$window")\" after opening a-chart.png"
two_squares() { shot "$1"; [ -n "$box" ] && [ "$box" != "$only_first_square" ]; }
until_true 10 two_squares folder_opened || fail "the opened a-chart.png is not on the screen ($shot_file)"
echo "title \"Lumora - a-chart.png\", the squares at $box"

step "Page Down: the next image of the folder"
xdotool key Page_Down
until_true 10 title_is "Lumora - b-photo.jpg" || fail "Page Down: title \"$(xdotool getwindowname "$window")\""
one_square() { shot "$1"; [ "$box" = "$only_first_square" ]; }
until_true 10 one_square folder_next || fail "Page Down: the window still shows the chart ($shot_file)"
echo "title \"Lumora - b-photo.jpg\""

step "Backspace: back to the first image"
xdotool key BackSpace
until_true 10 title_is "Lumora - a-chart.png" || fail "Backspace: title \"$(xdotool getwindowname "$window")\""
until_true 10 two_squares folder_previous || fail "Backspace: the chart is not shown again ($shot_file)"
echo "title \"Lumora - a-chart.png\""

# ---- File > Print to a PDF file, its page read back -----------------------------------------------
pdf="$work/printed.pdf"
step "Ctrl+P, printed to $pdf"
xdotool windowactivate --sync "$window" key ctrl+p
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Print$' | head -1) || fail "no Print dialog"
# With no printer the dialog offers "Print to File (PDF)"; Alt+F reaches its Output file field.
xdotool windowactivate --sync "$dialog" key alt+f ctrl+a type --delay 20 "$pdf"
shot print_dialog
accept_dialog '^Print$' || fail "the Print dialog stays open"
pdf_written() { [ -f "$pdf" ] && [ "$(tail -c 6 "$pdf" | tr -d '\n')" = "%%EOF" ]; }
until_true 20 pdf_written || fail "no PDF file was printed"
cp "$pdf" "$artifacts/xvfb_user_printed.pdf"
shot printed

# read_back_page: the printed page as a picture, which must show the chart whole, inside the page,
# in its proportions, its magenta square in the middle at half its size.
read_back_page() {
  local page report page_size picture square pw ph x y w h sx sy sw sh
  if command -v pdfinfo >/dev/null; then
    pdfinfo "$pdf" | grep -q '^Pages: *1$' || fail "the printed PDF is not one page"
  fi
  shot_number=$((shot_number + 1))
  page="$artifacts/$(printf 'xvfb_user_%02d_printed_page' "$shot_number")"
  pdftoppm -r 72 -png -singlefile "$pdf" "$page" || fail "pdftoppm cannot read the printed PDF"
  # The picture is stored in the PDF compressed with loss: its colours are matched loosely.
  report=$("$grab" --picture "$page.png" --find '!ffffff~24' --find 'ff00ff~60') || fail "cannot read $page.png"
  page_size=$(sed -n 1p <<<"$report") picture=$(sed -n 2p <<<"$report") square=$(sed -n 3p <<<"$report")
  read -r pw ph _ <<<"$page_size"
  [ -n "$picture" ] || fail "the printed page is blank ($page.png)"
  [ -n "$square" ] || fail "the chart's magenta square is not on the printed page ($page.png)"
  read -r x y w h <<<"$picture"
  read -r sx sy sw sh <<<"$square"
  echo "page ${pw}x${ph}: the picture at $picture, its square at $square"
  ((x > 0 && y > 0 && x + w < pw && y + h < ph)) || fail "the picture touches the page's edge ($page.png)"
  near() { local d=$(($1 - $2)); ((d >= -$3 && d <= $3)); }
  near $((3 * w)) $((4 * h)) $((w / 10)) || fail "the printed picture ${w}x$h is not 4:3 ($page.png)"
  near $((2 * sw)) "$w" 6 && near $((2 * sh)) "$h" 6 || fail "the square ${sw}x$sh is not half the picture ${w}x$h"
  near $((2 * sx + sw)) $((2 * x + w)) 6 && near $((2 * sy + sh)) $((2 * y + h)) 6 \
    || fail "the square is not in the middle of the printed picture ($page.png)"
}
if command -v pdftoppm >/dev/null; then
  step "the printed page read back"
  read_back_page
else
  echo "pdftoppm not found: the printed page is not read back (scripts/install-deps.sh installs poppler-utils)"
fi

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
