#!/usr/bin/env bash
# The one timeline, end to end in the real window on a private Xvfb server. Runs are played with
# keys sent by xdotool in every act (the title picture's wait, steering, a cut-away, the crash
# screen's wait, the landing), with Pause holds and a hidden window on the way, each recorded
# (--record) and captured (--capture); the headless replay of each recording, captured, must
# give identical PNG files and an identical frames.csv. Then a recording watched in the window
# (--replay --capture) gives the same frames once more, the end screen holds the run's last
# picture dimmed with its keys (R watches again, Space jumps again, Esc quits), and the replays
# folder keeps the jumps played, not the ones watched.
#
# Usage: tests/window_replay.sh PLUMMET
# The work folder is kept when a check fails, or always with KEEP_SCREENSHOTS=1.
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 PLUMMET" >&2
    exit 2
fi
binary=$1
# shellcheck source-path=SCRIPTDIR source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
start_window_test replay "$binary" -- Xvfb xdotool import convert compare

# The game is killed at the end, not asked to stop: a test that failed may leave it anywhere.
cleanup() {
    if [[ -n $game_pid ]] && kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null || true
        wait "$game_pid" 2>/dev/null || true
    fi
    game_pid=""
    end_window_test
}
trap cleanup EXIT

# Starting at 00:00:20 (a frozen wall clock gives the run its starting time of day), a space
# read in the first descent frame and no key that steers lands safely (found with headless
# runs): a space sent during the aircraft's flight waits in the queue for that frame.
landing_clock="2024-01-01 00:00:20"
frozen_clock "$landing_clock"

# --- Running the game ---------------------------------------------------------------------

