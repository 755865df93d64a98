# A virtual X desktop for running the program as a user would: Xvfb with the openbox window
# manager. Sourced by tests/app/xvfb_session.sh and bench/app_startup.sh.
#   xvfb_desktop_missing          prints the tools that are missing, nothing when all are there
#   xvfb_desktop_start [SCREEN]   starts both and exports DISPLAY; SCREEN as Xvfb takes it
#                                 (default 1280x1024x24); status 1 when either does not start
#   xvfb_desktop_stop             ends the processes xvfb_desktop_start started

XVFB_DESKTOP_PIDS=()

xvfb_desktop_missing() {
  local tool
  for tool in Xvfb openbox "$@"; do
    command -v "$tool" >/dev/null || printf '%s ' "$tool"
  done
}

# Waits up to 20 s (a busy machine is slow) for COMMAND... to succeed.
xvfb_desktop_wait() {
  for _ in $(seq 400); do "$@" && return 0; sleep 0.05; done
  return 1
}

# A display number that no server uses: neither its lock file nor its socket is there. It is
# drawn at random so that sessions started at the same moment seldom pick the same one.
xvfb_desktop_free_display() {
  local n
  for _ in $(seq 50); do
    n=$((200 + RANDOM % 700))
    [ -e "/tmp/.X$n-lock" ] && continue
    grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    echo "$n"
    return 0
  done
  return 1
}

# One try: Xvfb on a free display, then openbox on it.
xvfb_desktop_try() {
  local screen=$1 log=$2 ready display xvfb
  ready=$(mktemp)
  display=$(xvfb_desktop_free_display) || return 1
  # Xvfb writes the display's number once it accepts connections, or ends when it cannot start.
  Xvfb ":$display" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$ready" 2>"$log" &
  xvfb=$!
  XVFB_DESKTOP_PIDS+=("$xvfb")
  xvfb_desktop_wait eval "test -s '$ready' || ! kill -0 $xvfb 2>/dev/null"
  if [ ! -s "$ready" ]; then
    rm -f "$ready"
    echo "Xvfb did not start on :$display" >>"$log"
    return 1
  fi
  rm -f "$ready"
  export DISPLAY=":$display"
  openbox --sm-disable >>"$log" 2>&1 &
  XVFB_DESKTOP_PIDS+=($!)
  # The window manager is ready once it announces itself on the root window.
  if command -v xprop >/dev/null; then
    xvfb_desktop_wait eval "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" && return 0
    echo "openbox did not start on $DISPLAY" >>"$log"
    return 1
  fi
  sleep 1
}

xvfb_desktop_start() {
  local screen=${1:-1280x1024x24} log
  log=$(mktemp)
  # Other sessions on the machine start X servers too: a display taken in the meantime gets
  # another try on another number.
  for _ in 1 2 3; do
    if xvfb_desktop_try "$screen" "$log"; then
      rm -f "$log"
      return 0
    fi
    xvfb_desktop_stop
  done
  unset DISPLAY
  echo "no X desktop could be started:" >&2
  tail -8 "$log" >&2
  rm -f "$log"
  return 1
}

xvfb_desktop_stop() {
  local pid
  for pid in "${XVFB_DESKTOP_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${XVFB_DESKTOP_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  XVFB_DESKTOP_PIDS=()
}
