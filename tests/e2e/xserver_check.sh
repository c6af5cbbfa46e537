#!/usr/bin/env bash
# The test X server accepts every client, also one that connects just as the previous last client
# went away: two loops of short-lived clients (what a test does before and around the program's
# start) must never be refused. Exit status 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "xserver: skipped: $tool is not installed"; exit 77; }
done
. "$HERE/xserver.sh"
XSERVER_SCREEN=640x480x24 start_test_xserver || { echo "FAIL the X server did not start"; exit 1; }
CONNECTIONS=${1:-150}
refused=$(mktemp)
for _ in 1 2; do
  (
    for _ in $(seq "$CONNECTIONS"); do
      xdotool getdisplaygeometry >/dev/null 2>&1 || echo x >>"$refused"
    done
  ) &
done
wait $(jobs -p | grep -v "^$XSERVER_PID\$")
count=$(wc -l <"$refused")
rm -f "$refused"
stop_test_xserver
if [ "$count" -ne 0 ]; then
  echo "FAIL the X server refused $count of $((2 * CONNECTIONS)) connections"
  exit 1
fi
echo "ok   $((2 * CONNECTIONS)) connections on $DISPLAY, none refused"
