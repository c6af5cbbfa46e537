#!/bin/bash
# CPU cost of the program with four emulated devices (keyboard, mouse, mouse pad, headset) under a
# virtual X server, the keyboard's page shown and its preview animating: share of one core over
# the measured seconds, resident memory, and whether the preview moves (two screenshots a second
# apart differ). Median of 3.
# Usage: bench/preview_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
SECONDS_MEASURED=${2:-30}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$BUILD" "$SECONDS_MEASURED"
fi
TICKS=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

cpu=() rss=()
for run in 1 2 3; do
    tmp=$(mktemp -d)
    chmod 700 "$tmp"
    log="$tmp/err.log"
    XDG_RUNTIME_DIR="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state" \
        KESTRUNE_REPORT_SHOWN=1 "$BUILD/kestrune" --simulate keyboard,mouse,mousepad,headset 2>"$log" &
    pid=$!
    until grep -q "window shown" "$log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { echo "kestrune ended early:"; cat "$log"; exit 1; }
        sleep 0.01
    done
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
    t0=$(cpu_ticks "$pid")
    sleep "$SECONDS_MEASURED"
    t1=$(cpu_ticks "$pid")
    cpu+=($(awk -v d=$((t1 - t0)) -v hz="$TICKS" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f", d / hz / s * 100 }'))
    rss+=($(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status"))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$tmp"
    echo "run $run: CPU ${cpu[-1]} % of one core, RSS ${rss[-1]} MB, preview moving: $moving"
done
echo "median: four devices, keyboard preview animating: CPU $(median "${cpu[@]}") % of one core (goal <= 2)," \
     "RSS $(median "${rss[@]}") MB"
