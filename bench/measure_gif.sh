#!/usr/bin/env bash
# Measures the GIF export on the README's safe jump (docs/pictures/demo.txt): the file's size,
# and the CPU time (user + system) of the headless run with --gif against the same run without,
# medians of several runs. Prints the figures beside their targets; exits 1 when one is missed.
# Usage: bench/measure_gif.sh [RUNS]   (default 9)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
[[ $runs =~ ^[1-9][0-9]*$ ]] || {
    echo "usage: $0 [RUNS]" >&2
    exit 2
}
scripts/install-packages.sh build game
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPLUMMET_TESTS=OFF >/dev/null
cmake --build build/release --parallel --target plummet >/dev/null
plummet=build/release/plummet
script=docs/pictures/demo.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The CPU seconds, user + system, of one run of the command.
cpu_seconds() {
    local TIMEFORMAT='%3U %3S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for ((i = 0; i < runs; ++i)); do
    cpu_seconds "$plummet" --headless --script "$script" >>"$work/without"
    cpu_seconds "$plummet" --headless --script "$script" --gif "$work/jump.gif" >>"$work/with"
done
without=$(median <"$work/without")
with=$(median <"$work/with")
bytes=$(stat -c %s "$work/jump.gif")
frames=$(identify -format '.' "$work/jump.gif" 2>/dev/null | wc -c || echo '?')

# within or OVER, for a figure and its target
status=0
verdict() {
    if awk -v v="$1" -v max="$2" 'BEGIN { exit !(v <= max) }'; then echo within; else echo OVER; fi
}
size_verdict=$(verdict "$bytes" 1000000)
cpu_verdict=$(verdict "$with" 2)
[[ $size_verdict == within && $cpu_verdict == within ]] || status=1
writing=$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.3f", a - b }')
printf 'GIF of %s: %d bytes (%.1f KiB), %s images; target <= 1 MB: %s\n' "$script" "$bytes" \
    "$(awk -v b="$bytes" 'BEGIN { print b / 1024 }')" "$frames" "$size_verdict"
printf 'CPU, median of %d runs: %.3f s with --gif, %.3f s without: %s s writing the GIF\n' \
    "$runs" "$with" "$without" "$writing"
printf 'target: the whole run with --gif <= 2 s of CPU: %s\n' "$cpu_verdict"
printf 'runs with --gif: %s\n' "$(sort -g "$work/with" | tr '\n' ' ')"
exit $status
