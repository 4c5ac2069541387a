#!/usr/bin/env bash
# Plays the real plummet program in its SDL window on a private Xvfb server: waits for the
# descent, opens the canopy, steers, cuts the canopy away, and checks the crash screen, the end
# screen after it and a clean exit by Esc. Pictures are read back with ImageMagick; keys are
# sent with xdotool.
#
# Usage: tests/window_end_to_end.sh <path-to-plummet>
# The screenshots are kept when a check fails, or always with KEEP_SCREENSHOTS=1.
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 <path-to-plummet>" >&2
    exit 2
fi
binary=$1
# shellcheck source-path=SCRIPTDIR source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
start_window_test e2e "$binary" -- Xvfb xdotool import convert xprop

# --- The X server ------------------------------------------------------------------------------

start_xvfb

# --- Helpers -----------------------------------------------------------------------------------

game_running() { kill -0 "$game_pid" 2>/dev/null; }

# An obstacle can end a run in red at any moment; the interactive checks then start again. The
# key a check sends may end the crash screen's wait at once, and the end screen's white text
# stands where the canopy would be (crash_shown knows both).
crashed_early=0
step=""  # what the run was checking, for the report of an early end
check_not_crashed() {
    if crash_shown; then
        crashed_early=1
        echo "  the screen turned red early, while checking $step (an obstacle hit the jumper)"
    fi
}

send_key() {
    echo "sending key $1"
    xdotool key --window "$window_id" "$1"
}

# --- The checks of one run, each polling for its picture ------------------------------------

sky=0
text_grey=0
descent_seen() {
    take_shot descent || return 1
    sky=$(count_color '#0000FF')
    text_grey=$(count_color '#AAAAAA' 0 0 112 14)
    (($(percent "$sky") >= 60 && text_grey >= 20))
}

jumper_yellow=0
jumper_green=0
jumper_seen() {
    take_shot jumper || return 1
    # The jumper hangs below (320, 150): head and hands yellow, body and arms green.
    jumper_yellow=$(count_color '#FFFF55' 300 158 41 40)
    jumper_green=$(count_color '#00AA00' 300 158 41 40)
    check_not_crashed
    ((crashed_early || (jumper_yellow >= 10 && jumper_green >= 100)))
}

# Light cyan (#55FFFF) is drawn only by the canopy's suspension lines, white by the canopy
# and the clouds.
canopy_cyan=0
canopy_white=0
canopy_seen() {
    take_shot canopy || return 1
    canopy_cyan=$(count_color '#55FFFF' 280 145 81 25)
    canopy_white=$(count_color '#FFFFFF' 300 135 41 15)
    check_not_crashed
    ((crashed_early || (canopy_cyan >= 20 && canopy_white >= 100)))
}

# The jumper's body and arms are 21 pixels wide; a narrower green box means a cloud, drawn
# after the jumper, hides part of it.
jumper_left=0
read_jumper_left() {
    local box left right
    box=$(color_box '#00AA00' 0 160 640 40)
    [[ -n $box ]] || return 1
    read -r left _ right _ <<<"$box"
    ((right - left == 20)) || return 1
    jumper_left=$left
}

jumper_in_full_view() {
    take_shot jumper || return 1
    check_not_crashed
    ((crashed_early)) && return 0
    read_jumper_left
}

moved_left=0
jumper_moved() {
    take_shot moved || return 1
    check_not_crashed
    ((crashed_early)) && return 0
    read_jumper_left || return 1
    moved_left=$jumper_left
    ((moved_left >= start_left + 15))
}

canopy_gone() {
    take_shot cut || return 1
    check_not_crashed
    ((crashed_early)) && return 0
    canopy_cyan=$(count_color '#55FFFF' 0 145 640 30)
    # No white where the canopy was either, so that a passing cloud does not hide it.
    canopy_white=$(count_color '#FFFFFF' 300 135 41 15)
    ((canopy_cyan == 0 && canopy_white == 0))
}

