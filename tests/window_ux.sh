#!/usr/bin/env bash
# What the window tells and takes, end to end in the real window on a private Xvfb server: the
# title during a jump, paused and in a replay (named by the kept jump's start and outcome);
# Esc ending a replay at the end screen; --replays listing the kept jumps newest first with
# their lengths; --replay last, --replay N and a replay file alone; a file dropped on the window
# by XDND (tests/drop_file.cpp), during a jump and on the end screen, and one that cannot be
# watched; --help naming the replays folder; and the window's least size in its size hints.
#
# Usage: tests/window_ux.sh PLUMMET DROP_FILE
# The work folder is kept when a check fails, or always with KEEP_SCREENSHOTS=1.
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 PLUMMET DROP_FILE" >&2
    exit 2
fi
binary=$1 drop_file=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
start_window_test ux "$binary" "$drop_file" -- Xvfb xdotool xprop import convert

# The title's UTF-8 bytes, whatever the locale (bash writes \u escapes in UTF-8 only in a UTF-8
# locale, and a fresh machine may have none).
dash=$'\xe2\x80\x94' dot=$'\xc2\xb7'
replays=$XDG_DATA_HOME/plummet/replays
mkdir -p "$replays"
landing=$source_dir/docs/pictures/demo.txt
# Two kept jumps: a landing (the README's) and a crash (no key: the ground comes too fast).
cp "$landing" "$replays/2026-12-25_14-03-10_landed.txt"
printf 'start 10:00:00.00\n' >"$replays/2026-12-24_10-00-00_crashed.txt"
printf 'not a recording\n' >"$replays/notes.txt"

# The length a listing gives a jump: its run's last frame in a headless capture, in m:ss.
length_of() {
    local frames=$work_dir/length-$RANDOM
    "$binary" --headless --script "$1" --capture "$frames" >/dev/null
    awk -F, 'NR > 1 { ms = $2 } END { s = int(ms / 1000 + 0.5); printf "%d:%02d\n", s / 60, s % 60 }' \
        "$frames/frames.csv"
}

start_game() {
    "$binary" "$@" </dev/null >"$work_dir/stdout" 2>"$work_dir/stderr" &
    game_pid=$!
    window_id=$(find_plummet_window 30) || true
    [[ -n $window_id ]] || fail "no plummet window appeared; stderr: $(cat "$work_dir/stderr")"
}

title_is() { [[ $(window_title) == "$1" ]]; }

# Waits for the title; fails with the one the window has.
expect_title() {
    local wanted=$1 why=$2
    poll 10 title_is "$wanted" || fail "$why: the title is '$(window_title)', not '$wanted'"
    echo "ok: $why: '$wanted'"
}

# Waits for the title to match the extended regular expression (a replay's moves on).
expect_title_like() {
    local pattern=$1 why=$2
    title_like() { [[ $(window_title) =~ ^$pattern$ ]]; }
    poll 10 title_like || fail "$why: the title is '$(window_title)', not like '$pattern'"
    echo "ok: $why: '$(window_title)'"
}

# Waits for the window to show the act.
expect_shown() {
    local act=$1 why=$2
    shown_is() {
        classify "$act"
        [[ $shown == "$act" ]]
    }
    poll 15 shown_is || fail "$why: the window shows '$shown', not $act"
    echo "ok: $why: $act shown"
}

send_key() { xdotool key --window "$window_id" "$1" 2>/dev/null || true; }

wait_exit() {
    poll 15 bash -c "! kill -0 $game_pid 2>/dev/null" || fail "plummet did not exit"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=""
    ((status == 0)) || fail "exit status $status, stderr: $(cat "$work_dir/stderr")"
}

start_xvfb

echo "--- plummet --help names the replays folder"
"$binary" --help >"$work_dir/help.txt"
grep -qxF "  $replays" "$work_dir/help.txt" || fail "--help does not name $replays: $(cat "$work_dir/help.txt")"
[[ ! -e $XDG_DATA_HOME/elsewhere ]] || fail "unexpected"
echo "ok: --help names $replays"

echo "--- plummet --replays"
"$binary" --replays >"$work_dir/list.txt" || fail "--replays failed: $(cat "$work_dir/list.txt")"
cat "$work_dir/list.txt"
landed_length=$(length_of "$replays/2026-12-25_14-03-10_landed.txt")
crashed_length=$(length_of "$replays/2026-12-24_10-00-00_crashed.txt")
row() { printf '%3s  %-19s  %-10s  %6s  %s\n' "$@"; }
expected=$(row 1 "2026-12-25 14:03:10" landed "$landed_length" 2026-12-25_14-03-10_landed.txt
    row 2 "2026-12-24 10:00:00" crashed "$crashed_length" 2026-12-24_10-00-00_crashed.txt)
[[ $(grep -E '^ +[0-9]+  ' "$work_dir/list.txt") == "$expected" ]] ||
    fail "--replays lists, instead of:"$'\n'"$expected"
grep -q "^Kept jumps in $replays, newest first:" "$work_dir/list.txt" || fail "--replays does not name the folder"
echo "ok: the kept jumps newest first, with lengths $landed_length and $crashed_length"

