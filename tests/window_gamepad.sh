#!/usr/bin/env bash
# Plays the real plummet program in its SDL window on a private Xvfb server with one of SDL's
# virtual gamepads (PLUMMET_VIRTUAL_GAMEPAD): plugs it in during the descent, opens the canopy
# with the south button, steers with the left stick held (it repeats, and stops when let go) and
# with the d-pad, unplugs it and plugs it in again, cuts the canopy away with the east button,
# and checks the crash screen and a clean exit. Pictures are read back with ImageMagick. The
# time of day is frozen with libfaketime (package faketime): the obstacles' rolls are seeded from
# the clock, so their paths are the same in every run, and at 08:28:00 this test's moves keep
# clear of them. A run that an obstacle cuts short all the same is played again.
#
# Usage: tests/window_gamepad.sh <path-to-plummet>
# The screenshots are kept when a check fails, or always with KEEP_SCREENSHOTS=1.
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 <path-to-plummet>" >&2
    exit 2
fi
binary=$1
# shellcheck source-path=SCRIPTDIR source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
start_window_test gamepad "$binary" -- Xvfb xdotool import convert
pad=$work_dir/gamepad # the virtual gamepad's commands, appended line by line

start_xvfb

# --- Helpers -----------------------------------------------------------------------------------

kStepPx=20 # the jumper's steering step

frozen_clock "2024-01-01 08:28:00"

gamepad() {
    echo "gamepad: $*"
    echo "$*" >>"$pad"
}

crashed_early=0
step=""
# An obstacle can end a run in red at any moment, and the program ends 2 s later: a screen that
# turned red, or a program that has ended, starts the checks again.
run_ended() {
    kill -0 "$game_pid" 2>/dev/null && return 1
    crashed_early=1
    echo "  the run ended early, while checking $step (an obstacle hit the jumper)"
}
check_not_crashed() {
    if crash_shown; then
        crashed_early=1
        echo "  the screen turned red early, while checking $step (an obstacle hit the jumper)"
    fi
}

# The jumper's body and arms are 21 pixels wide; a narrower green box means a cloud, drawn
# after the jumper, hides part of it.
jumper_left=0
jumper_in_full_view() {
    run_ended && return 0
    take_shot jumper || return 1
    check_not_crashed
    ((crashed_early)) && return 0
    local box left right
    box=$(color_box '#00AA00' 0 160 640 40)
    [[ -n $box ]] || return 1
    read -r left _ right _ <<<"$box"
    ((right - left == 20)) || return 1
    jumper_left=$left
}

# The jumper's left edge once in full view, into the named variable; 1 when the run crashed.
read_jumper() {
    poll 10 jumper_in_full_view || fail "the jumper's body is never in full view ($step)"
    ((crashed_early)) && return 1
    printf -v "$1" '%d' "$jumper_left"
}

canopy_cyan=0
canopy_seen() {
    run_ended && return 0
    take_shot canopy || return 1
    canopy_cyan=$(count_color '#55FFFF' 0 140 640 40)
    check_not_crashed
    ((crashed_early || canopy_cyan >= 20))
}

canopy_gone() {
    run_ended && return 0
    take_shot cut || return 1
    check_not_crashed
    ((crashed_early)) && return 0
    canopy_cyan=$(count_color '#55FFFF' 0 140 640 40)
    ((canopy_cyan == 0))
}

descent_seen() {
    take_shot descent || return 1
    (($(percent "$(count_color '#0000FF')") >= 60 && $(count_color '#AAAAAA' 0 0 112 14) >= 20))
}

crash_seen() {
    take_shot crash || return 1
    (($(percent "$(count_color '#AA0000')") >= 90))
}

check_exit() {
    poll 30 bash -c "! kill -0 $game_pid 2>/dev/null" || fail "plummet did not exit"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=""
    echo "plummet exited with status $status"
    ((status == 0)) || fail "exit status $status, stderr: $(cat "$work_dir/stderr")"
    [[ ! -s $work_dir/stderr ]] || fail "plummet wrote to stderr: $(cat "$work_dir/stderr")"
}