red=0
crash_seen() {
    take_shot crash || return 1
    red=$(count_color '#AA0000')
    (($(percent "$red") >= 90))
}

# The end screen after a run: the picture dimmed, the text in white; Esc ends the program.
end_seen() {
    classify end
    [[ $shown == end ]]
}
leave_end_screen() {
    poll 60 end_seen || fail "no end screen after the run (last seen: $shown)"
    echo "end screen: $(count_color '#FFFFFF') white text pixels over the dimmed picture"
    await_choice || fail "the end screen took no choice (its title: $(window_title))"
    echo "sending key Escape"
    xdotool key --window "$window_id" Escape 2>/dev/null || true # gone before the key-up
    check_exit
}

# Waits for the program to end and checks how it ended.
check_exit() {
    poll 30 bash -c "! kill -0 $game_pid 2>/dev/null" || fail "plummet did not exit"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=""
    echo "plummet exited with status $status"
    ((status == 0)) || fail "exit status $status, stderr: $(cat "$work_dir/stderr")"
    poll 10 window_gone || fail "a plummet window is left after the exit"
    echo "no plummet window is left"
}

# The letterbox in a window of another shape: black bars, the sky in between.
bar_pixels=0
left_black=0
right_black=0
letterbox_seen() {
    take_shot letterbox || return 1
    ((window_width == 1100)) || return 1
    local raw=${picture%.png}-window.png
    local bar_width=${picture_rect[2]}
    # Two pixels of margin at the bars' inner edges allow for rounding at the picture's edge.
    bar_pixels=$(((bar_width - 2) * window_height))
    left_black=$(count_color "$letterbox_color" 0 0 $((bar_width - 2)) "$window_height" "$raw")
    right_black=$(count_color "$letterbox_color" $((window_width - bar_width + 2)) 0 $((bar_width - 2)) \
        "$window_height" "$raw")
    sky=$(count_color '#0000FF')
    check_not_crashed
    ((crashed_early)) && return 0
    ((left_black == bar_pixels && right_black == bar_pixels && $(percent "$sky") >= 60))
}

check_letterbox() {
    local old_width=$window_width old_height=$window_height
    echo "resizing the window to 1100 x 500"
    xdotool windowsize "$window_id" 1100 500
    poll 10 letterbox_seen || fail "no letterbox in the ${window_width}x${window_height} window:" \
        "black $left_black and $right_black of $bar_pixels bar pixels, sky $(percent "$sky")%"
    ((crashed_early)) && return 0
    echo "  window ${window_width}x${window_height}: picture ${picture_rect[0]}x${picture_rect[1]} at" \
        "x ${picture_rect[2]}; both side bars black ($bar_pixels pixels each), sky over" \
        "$(percent "$sky")% of the picture between them"
    xdotool windowsize "$window_id" "$old_width" "$old_height"
    poll 10 read_geometry_is "$old_width" "$old_height" || fail "the window did not take back its size"
}

read_geometry_is() { read_geometry && ((window_width == $1 && window_height == $2)); }

