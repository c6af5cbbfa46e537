#!/bin/sh
# End to end under a virtual X server: starts kestrune on four emulated devices, drives it with
# xdotool and kestrunectl, and keeps screenshots in build/screenshots/.
# Usage: xvfb-run -a -s "-screen 0 1920x1080x24" scripts/e2e.sh [BUILD_DIR]
set -eu
BUILD=${1:-build}
SHOTS="$BUILD/screenshots"
mkdir -p "$SHOTS"
RUNTIME=$(mktemp -d)
chmod 700 "$RUNTIME"
export XDG_RUNTIME_DIR="$RUNTIME"
export XDG_DATA_HOME="$RUNTIME/data" XDG_CONFIG_HOME="$RUNTIME/config" XDG_STATE_HOME="$RUNTIME/state"
"$BUILD/kestrune" --simulate keyboard,mouse,mousepad,headset >"$RUNTIME/out.log" 2>&1 &
PID=$!
cleanup() { kill "$PID" 2>/dev/null || true; rm -rf "$RUNTIME"; }
trap cleanup EXIT

shot() { sleep 0.6; import -window root "$SHOTS/$1.png"; echo "screenshot $SHOTS/$1.png"; }
wid() { xdotool search --name '^Kestrune$' | head -1; }

for _ in $(seq 50); do [ -n "$(wid)" ] && break; sleep 0.1; done
WID=$(wid)
[ -n "$WID" ] || { echo "e2e: the window did not appear"; cat "$RUNTIME/out.log"; exit 1; }
shot 01_start

# Positions in the 1205 x 843 window: settings button and the home button in the title bar.
eval "$(xdotool getwindowgeometry --shell "$WID")"
click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }
click $((WIDTH - 123)) 32; shot 02_settings
click $((WIDTH - 123)) 32; shot 03_home

"$BUILD/kestrunectl" send lighting-control 0; shot 04_lighting_off
"$BUILD/kestrunectl" send lighting-control 1
"$BUILD/kestrunectl" send device-list | head -3
"$BUILD/kestrunectl" send game kill 1 3
xdotool windowminimize "$WID" || true
"$BUILD/kestrunectl" send activate; shot 05_activated

# A second start hands over to the first and ends with code 0.
"$BUILD/kestrune" && echo "second start: exit 0"
kill -0 "$PID" && echo "e2e: done"
