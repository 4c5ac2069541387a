#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 14 (coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from the committed corpus in
# fuzz/corpus/<target>/. Any crash, sanitizer report, hang or leak fails the run; the input
# that caused it is kept in build/fuzz/artifacts/. New inputs go to build/fuzz/corpus/.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET [PARALLEL_JOBS]]   (defaults: 60 s, all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-$(nproc)}
[[ $seconds =~ ^[0-9]+$ && $jobs =~ ^[0-9]+$ && $jobs -ge 1 ]] || {
    echo "usage: $0 [SECONDS_PER_TARGET [PARALLEL_JOBS]]" >&2
    exit 2
}
scripts/install-packages.sh build game fuzz

cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLUMMET_FUZZ=ON -DPLUMMET_TESTS=OFF -DPLUMMET_WINDOW=OFF >/dev/null
cmake --build build/fuzz --parallel "$(nproc)"

status=0
for target in script_fuzz run_fuzz; do
    work=build/fuzz/corpus/$target
    artifacts=build/fuzz/artifacts
    mkdir -p "$work" "$artifacts"
    log=build/fuzz/$target.log
    echo "--- $target: $seconds s, $jobs jobs (log in $log)"
    # The first folder takes the new inputs; the committed seeds are only read. A run of a whole
    # game takes well under a second, so 10 s counts as a hang.
    result=0
    build/fuzz/fuzz/$target -max_total_time="$seconds" -fork="$jobs" -timeout=10 \
        -ignore_timeouts=0 -ignore_ooms=0 \
        -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
        "$work" "fuzz/corpus/$target" </dev/null >"$log" 2>&1 || result=$?
    grep -a -E '^(#[0-9]+: |INFO: exiting|stat::)' "$log" | tail -n 3 || true
    if ((result != 0)) || grep -a -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
        echo "FAIL: $target (exit $result); the report:"
        grep -a -E -A 30 'ERROR: |runtime error:|run_fuzz: |script_fuzz: ' "$log" | head -n 60 || true
        status=1
    fi
done
((status == 0)) && echo "Fuzzing found nothing."
exit $status
