#!/bin/bash
# Start-up cost of the program under a virtual X server, median of 3 each:
#  - content complete: from the start to the last paint after which the window stays still (X damage
#    events; the ever-animating lighting preview left out), with no device and with four
#    emulated devices, both at a first start (fresh user folders: the devices' profiles are made)
#    and at a usual start (the folders of an earlier start kept, case "usual"): the moment a user
#    sees the whole window (bench/content_complete.py), and
#    the CPU time the UI thread had used by then (steadier than the wall clock on a busy machine),
#    and the same for a bare Qt window when `make bench-build` has built it (the machine's floor);
#  - with no device (real HID backend): time to the window's first paint (and the CPU time spent
#    until then, which a busy machine disturbs less), idle CPU over 30 s, resident memory.
# With four emulated devices and an animating preview: bench/preview_cpu.sh.
# Usage: bench/startup.sh [BUILD_DIR] [IDLE_SECONDS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
IDLE=${2:-30}
. "$(dirname "$0")/benchlib.sh"
bench_need_display "$0" "$BUILD" "$IDLE"

# Content complete (needs python3-xlib).
if /usr/bin/python3 -c 'import Xlib.ext.damage' 2>/dev/null; then
    # "bare": a bare Qt window (bench/qt/bare_window.cpp, built by `make bench-build`), the floor
    # of this machine under any Qt program's start-up.
    four=keyboard,mouse,mousepad,headset
    cases=(none $four usual)
    [ -x "$BUILD/bench/kestrune_bare_window" ] && cases=(bare "${cases[@]}")
    complete_line() {  # user folder, then the program's arguments
        local tmp=$1
        shift
        KESTRUNE_BENCH_PROGRAM="$program" XDG_RUNTIME_DIR="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
            XDG_STATE_HOME="$tmp/state" /usr/bin/python3 "$(dirname "$0")/content_complete.py" "$BUILD" 4 "$@"
    }
    for devices in "${cases[@]}"; do
        complete=() mapped=() uicpu=()
        kept=
        if [ "$devices" = usual ]; then
            # One start (not measured) makes the profiles the measured starts then find.
            kept=$(mktemp -d)
            chmod 700 "$kept"
            program=
            complete_line "$kept" --simulate $four >/dev/null
        fi
        for run in 1 2 3; do
            tmp=${kept:-$(mktemp -d)}
            chmod 700 "$tmp"
            args=() program=
            case $devices in
                bare) program="$BUILD/bench/kestrune_bare_window" ;;
                none) ;;
                usual) args=(--simulate $four) ;;
                *) args=(--simulate "$devices") ;;
            esac
            line=$(complete_line "$tmp" "${args[@]}")
            [ -z "$kept" ] && rm -rf "$tmp"
            mapped+=($(sed 's/.*mapped=\([0-9]*\).*/\1/' <<<"$line"))
            complete+=($(sed 's/.*complete=\([0-9]*\).*/\1/' <<<"$line"))
            uicpu+=($(sed 's/.*cpu=\(-\?[0-9]*\).*/\1/' <<<"$line"))
            echo "devices $devices, run $run: $line"
        done
        [ -n "$kept" ] && rm -rf "$kept"
        echo "median: devices $devices: first paint $(median "${mapped[@]}") ms, content complete" \
             "$(median "${complete[@]}") ms (goal <= 100 with four devices; UI thread CPU until then" \
             "$(median "${uicpu[@]}") ms), load $(cut -d' ' -f1 /proc/loadavg)"
    done
else
    echo "content complete: skipped (python3-xlib is not installed)"
fi

shown=() startcpu=() cpu=() rss=()
for run in 1 2 3; do
    tmp=$(mktemp -d)
    chmod 700 "$tmp"
    start=$(date +%s%N)
    bench_start "$tmp"
    pid=$BENCH_PID
    bench_wait_shown "$tmp" 0.002 || exit 1
    now=$(date +%s%N)
    shown+=($(( (now - start) / 1000000 )))
    startcpu+=($(( $(cpu_ticks "$pid") * 1000 / TICKS )))
    sleep 2  # let start-up work settle before measuring idle
    cpu+=($(bench_cpu_percent "$pid" "$IDLE" 3))
    rss+=($(rss_mb "$pid"))
    bench_stop "$tmp"
    echo "run $run: shown ${shown[-1]} ms (CPU ${startcpu[-1]} ms), idle CPU ${cpu[-1]} %, RSS ${rss[-1]} MB"
done
echo "median: start to window shown $(median "${shown[@]}") ms (goal <= 300; CPU $(median "${startcpu[@]}") ms)," \
     "idle CPU $(median "${cpu[@]}") % (goal <= 0.05), RSS $(median "${rss[@]}") MB (goal <= 65)"
