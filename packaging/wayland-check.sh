#!/usr/bin/env bash
# The program on a Wayland compositor: weston's headless back end, Qt's wayland platform, no tray
# host on the session bus. Checks that the window comes up with its devices, that a second start
# hands over to it (the way back to a window that has no tray icon), that it answers kestrunectl,
# and that it ends cleanly. Skipped (77) without weston or Qt's wayland platform plugin.
#     wayland-check.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
command -v weston >/dev/null || { echo "wayland: skipped: weston is not installed"; exit 77; }
plugin=$(find /usr/lib/*/qt6/plugins/platforms -name 'libqwayland-generic.so' 2>/dev/null | head -1)
[ -n "$plugin" ] || { echo "wayland: skipped: qt6-wayland is not installed"; exit 77; }

work=$(mktemp -d)
chmod 700 "$work"
mkdir -p "$work/run" "$work/data" "$work/config" "$work/state"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
unset DISPLAY KESTRUNE_SIMULATE KESTRUNE_DEBUG
weston_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- program log"; cat "$work/app.log"; exit 1; }

weston --backend=headless-backend.so --socket=wayland-kestrune --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-kestrune" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/wayland-kestrune" ] || { cat "$work/weston.log"; echo "wayland: skipped: weston did not start"; exit 77; }
export WAYLAND_DISPLAY=wayland-kestrune QT_QPA_PLATFORM=wayland

KESTRUNE_REPORT_SHOWN=1 "$build/kestrune" --simulate keyboard,mouse --debug >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 200); do
  grep -q "kestrune: window shown" "$work/app.log" && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended on Wayland"
  sleep 0.1
done
grep -q "kestrune: window shown" "$work/app.log" || fail "no window shown on Wayland within 20 s"
echo "ok   the window is shown on Wayland"

# The devices come up (their information is read) while on Wayland.
for _ in $(seq 100); do grep -q "命令" "$work/app.log" && break; sleep 0.1; done
grep -q "命令" "$work/app.log" || fail "no command frame to the emulated devices"
echo "ok   the emulated devices are read"

# No tray host here: a second start must bring the running window back.
"$build/kestrune" --simulate keyboard,mouse >"$work/second.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with $status"
kill -0 "$app_pid" 2>/dev/null || fail "the first copy ended when the second started"
echo "ok   a second start hands over to the running window (no tray host)"

"$build/kestrunectl" send activate >/dev/null 2>&1 || fail "kestrunectl send activate"
echo "ok   kestrunectl reaches the program"

kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on SIGTERM"
wait "$app_pid"
app_pid=""
echo "ok   the program ends"
echo "wayland checks passed"
