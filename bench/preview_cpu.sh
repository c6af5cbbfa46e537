#!/bin/bash
# CPU cost of the program with four emulated devices (keyboard, mouse, mouse pad, headset) under a
# virtual X server, the keyboard's page shown and its preview animating: share of one core over
# the measured seconds, resident memory, and whether the preview moves (two screenshots a second
# apart differ). Median of 3.
# Usage: bench/preview_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
SECONDS_MEASURED=${2:-30}
. "$(dirname "$0")/benchlib.sh"
bench_need_display "$0" "$BUILD" "$SECONDS_MEASURED"

cpu=() rss=()
for run in 1 2 3; do
    tmp=$(mktemp -d)
    chmod 700 "$tmp"
    bench_start "$tmp" --simulate keyboard,mouse,mousepad,headset
    pid=$BENCH_PID
    bench_wait_shown "$tmp" 0.01 || exit 1
    sleep 4  # the devices are read and the keyboard's page comes up
    moving="no"
    if command -v import >/dev/null && command -v compare >/dev/null; then
        import -window root "$tmp/a.png"
        sleep 1
        import -window root "$tmp/b.png"
        differ=$(compare -metric AE "$tmp/a.png" "$tmp/b.png" null: 2>&1 || true)
        [ "${differ%% *}" != "0" ] && moving="yes ($differ pixels changed)"
    else
        moving="unknown (ImageMagick missing)"
    fi
    threads_before=$(bench_thread_times "$pid")
    cpu+=($(bench_cpu_percent "$pid" "$SECONDS_MEASURED" 2))
    # Where it goes: each thread's share of a core and its wake-ups (context switches) a second.
    join <(sort <<<"$threads_before") <(bench_thread_times "$pid" | sort) |
        awk -v s="$SECONDS_MEASURED" '{ printf "  thread %-16s %6.3f %%  %6.1f wake-ups/s\n", $2, ($6 - $3) / 1e7 / s, ($7 - $4) / s }'
    echo "  load $(cut -d' ' -f1-3 /proc/loadavg)"
    rss+=($(rss_mb "$pid"))
    bench_stop "$tmp"
    echo "run $run: CPU ${cpu[-1]} % of one core, RSS ${rss[-1]} MB, preview moving: $moving"
done
echo "median: four devices, keyboard preview animating: CPU $(median "${cpu[@]}") % of one core (goal <= 1.0)," \
     "RSS $(median "${rss[@]}") MB"
