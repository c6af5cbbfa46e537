#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the core libraries instrumented too) and runs each for
# a set time on a copy of its seed corpus. Prints per target the runs, the coverage reached and
# whether it crashed; crash inputs stay in the target's artefact folder.
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-fuzz}"
seconds="${2:-60}"
shift $(( $# > 2 ? 2 : $# )) || true
jobs="${JOBS:-$(nproc)}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRUNE_FUZZ=ON -DKESTRUNE_CORE_ONLY=ON -DKESTRUNE_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in "$here"/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

# The targets write their scratch files under TMPDIR: memory, not the disk, when there is one.
export TMPDIR="${TMPDIR:-$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )}"
status=0
printf '%-20s %12s %8s %8s %s\n' target runs cov ft result
for t in "${targets[@]}"; do
    work="$build/fuzz-run/$t"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -n "$here/fuzz/corpus/$t/"* "$work/corpus/" 2>/dev/null || true
    log="$work/log.txt"
    set +e
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" >"$log" 2>&1
    rc=$?
    set -e
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    cov=$(echo "$last" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$last" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
    result=ok
    if [ $rc -ne 0 ]; then result="CRASH (see $log)"; status=1; fi
    printf '%-20s %12s %8s %8s %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
