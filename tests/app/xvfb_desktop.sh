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

xvfb_desktop_start() {
  local screen=${1:-1280x1024x24} number_file log
  number_file=$(mktemp)
  log=$(mktemp)
  # Xvfb picks a free display and writes its number once it accepts connections.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" 2>"$log" &
  XVFB_DESKTOP_PIDS+=($!)
  if ! xvfb_desktop_wait test -s "$number_file"; then
    echo "Xvfb did not start:" >&2
    tail -5 "$log" >&2
    rm -f "$number_file" "$log"
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' < "$number_file")"
  rm -f "$number_file"
  openbox --sm-disable >"$log" 2>&1 &
  XVFB_DESKTOP_PIDS+=($!)
  # The window manager is ready once it announces itself on the root window.
  if command -v xprop >/dev/null; then
    if ! xvfb_desktop_wait eval "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"; then
      echo "openbox did not start on $DISPLAY:" >&2
      tail -5 "$log" >&2
      rm -f "$log"
      return 1
    fi
  else
    sleep 1
  fi
  rm -f "$log"
}

xvfb_desktop_stop() {
  local pid
  for pid in "${XVFB_DESKTOP_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${XVFB_DESKTOP_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  XVFB_DESKTOP_PIDS=()
}
