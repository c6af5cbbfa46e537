# Shared by the program benchmarks (bench/startup.sh, bench/preview_cpu.sh); sourced, not run.

# Re-runs the calling script under a virtual X server when there is no display.
bench_need_display() {
    if [ -z "${DISPLAY:-}" ]; then
        exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@"
    fi
}

TICKS=$(getconf CLK_TCK)
# CPU ticks (user + system, all threads) of a process so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# One line per thread of a process: id, name, CPU nanoseconds so far, context switches so far.
bench_thread_times() {
    local t
    for t in /proc/"$1"/task/*; do
        echo "${t##*/} $(tr ' ' _ <"$t/comm") $(cut -d' ' -f1 "$t/schedstat")" \
            "$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$t/status")"
    done 2>/dev/null
}
# The middle one of three values.
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
# Resident memory of a process in MB.
rss_mb() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }

# Starts the program with a fresh private user folder ($1) and further arguments; its standard
# error goes to $1/err.log. Sets BENCH_PID.
bench_start() {
    local tmp=$1
    shift
    XDG_RUNTIME_DIR="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state" \
        KESTRUNE_REPORT_SHOWN=1 "$BUILD/kestrune" "$@" 2>"$tmp/err.log" &
    BENCH_PID=$!
}

# Waits until the program has painted its window (polling every $2 seconds); fails if it ended.
bench_wait_shown() {
    local tmp=$1 poll=$2
    until grep -q "window shown" "$tmp/err.log" 2>/dev/null; do
        kill -0 "$BENCH_PID" 2>/dev/null || { echo "kestrune ended early:"; cat "$tmp/err.log"; return 1; }
        sleep "$poll"
    done
}

# Share of one core (percent, with $3 decimals) the process uses over the next $2 seconds.
bench_cpu_percent() {
    local pid=$1 seconds=$2 decimals=$3 t0 t1
    t0=$(cpu_ticks "$pid")
    sleep "$seconds"
    t1=$(cpu_ticks "$pid")
    awk -v d=$((t1 - t0)) -v hz="$TICKS" -v s="$seconds" -v n="$decimals" 'BEGIN { printf "%.*f", n, d / hz / s * 100 }'
}

# Ends the program started by bench_start and removes its user folder.
bench_stop() {
    kill "$BENCH_PID"
    wait "$BENCH_PID" 2>/dev/null || true
    rm -rf "$1"
}
