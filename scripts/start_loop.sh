#!/usr/bin/env bash
# Starts the program again and again under an X server of its own, the way a user or a launcher
# does, and records how each start ended: whether it showed its window, its exit status or signal,
# its standard error; core files are kept (ulimit -c unlimited, when core_pattern writes them here).
# Each start is kept about 2 s after its first paint and then ended with SIGTERM. With --overlap
# the next start comes at once, while the one before may still be ending (the single-instance
# hand-over); otherwise each start is waited for.
#   scripts/start_loop.sh BUILD_DIR COUNT OUT_DIR [--overlap] [-- kestrune arguments]
# Prints one line per start to OUT_DIR/summary.txt and the starts that ended early at the end.
set -u
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?build folder}" && pwd) COUNT=${2:?count} OUT=${3:?output folder}
shift 3
OVERLAP=""
[ "${1:-}" = --overlap ] && { OVERLAP=1; shift; }
[ "${1:-}" = -- ] && shift
ARGS=("$@")
[ ${#ARGS[@]} -eq 0 ] && ARGS=(--simulate keyboard)
mkdir -p "$OUT" && OUT=$(cd "$OUT" && pwd) && cd "$OUT" || exit 1
ulimit -c unlimited
. "$HERE/tests/e2e/xserver.sh"
start_test_xserver || { echo "the X server did not start"; exit 1; }
export XDG_RUNTIME_DIR=$OUT/run XDG_DATA_HOME=$OUT/data XDG_CONFIG_HOME=$OUT/config XDG_STATE_HOME=$OUT/state
mkdir -p run data config state && chmod 700 run
export KESTRUNE_REPORT_SHOWN=1 QT_QPA_PLATFORM=xcb
: >summary.txt
previous="" previousIndex=0
report() {  # index status early
  local sig=""
  [ "$2" -gt 128 ] && sig=" signal $(( $2 - 128 ))"
  echo "$1 status $2$sig${3:+ $3} stderr: $(grep -v 'window shown' "err.$1" | head -c 300 | tr '\n' '|')" >>summary.txt
}
for i in $(seq "$COUNT"); do
  "$BUILD/kestrune" "${ARGS[@]}" 2>"err.$i" &
  pid=$!
  early=""
  for _ in $(seq 600); do
    grep -q "window shown" "err.$i" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || { early="ended before its window was shown"; break; }
    sleep 0.05
  done
  if [ -z "$early" ]; then
    sleep 2
    kill -0 $pid 2>/dev/null || early="ended by itself after its first paint"
  fi
  kill -TERM $pid 2>/dev/null
  if [ -n "$OVERLAP" ]; then
    if [ -n "$previous" ]; then wait "$previous"; report "$previousIndex" $? "$previousEarly"; fi
    previous=$pid previousIndex=$i previousEarly=$early
    sleep "0.0$((RANDOM % 10))"
  else
    wait $pid
    report "$i" $? "$early"
  fi
  ls core* >/dev/null 2>&1 && mkdir -p cores && mv core* cores/
done
if [ -n "$previous" ]; then wait "$previous"; report "$previousIndex" $? "$previousEarly"; fi
stop_test_xserver
echo "$COUNT starts; ended early or not with status 0:"
grep -v 'status 0 stderr' summary.txt || echo none