echo "--- plummet --replay last: the title names it; Pause; Esc ends it at the end screen, from a pause too"
start_game --replay last
# Where the replay stands, its pace, and "paused" while it is.
at() { echo "plummet $dash replay of 2026-12-25 14:03, landed $dot $1 s / 27\.9 s $dot $2$3 $dot Esc: stop"; }
replay_title=$(at '[0-9]+\.[0-9]' ×1 '')
paused_title=$(at '[0-9]+\.[0-9]' ×1 " $dot paused")
expect_title_like "$replay_title" "the newest kept jump"
grep -q 'program specified minimum size: 640 by 480' <<<"$(xprop -id "$window_id" WM_NORMAL_HINTS)" ||
    fail "the window's least size is not 640 x 480: $(xprop -id "$window_id" WM_NORMAL_HINTS)"
echo "ok: the window's size hints hold it at 640 x 480 at least"
expect_shown descent "the replay plays"
send_key Pause
expect_title_like "$paused_title" "Pause in a replay"
send_key x
expect_title_like "$replay_title" "the hold let go"
# The replay keys: the first frame, paused; frames forward; faster; the pause let go.
send_key Home
expect_title_like "$(at 0\.0 ×1 " $dot paused")" "Home: the first frame, paused"
for _ in 1 2 3; do send_key period; done
expect_title_like "$(at 1\.0 ×1 " $dot paused")" "three frames forward: the aircraft's third step"
send_key bracketright
send_key bracketright
expect_title_like "$(at 1\.0 ×4 " $dot paused")" "twice faster"
send_key space
expect_title_like "$(at '[0-9]+\.[0-9]' ×4 '')" "Space plays"
expect_shown descent "the replay plays on, four times as fast"
send_key Pause
expect_title_like "$(at '[0-9]+\.[0-9]' ×4 " $dot paused")" "Pause again"
send_key Escape
expect_shown end "Esc in the replay's hold"
expect_title "plummet" "the end screen, past its grace for keys"
kill -0 "$game_pid" 2>/dev/null || fail "Esc in the replay ended the program"
send_key Escape
wait_exit
echo "ok: Esc at the end screen quits"

echo "--- plummet --replay 2 and a replay file alone"
crash_title="plummet $dash replay of 2026-12-24 10:00, crashed $dot [0-9]+\.[0-9] s / [0-9]+\.[0-9] s $dot ×1 $dot Esc: stop"
for how in "--replay 2" "$replays/2026-12-24_10-00-00_crashed.txt"; do
    # shellcheck disable=SC2086
    start_game $how
    expect_title_like "$crash_title" "plummet $how"
    send_key Escape
    expect_shown end "Esc in the replay of plummet $how"
    await_choice || fail "plummet $how: the end screen took no choice (its title: $(window_title))"
    send_key Escape
    wait_exit
done

echo "--- a jump: its title, paused, and a file dropped on the window"
start_game
jump_title="plummet $dash Space: canopy $dot ← →: steer $dot c: cut away"
expect_title "$jump_title" "a jump"
expect_shown descent "the jump goes on"
send_key Pause
expect_title "plummet $dash paused" "Pause in a jump"
send_key x
expect_title "$jump_title" "the hold let go"
"$drop_file" "$window_id" "$landing" || fail "the window did not take the drop"
expect_title_like "plummet $dash replay of demo\.txt $dot [0-9]+\.[0-9] s / 27\.9 s $dot ×1 $dot Esc: stop" "the file dropped during the jump"
expect_shown descent "the dropped file's replay plays"
quit_kept=$(find "$replays" -name '*_quit.txt' | wc -l)
((quit_kept == 1)) || fail "the jump left for the drop is not kept as quit ($(ls "$replays"))"
echo "ok: the jump left for the dropped file is kept, named quit"
send_key Escape
expect_shown end "Esc in the dropped file's replay"

echo "--- files dropped on the end screen"
printf 'key nonsense\n' >"$work_dir/bad.txt"
"$drop_file" "$window_id" "$work_dir/bad.txt" || fail "the window did not take the second drop"
poll 10 grep -q "bad.txt:1:" "$work_dir/stderr" || fail "no message for the file that does not read: $(cat "$work_dir/stderr")"
expect_shown end "a file that cannot be watched"
expect_title "plummet" "still the end screen"
cp "$landing" "$work_dir/2026-01-02_03-04-05_crashed.txt"
"$drop_file" "$window_id" "$work_dir/2026-01-02_03-04-05_crashed.txt" || fail "the third drop"
expect_title_like "plummet $dash replay of 2026-01-02 03:04, crashed $dot [0-9]+\.[0-9] s / 27\.9 s $dot ×1 $dot Esc: stop" "a file dropped on the end screen"
send_key Escape
expect_shown end "Esc in the replay of the file dropped on the end screen"
await_choice || fail "the dropped file's end screen took no choice (its title: $(window_title))"
send_key Escape
wait_exit

echo "PASS: titles, Esc in a replay, --replays, --replay last and N, a file alone, dropped files, the least size"
