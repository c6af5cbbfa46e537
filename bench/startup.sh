#!/bin/bash
# Start-up cost of the program with no device (real HID backend) under a virtual X server:
# time from start to the window's first paint (and the CPU time spent until then, which a busy
# machine disturbs less), idle CPU over 30 s, resident memory. Median of 3.
# With four emulated devices and an animating preview: bench/preview_cpu.sh.
# Usage: bench/startup.sh [BUILD_DIR] [IDLE_SECONDS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
IDLE=${2:-30}
. "$(dirname "$0")/benchlib.sh"
bench_need_display "$0" "$BUILD" "$IDLE"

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