# Starts the game with the given arguments (after an optional list of VAR=value words).
start_game() {
    local -a environment=()
    while [[ $# -gt 0 && $1 == *=* ]]; do
        environment+=("$1")
        shift
    done
    env "${environment[@]}" "$binary" "$@" </dev/null >"$work_dir/stdout" 2>"$work_dir/stderr" &
    game_pid=$!
    window_id=$(find_plummet_window 30) || true
    [[ -n $window_id ]] || fail "no plummet window appeared; stderr: $(cat "$work_dir/stderr")"
}

# A key that ends the program (the last wait of a --once run, Esc on the end screen) leaves
# xdotool's key-up without a window; what the key did is checked afterwards.
send_key() {
    xdotool key --window "$window_id" "$1" 2>/dev/null || true
    echo "  sent $1 (the window showed: $shown)"
}

wait_exit() {
    local seconds=$1
    poll "$seconds" bash -c "! kill -0 $game_pid 2>/dev/null" || fail "plummet did not exit"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=""
    ((status == 0)) || fail "exit status $status, stderr: $(cat "$work_dir/stderr")"
    poll 10 window_gone || fail "a plummet window is left after the exit"
}

# Two screenshots a second apart while a Pause key holds the run show the same picture; a key
# then lets it go on.
check_hold() {
    send_key Pause
    sleep 0.3
    take_shot held-1 || fail "no screenshot"
    local first=$picture
    sleep 1
    take_shot held-2 || fail "no screenshot"
    local differing
    differing=$(compare -metric AE "$first" "$picture" null: 2>&1 || true)
    [[ $differing == 0 ]] || fail "the picture changed while the Pause key held the run ($differing pixels)"
    echo "  the Pause key held the run: the same picture a second apart"
    send_key x # ends the hold; not given to the game
}

# Hides the window (unmaps it) for 3 s during the crash screen's wait of 2 s, then sends x as it
# shows again. The clock stands still while the window is hidden, as for a minimised one, so the
# wait is still on and x ends it: the recording's last key is that x, in the crash act. Were the
# wait to go on, it would have ended unseen and the program with it, before the x.
hide_in_crash() {
    xdotool windowunmap "$window_id"
    sleep 3
    xdotool windowmap "$window_id"
    send_key x
}

check_hidden_hold() {
    local name=$1
    local last_act
    last_act=$(key_acts "$work_dir/$name.txt" "$work_dir/$name/frames.csv" | tail -n 1)
    [[ $(grep '^key ' "$work_dir/$name.txt" | tail -n 1) == *" x" && $last_act == crash ]] ||
        fail "$name: the crash screen's wait went on while the window was hidden (the last key: $(tail -n 1 "$work_dir/$name.txt"), in the $last_act act)"
    echo "  $name: the window hidden for 3 s in the crash screen's wait of 2 s held it: the x sent as it showed again ended the wait"
}

# --- The property -------------------------------------------------------------------------

# The act of each recorded key: that of the wait it came in, the last to begin before the key
# (in the whole microseconds that frames.csv gives; a key that ends a wait, or comes at its end,
# is that wait's, and one at a wait's very first nanosecond counts as the wait before's).
key_acts() {
    local recording=$1 frames=$2
    awk -F, 'function us(text,   parts, decimals) {
                 split(text, parts, ".")
                 decimals = substr(parts[2] "000000", 1, 6)
                 return parts[1] * 1000 + int(substr(decimals, 1, 3))
             }
             NR == FNR { if (FNR > 1) { n++; start[n] = us($2); act[n] = $3 } next }
             /^key,/ { t = us($2); a = act[1]; for (i = 1; i <= n && start[i] < t; ++i) a = act[i]; print a }' \
        "$frames" <(tr ' ' ',' <"$recording")
}

covered=""
# Replays the recording headless with a capture and compares it with the window's capture.
check_replay() {
    local name=$1
    local recording=$work_dir/$name.txt window_capture=$work_dir/$name replay_capture=$work_dir/$name-replay
    [[ -s $recording ]] || fail "$name: no recording"
    grep -q '^start [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9]$' "$recording" ||
        fail "$name: the recording has no start line"
    ! grep -q ' pause$' "$recording" || fail "$name: the Pause key was given to the game"
    "$binary" --headless --script "$recording" --capture "$replay_capture" ||
        fail "$name: the recording does not replay"
    local frames pngs
    frames=$(($(wc -l <"$window_capture/frames.csv") - 1))
    pngs=$(find "$window_capture" -name '*.png' | wc -l)
    ((frames == pngs && frames > 66)) || fail "$name: the window's capture has $frames rows and $pngs PNGs"
    if ! diff -r "$window_capture" "$replay_capture" >"$work_dir/$name.diff"; then
        fail "$name: the headless replay differs from the window's run: $(head -n 5 "$work_dir/$name.diff")"
    fi
    local keys acts
    keys=$(grep -c '^key ' "$recording" || true)
    acts=$(key_acts "$recording" "$window_capture/frames.csv" | sort | uniq -c | awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }')
    covered+=" $(key_acts "$recording" "$window_capture/frames.csv" | sort -u | tr '\n' ' ')"
    echo "  $name: $frames frames and frames.csv identical in the window and in the headless" \
        "replay; $keys keys recorded (by act: $acts); ends $(tail -n 2 "$window_capture/frames.csv" | head -n 1 | cut -d, -f3)"
}

# A run with keys in the title picture's wait, the descent (canopy, steering, a hold, the
# cut-away) and the crash screen's wait, which a hidden window holds. Returns 1 when the run
# ended before the keys were sent.
play_crash() {
    local name=$1
    start_game --once --record "$work_dir/$name.txt" --capture "$work_dir/$name"
    reach picture 30 || return 1
    send_key space # cuts the title picture's wait short
    reach descent 30 || return 1
    send_key space
    sleep 0.4
    send_key Right
    sleep 0.3
    send_key Left
    reach descent 5 || return 1
    check_hold
    sleep 0.3
    send_key c
    reach crash 60 || return 1
    hide_in_crash # the x ends the crash screen's wait
    wait_exit 30
}

# The landing: the space during the aircraft's flight, keys that steer nothing through the
# descent, a hold, and keys during the landing act.
play_landing() {
    local name=$1
    start_game "${frozen_env[@]}" --once --record "$work_dir/$name.txt" --capture "$work_dir/$name"
    reach aircraft 30 || return 1
    send_key space
    reach descent 30 || return 1
    sleep 1
    send_key shift
    sleep 0.5
    send_key x
    reach descent 10 || return 1
    check_hold
    reach landing 120 || return 1
    send_key x
    sleep 0.4
    send_key space
    sleep 0.3
    send_key Right
    wait_exit 30
}

start_xvfb

for what in crash landing; do
    for attempt in 1 2 3; do
        name=$what-$attempt
        echo "--- a $what run, attempt $attempt"
        result=0
        "play_$what" "$name" || result=$?
        if ((result != 0)); then
            echo "  the run went past its act before the keys were sent (last seen: $shown)"
            wait_exit 120
        fi
        check_replay "$name"
        if ((result == 0)); then
            [[ $what == crash ]] && check_hidden_hold "$name"
            break
        fi
        ((attempt < 3)) || fail "no $what run took its keys in time"
    done
    eval "${what}_run=$name"
done
for act in title descent crash landing; do
    [[ " $covered " == *" $act "* ]] || fail "no key was recorded in the $act act (acts seen:$covered)"
done
echo "keys were recorded in every act:$covered"

# --- Watching in the window, and the end screen -------------------------------------------

end_seen() {
    classify end && [[ $shown == end ]] || return 1
    # The crash's red, dimmed, and the text in white.
    (($(percent "$(count_color '#550000')") >= 50))
}

# shellcheck disable=SC2154
recording=$work_dir/$crash_run.txt
find "$XDG_DATA_HOME/plummet/replays" -name '*.txt' | sort >"$work_dir/kept-before"
echo "--- watching $crash_run in the window"
start_game --replay "$recording" --capture "$work_dir/watched"
poll 120 end_seen || fail "no end screen after the replay (last seen: $shown)"
echo "  the end screen: the crash dimmed to #550000 over $(percent "$(count_color '#550000')")%," \
    "$(count_color '#FFFFFF') white text pixels"
diff -r "$work_dir/$crash_run" "$work_dir/watched" >"$work_dir/watched.diff" ||
    fail "the replay in the window shows other frames: $(head -n 5 "$work_dir/watched.diff")"
echo "  the replay in the window showed the recorded run's frames, identical"
await_choice || fail "the end screen took no choice (its title: $(window_title))"
send_key r
reach aircraft 30 || fail "R did not watch the jump again (last seen: $shown)"
poll 120 end_seen || fail "no end screen after watching again (last seen: $shown)"
await_choice || fail "the end screen after watching again took no choice (its title: $(window_title))"
send_key space
reach picture 30 || fail "Space did not start a new jump (last seen: $shown)"
echo "  Space: a new jump"
reach end 120 || fail "the new jump did not end on the end screen (last seen: $shown)"
await_choice || fail "the new jump's end screen took no choice (its title: $(window_title))"
send_key Escape
wait_exit 10
echo "  Esc: the program ended with status 0, no window left"

find "$XDG_DATA_HOME/plummet/replays" -name '*.txt' | sort >"$work_dir/kept-after"
new=$(comm -13 "$work_dir/kept-before" "$work_dir/kept-after")
if [[ -z $new ]] || (($(wc -l <<<"$new") != 1)); then
    fail "the replays folder gained $(grep -c . <<<"$new") recordings, not the one jump played: $new"
fi
[[ $new == *_crashed.txt || $new == *_landed.txt ]] || fail "the jump's recording is named $new"
"$binary" --headless --script "$new" >/dev/null || fail "the kept recording $new does not replay"
echo "  the replays folder kept the jump played ($(basename "$new")), not the two watched"
echo "PASS"