# The window's icon (_NET_WM_ICON: width, height, then 0xAARRGGBB words row by row) is the
# game's own: 64 x 64, transparent in the rounded corner, the blue sky, the white canopy, the
# yellow head and the green body where data/plummet.svg puts them.
check_icon() {
    local property words
    property=$(xprop -id "$window_id" -notype 32c _NET_WM_ICON) || fail "xprop failed"
    [[ $property == "_NET_WM_ICON = "* ]] || fail "the window has no icon: $property"
    read -r -a words <<<"$(tr -d , <<<"${property#*= }")"
    ((${#words[@]} == 2 + 64 * 64 && words[0] == 64 && words[1] == 64)) ||
        fail "the icon is not 64 x 64: ${words[*]:0:2}, ${#words[@]} values"
    icon_pixel() { printf '0x%08X' "${words[2 + $2 * 64 + $1]}"; }
    local x y want got
    while read -r x y want; do
        got=$(icon_pixel "$x" "$y")
        [[ $got == "$want" ]] || fail "icon pixel ($x, $y) is $got, not $want"
    done <<'PIXELS'
0 0 0x00000000
2 32 0xFF0000FF
20 12 0xFFFFFFFF
32 40 0xFFFFFF55
32 48 0xFF00AA00
PIXELS
    echo "icon: _NET_WM_ICON of 64 x 64, the game's picture at five places"
}

start_left=0
# One run; returns 1 when an obstacle ended it before the keys were checked.
play_once() {
    crashed_early=0
    step="the descent"
    "$binary" >"$work_dir/stdout" 2>"$work_dir/stderr" &
    game_pid=$!
    window_id=$(find_plummet_window 30) || true
    [[ -n $window_id ]] || fail "no plummet window appeared; stderr: $(cat "$work_dir/stderr")"
    read_geometry || fail "no geometry for window $window_id"
    echo "window $window_id: ${window_width}x${window_height}, picture" \
        "${picture_rect[0]}x${picture_rect[1]} at ${picture_rect[2]},${picture_rect[3]}"
    check_icon

    poll 60 descent_seen || fail "no descent: sky $(percent "$sky")%, grey text pixels $text_grey"
    echo "descent: sky #0000FF over $(percent "$sky")% of the picture, $text_grey grey #AAAAAA" \
        "pixels in the altitude text at the top left"

    poll 10 jumper_seen || fail "no jumper: $jumper_yellow yellow, $jumper_green green pixels"
    ((crashed_early)) && return 1
    echo "jumper: $jumper_yellow yellow #FFFF55 and $jumper_green green #00AA00 pixels at the centre column"
    poll 10 jumper_in_full_view || fail "the jumper's body is never in full view"
    ((crashed_early)) && return 1
    start_left=$jumper_left
    echo "  jumper's body starts at x $start_left"
    ((start_left >= 300 && start_left <= 320)) || fail "the jumper is not at the centre column"
    local cyan_before
    cyan_before=$(count_color '#55FFFF')
    echo "  light cyan pixels before the canopy opens: $cyan_before"
    ((cyan_before == 0)) || fail "canopy lines are drawn before any key"

    step="the letterbox"
    check_letterbox
    ((crashed_early)) && return 1

    step="the canopy"
    send_key space
    poll 10 canopy_seen || fail "no canopy: $canopy_cyan light cyan, $canopy_white white pixels"
    ((crashed_early)) && return 1
    echo "canopy: $canopy_white white #FFFFFF pixels above the jumper, $canopy_cyan light cyan line pixels"

    step="the right arrow"
    send_key Right
    poll 10 jumper_moved || fail "the jumper did not move right: body starts at x $moved_left"
    ((crashed_early)) && return 1
    echo "right arrow: the jumper's body moved from x $start_left to x $moved_left"

    # Without its canopy the jumper falls fast again and meets the ground too fast.
    step="the cut-away"
    send_key c
    poll 10 canopy_gone || fail "the canopy stays over the jumper after c:" \
        "$canopy_cyan light cyan, $canopy_white white pixels"
    ((crashed_early)) && return 1
    echo "c: the canopy is cut away, no light cyan left around the jumper"
    return 0
}

# The sky is the wall clock's: an obstacle may end any run early, and the slower the checks (a
# loaded machine), the likelier; three early ends in a row have been seen, six are rare.
attempts=6
for attempt in $(seq 1 $attempts); do
    echo "--- run $attempt"
    if play_once; then break; fi
    echo "run $attempt turned red before all keys were checked"
    leave_end_screen
    ((attempt < attempts)) || fail "every run turned red early, the last while checking $step"
done

poll 90 crash_seen || fail "no crash screen: red #AA0000 over $(percent "$red")%"
echo "crash: red #AA0000 over $(percent "$red")% of the picture"
leave_end_screen
echo "PASS"