# Holds a gamepad control for 1.3 s (press, then release, given as gamepad commands); the
# jumper must move in the direction by more than one step (the repeats), by no more than the
# repeat rule allows, and stand still once let go. Returns 1 when the run crashed.
hold_and_check() {
    local name=$1 direction=$2 press=$3 release=$4
    local from settled later
    step=$name
    read_jumper from || return 1
    local started=$EPOCHREALTIME
    gamepad "$press"
    sleep 1.3
    gamepad "$release"
    local held_ms
    held_ms=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')
    sleep 0.3
    read_jumper settled || return 1
    sleep 0.6
    read_jumper later || return 1
    local steps=$(((settled - from) * direction / kStepPx))
    # One step for the press, then one a 100 ms from 500 ms on; one more may have been queued.
    local most=$((1 + (held_ms - 500) / 100 + 2))
    echo "$name held $held_ms ms: the jumper moved $steps steps (from x $from to $settled)"
    ((steps >= 3)) || fail "$name: $steps steps in $held_ms ms, the held direction did not repeat"
    ((steps <= most)) || fail "$name: $steps steps in $held_ms ms, more than $most"
    ((later == settled)) || fail "$name: the jumper moved on after the release ($settled, then $later)"
}

# One run; returns 1 when an obstacle ended it before the gamepad was checked.
play_once() {
    crashed_early=0
    step="the descent"
    : >"$pad"
    env "${frozen_env[@]}" PLUMMET_VIRTUAL_GAMEPAD="$pad" "$binary" --once >"$work_dir/stdout" \
        2>"$work_dir/stderr" &
    game_pid=$!
    window_id=$(find_plummet_window 30) || true
    [[ -n $window_id ]] || fail "no plummet window appeared; stderr: $(cat "$work_dir/stderr")"
    # The player's window has the focus, which SDL asks before it passes gamepad input on.
    xdotool windowfocus --sync "$window_id"
    poll 60 descent_seen || fail "no descent"
    local start stepped
    step="the jumper"
    read_jumper start || return 1
    echo "jumper's body at x $start"

    step="the gamepad plugged in"
    gamepad attach
    sleep 0.3
    gamepad press a
    sleep 0.1
    gamepad release a
    poll 10 canopy_seen || fail "no canopy after the south button: $canopy_cyan light cyan pixels"
    ((crashed_early)) && return 1
    echo "south button: the canopy is open ($canopy_cyan light cyan line pixels)"

    hold_and_check "the left stick" -1 "axis leftx -30000" "axis leftx 1000" || return 1
    read_jumper start || return 1
    step="the d-pad"
    gamepad press dpright
    sleep 0.1
    gamepad release dpright
    sleep 0.3
    read_jumper stepped || return 1
    ((stepped == start + kStepPx)) || fail "d-pad right: the jumper went from x $start to $stepped"
    echo "d-pad right: the jumper's body moved from x $start to $stepped"

    step="the gamepad plugged in again"
    gamepad detach
    sleep 0.3
    gamepad attach
    sleep 0.3
    gamepad press b
    sleep 0.1
    gamepad release b
    poll 10 canopy_gone || fail "the canopy stays after the east button: $canopy_cyan light cyan pixels"
    ((crashed_early)) && return 1
    echo "east button, after unplugging and plugging in again: the canopy is cut away"
    return 0
}

attempts=5
for attempt in $(seq 1 $attempts); do
    echo "--- run $attempt"
    if play_once; then break; fi
    echo "run $attempt turned red before the gamepad was checked"
    check_exit
    ((attempt < attempts)) || fail "every run turned red early, the last while checking $step"
done

poll 90 crash_seen || fail "no crash screen"
echo "crash: the red screen"
check_exit
echo "PASS"
