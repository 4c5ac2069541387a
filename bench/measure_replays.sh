#!/usr/bin/env bash
# Times `plummet --replays` over a full replays folder (the 100 jumps the program keeps), made
# by the real program: 100 scripted runs recorded with --record, named as the window names its
# kept jumps by their outcome (the last act of a --capture of the run). Two folders: jumps of
# varied length (opened early or late, some steered; most end on an obstacle), and 100 copies of
# the README's safe jump, the longest kind (27.9 s). Prints the median and range of RUNS
# listings of each (wall and CPU, from /usr/bin/time). Nothing is asserted.
#
# Usage: bench/measure_replays.sh [PLUMMET] [RUNS]     # default: build/release/plummet, 9
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/release/plummet}
runs=${2:-9}
if [[ ! -x $binary ]]; then
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release --parallel 6 --target plummet >/dev/null
    binary=build/release/plummet
fi
binary=$(realpath "$binary")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The outcome word of a run: its last act before the program's end.
outcome_of() {
    rm -rf "$work/capture"
    "$binary" --headless --script "$1" --record "$2" --capture "$work/capture" >/dev/null
    case $(tail -n 2 "$work/capture/frames.csv" | head -n 1 | cut -d, -f3) in
        landing) echo landed ;;
        *) echo crashed ;;
    esac
}

varied=$work/varied/plummet/replays
longest=$work/longest/plummet/replays
mkdir -p "$varied" "$longest"
landed=0
for i in $(seq 0 99); do
    # Each its own time of day (the game's rolls), canopy time and steering.
    space_ms=$((12000 + (i * 37 % 90) * 100))
    {
        printf 'start %02d:%02d:%02d.00\n' $((8 + i % 12)) $((i * 7 % 60)) $((i * 13 % 60))
        printf 'key %d space\n' "$space_ms"
        if ((i % 3 == 0)); then
            printf 'key %d left\nkey %d right\n' $((space_ms + 2000)) $((space_ms + 4000))
        fi
    } >"$work/script.txt"
    name=$(printf '2026-12-%02d_%02d-%02d-00' $((10 + i / 10)) $((8 + i % 10)) $((i % 60)))
    outcome=$(outcome_of "$work/script.txt" "$work/recording.txt")
    [[ $outcome == landed ]] && landed=$((landed + 1))
    mv "$work/recording.txt" "$varied/${name}_$outcome.txt"
    "$binary" --headless --script docs/pictures/demo.txt --record "$longest/${name}_landed.txt" \
        >/dev/null
done

# The median and range of RUNS listings of the folder below XDG_DATA_HOME.
measure() {
    local times=()
    for _ in $(seq "$runs"); do
        times+=("$(XDG_DATA_HOME=$1 /usr/bin/time -f '%e %U %S' "$binary" --replays 2>&1 >/dev/null)")
    done
    printf '%s\n' "${times[@]}" | awk '{ print $1, $2 + $3 }' | sort -n | awk -v n="$runs" '
        { wall[NR] = $1; cpu[NR] = $2 }
        END { printf "wall %.2f s (%.2f to %.2f), CPU of the median run %.2f s\n",
                     wall[int((n + 1) / 2)], wall[1], wall[n], cpu[int((n + 1) / 2)] }'
}

echo "plummet --replays, $runs listings each ($binary):"
echo "  100 jumps of varied length ($landed landed): $(measure "$work/varied")"
echo "  100 copies of the README's safe jump:      $(measure "$work/longest")"
