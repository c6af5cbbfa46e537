#!/usr/bin/env bash
# Runs one end-to-end test (a tests/e2e/test_*.py file) in an X server, a D-Bus session and an
# accessibility bus of its own: Xvfb, dbus-run-session, at-spi-bus-launcher.
# Usage: tests/e2e/run.sh BUILD_DIR TEST.py
# Exit status: the test's (0 passed, 1 failed, 77 skipped when a tool is missing).
set -u
BUILD=$(cd "${1:?build folder}" && pwd) || exit 1
TEST=$(cd "$(dirname "${2:?test file}")" && pwd)/$(basename "$2")
HERE=$(cd "$(dirname "$0")" && pwd)

PY=/usr/bin/python3   # python3-pyatspi installs for the system Python only
for tool in Xvfb dbus-run-session xdotool "$PY"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e: skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
LAUNCHER=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && LAUNCHER=$l && break
done
[ -n "$LAUNCHER" ] || { echo "e2e: skipped: at-spi-bus-launcher is not installed (package at-spi2-core)"; exit 77; }
"$PY" -c 'import pyatspi' 2>/dev/null || { echo "e2e: skipped: python3-pyatspi is not installed"; exit 77; }

if [ -z "${KESTRUNE_E2E_INSIDE:-}" ]; then
  export KESTRUNE_E2E_INSIDE=1
  command -v Xvfb >/dev/null 2>&1 || { echo "e2e: skipped: Xvfb is not installed"; exit 77; }
  . "$HERE/xserver.sh"
  start_test_xserver || { echo "e2e: Xvfb did not start"; exit 1; }
  timeout -k 10 "${KESTRUNE_E2E_TIMEOUT:-240}" dbus-run-session -- "$0" "$BUILD" "$TEST"
  status=$?
  stop_test_xserver
  exit $status
fi

# Inside the X server and the session bus: the accessibility bus, then the test.
"$LAUNCHER" --launch-immediately >/dev/null 2>&1 &
BUS=$!
trap 'kill $BUS 2>/dev/null' EXIT
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
export KESTRUNE_BUILD="$BUILD" NO_AT_BRIDGE=0 GTK_MODULES=""
export PYTHONPATH="$HERE${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
cd "$BUILD" && "$PY" -u "$TEST"
