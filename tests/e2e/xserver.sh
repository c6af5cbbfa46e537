# Starts a virtual X server for a test (sourced by tests/e2e/run.sh and the X server check).
#   start_test_xserver   sets DISPLAY and XSERVER_PID, or returns 1 (Xvfb did not start)
#   stop_test_xserver
#
# Xvfb picks a free display itself and says which once it serves it (-displayfd): no race with
# other X servers starting or ending at the same time.
# -noreset: by default an X server resets itself whenever its last client disconnects, and a
# client that connects during that reset is refused ("could not connect to display"). A test
# opens and closes many short connections (xdotool, the accessibility library reading the bus
# address from the root window) right before the program starts, so the program's connection
# sometimes fell into a reset.
start_test_xserver() {
  local display_file
  display_file=$(mktemp) || return 1
  Xvfb -displayfd 5 -noreset -nolisten tcp -screen 0 "${XSERVER_SCREEN:-1920x1080x24}" \
    5>"$display_file" >/dev/null 2>&1 &
  XSERVER_PID=$!
  for _ in $(seq 100); do
    # The number and the line break come in two writes: wait for the whole line.
    [ "$(wc -l <"$display_file")" -ge 1 ] && break
    kill -0 "$XSERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$(wc -l <"$display_file")" -lt 1 ]; then
    kill "$XSERVER_PID" 2>/dev/null
    rm -f "$display_file"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
}

stop_test_xserver() {
  kill "$XSERVER_PID" 2>/dev/null
  wait "$XSERVER_PID" 2>/dev/null
}
