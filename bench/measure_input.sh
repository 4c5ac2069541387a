#!/usr/bin/env bash
# Measures the script reader on the largest inputs it can be given: the peak memory (maximum
# resident set) and the wall time of `plummet --headless --script INPUT`, which refuses every one
# of them with one message and status 2. A file is refused by its size before it is read; a pipe
# or a device is read only until it is known to be bad. Then the listing of the replays folder
# (--replays) at 100, 1,000 and 10,000 kept jumps. Prints one line per input.
# Usage: bench/measure_input.sh [PLUMMET]   (default: a Release build in build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ge 1 ]]; then
    plummet=$1
else
    scripts/install-packages.sh build game
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPLUMMET_TESTS=OFF >/dev/null
    cmake --build build/release --parallel 6 --target plummet >/dev/null
    plummet=build/release/plummet
fi
[[ -x /usr/bin/time ]] || scripts/install-packages.sh bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs: a 100 MB line, a 200 MB script of valid lines (both as files and through a
# pipe), and a long recording: a key-down every 27 microseconds of a whole run, which reads.
head -c 100000000 /dev/zero | tr '\0' x >"$work/line-100MB.txt"
awk 'BEGIN { printf "start 12:00:00.00\n"; for (i = 0; i < 10000000; ++i) printf "key %d.25 right\n", i }' \
    >"$work/script-200MB.txt"
printf 'start 12:00:00.00\nrepeat 0 26999.945 0.027 shift+ctrl+alt+scrolllock\nkey 16000 space\n' \
    >"$work/flood.txt"
"$plummet" --headless --script "$work/flood.txt" --record "$work/flood.rec" >/dev/null

# measure NAME COMMAND...: one line with the status, the peak memory, the time and the message.
measure() {
    local name=$1
    shift
    local status=0
    /usr/bin/time -f '%M %e' -o "$work/time" "$@" >/dev/null 2>"$work/err" || status=$?
    # time puts "Command exited with non-zero status N" before its figures.
    read -r kib seconds < <(tail -n 1 "$work/time")
    local message
    message=$({ head -c 300 "$work/err" | head -n 1 | sed "s|$work/||"; } || true)
    printf '%-30s status %d  peak %6.1f MiB  %6.2f s  %s\n' "$name" "$status" \
        "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$seconds" "$message"
}

printf '%s: %s bytes, %s\n' "line-100MB.txt" "$(stat -c %s "$work/line-100MB.txt")" "one line"
printf '%s: %s bytes, %s lines\n' "script-200MB.txt" "$(stat -c %s "$work/script-200MB.txt")" \
    "$(wc -l <"$work/script-200MB.txt")"
printf '%s: %s bytes, %s key-downs (recorded)\n' "flood.rec" "$(stat -c %s "$work/flood.rec")" \
    "$(grep -c '^key' "$work/flood.rec")"
measure "a short run (for comparison)" "$plummet" --headless --script docs/pictures/demo.txt
measure "/dev/zero" "$plummet" --headless --script /dev/zero
measure "/dev/urandom" "$plummet" --headless --script /dev/urandom
measure "a 100 MB line, file" "$plummet" --headless --script "$work/line-100MB.txt"
measure "a 100 MB line, pipe" sh -c "cat '$work/line-100MB.txt' | '$plummet' --headless --script /dev/stdin"
measure "a 200 MB script, file" "$plummet" --headless --script "$work/script-200MB.txt"
measure "a 200 MB script, pipe" sh -c "cat '$work/script-200MB.txt' | '$plummet' --headless --script /dev/stdin"
measure "the long recording, read" "$plummet" --headless --script "$work/flood.rec"

# The replays listing (--replays) of a folder of 100, 1,000 and 10,000 kept jumps, each a
# recording of the demo with its last line (the lengths are read from it).
"$plummet" --headless --script docs/pictures/demo.txt --record "$work/kept.txt" >/dev/null
for count in 100 1000 10000; do
    replays=$work/data-$count/plummet/replays
    mkdir -p "$replays"
    for ((i = 0; i < count; ++i)); do
        cp "$work/kept.txt" "$replays/$(printf '2026-01-01_%02d-%02d-%02d' $((i / 3600)) $((i / 60 % 60)) $((i % 60)))_landed.txt"
    done
    measure "--replays, $count kept" env XDG_DATA_HOME="$work/data-$count" "$plummet" --replays
done
