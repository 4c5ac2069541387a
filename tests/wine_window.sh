#!/usr/bin/env bash
# Plays plummet.exe in its Win32 window under Wine on a private Xvfb server: the title picture,
# the aircraft on the blue sky and the descent on screenshots; the letterbox in a window of
# another shape; Alt+Enter to full screen over the whole screen and back; a space sent by
# xdotool opens the canopy; closing the window (WM_DELETE_WINDOW, as a close button sends it)
# ends the program with exit status 0 and leaves no window. Then Ctrl+C (SIGINT, which Wine
# turns into the console's Ctrl+C event) during the descent ends a second run the same way, and
# a third starts with --fullscreen over the whole screen, and a fourth shows the keys in its
# title and watches a file dropped on it (XDND, which Wine turns into WM_DROPFILES). Last, under
# a window manager (openbox), a resize to 400 x 300 is refused at the least size, 640 x 480,
# with the picture whole, and one to another shape shows the picture rescaled and letterboxed.
#
# Usage: tests/wine_window.sh PREFIX PLUMMET_EXE CLOSE_WINDOW
# The screenshots are kept when a check fails, or always with KEEP_SCREENSHOTS=1.
set -euo pipefail

if (($# != 3)); then
    echo "usage: $0 PREFIX PLUMMET_EXE CLOSE_WINDOW" >&2
    exit 2
fi
prefix=$1 exe=$2 close_window=$3
wine="$(dirname "$0")/wine.sh"
# shellcheck source-path=SCRIPTDIR source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
start_window_test wine-window "$close_window" -- Xvfb xdotool import convert openbox

start_xvfb
# Wine's desktop takes its size from the display of its first program; the prefix's server may
# still hold one from the headless runs, which had no display. This test runs alone (ctest's
# RUN_SERIAL): the server is ended, and the game's run starts a desktop on this X server.
WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
WINEPREFIX=$prefix timeout 30 /usr/lib/wine/wineserver -w 2>/dev/null || true

# --- The checks, each polling for its picture --------------------------------------------------

white=0
yellow=0
title_seen() {
    take_shot title || return 1
    white=$(count_color '#FFFFFF')
    yellow=$(count_color '#FFFF55')
    (($(percent "$white") >= 30 && $(percent "$yellow") >= 15))
}

sky=0
aircraft_white=0
text_grey=0
aircraft_seen() {
    take_shot aircraft || return 1
    sky=$(count_color '#0000FF')
    aircraft_white=$(count_color '#FFFFFF' 0 0 640 120)
    text_grey=$(count_color '#AAAAAA' 0 0 112 14)
    (($(percent "$sky") >= 60 && aircraft_white >= 100 && text_grey == 0))
}

descent_seen() {
    take_shot descent || return 1
    sky=$(count_color '#0000FF')
    text_grey=$(count_color '#AAAAAA' 0 0 112 14)
    (($(percent "$sky") >= 60 && text_grey >= 20))
}

red=0
crashed() {
    red=$(count_color '#AA0000')
    crash_shown
}

canopy_cyan=0
canopy_white=0
canopy_seen() {
    take_shot canopy || return 1
    crashed && return 0
    canopy_cyan=$(count_color '#55FFFF' 280 145 81 25)
    canopy_white=$(count_color '#FFFFFF' 300 135 41 15)
    ((canopy_cyan >= 20 && canopy_white >= 100))
}

# The letterbox: black bars beside (or above and below) the picture, the sky in between.
bars_seen() {
    local name=$1 side=$2
    take_shot "$name" || return 1
    crashed && return 0
    local raw=${picture%.png}-window.png bar black
    if [[ $side == sides ]]; then
        bar=${picture_rect[2]}
        black=$(count_color "$letterbox_color" 0 0 $((bar - 2)) "$window_height" "$raw")
        black=$((black + $(count_color "$letterbox_color" $((window_width - bar + 2)) 0 $((bar - 2)) "$window_height" "$raw")))
        bar_pixels=$((2 * (bar - 2) * window_height))
    else
        bar=${picture_rect[3]}
        black=$(count_color "$letterbox_color" 0 0 "$window_width" $((bar - 2)) "$raw")
        black=$((black + $(count_color "$letterbox_color" 0 $((window_height - bar + 2)) "$window_width" $((bar - 2)) "$raw")))
        bar_pixels=$((2 * (bar - 2) * window_width))
    fi
    sky=$(count_color '#0000FF')
    ((bar > 2 && black == bar_pixels && $(percent "$sky") >= 60))
}
bar_pixels=0

geometry_is() { read_geometry && ((window_width == $1 && window_height == $2)); }

check_exit() {
    poll 30 bash -c "! kill -0 $game_pid 2>/dev/null" || fail "plummet.exe did not exit"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=""
    echo "plummet.exe exited with status $status"
    ((status == 0)) || fail "exit status $status, stderr: $(cat "$work_dir/stderr")"
    poll 10 window_gone || fail "a plummet window is left after the exit"
    echo "no plummet window is left"
}

start_game() {
    PLUMMET_TRACE=$work_dir/trace.txt "$wine" "$prefix" "$exe" "$@" >"$work_dir/stdout" 2>"$work_dir/stderr" &
    game_pid=$!
    window_id=$(find_plummet_window 60) || true
    [[ -n $window_id ]] || fail "no plummet window appeared; stderr: $(cat "$work_dir/stderr")"
    poll 10 read_geometry || fail "no geometry for window $window_id"
    echo "window $window_id: ${window_width}x${window_height}, picture" \
        "${picture_rect[0]}x${picture_rect[1]} at ${picture_rect[2]},${picture_rect[3]}"
}

# --- One run: pictures, letterbox, full screen, canopy, close ------------------------------------

# An obstacle can end a run in red at any moment; the checks after the descent then start again.
play_once() {
    start_game
    # The first usual 4:3 size whose window, frame included, fits the 1280 x 1024 screen.
    ((window_width == 1024 && window_height == 768)) ||
        fail "the window opened at ${window_width}x${window_height}, not 1024x768"
    poll 10 title_seen || fail "no title picture: white $(percent "$white")%, yellow $(percent "$yellow")%"
    echo "title: white #FFFFFF over $(percent "$white")%, yellow #FFFF55 over $(percent "$yellow")% of the picture"
    poll 10 aircraft_seen || fail "no aircraft on the sky: sky $(percent "$sky")%, $aircraft_white white pixels at the top"
    echo "aircraft: sky #0000FF over $(percent "$sky")%, $aircraft_white white #FFFFFF pixels in the top band, no altitude text"
    poll 10 descent_seen || fail "no descent: sky $(percent "$sky")%, grey text pixels $text_grey"
    echo "descent: sky #0000FF over $(percent "$sky")%, $text_grey grey #AAAAAA pixels in the altitude text"

    echo "sending key space"
    xdotool key --window "$window_id" space 2>/dev/null
    poll 10 canopy_seen || fail "no canopy: $canopy_cyan light cyan, $canopy_white white pixels"
    crashed && return 1
    echo "canopy: $canopy_white white #FFFFFF pixels above the jumper, $canopy_cyan light cyan line pixels"

    # Under the canopy the jumper falls slowly, which leaves the time for the window's checks.
    local old_width=$window_width old_height=$window_height
    xdotool windowsize "$window_id" 1100 500
    poll 10 geometry_is 1100 500 || fail "the window did not take the size 1100 x 500"
    poll 10 bars_seen letterbox sides || fail "no letterbox in the 1100x500 window: $bar_pixels bar pixels"
    crashed && return 1
    echo "letterbox: window 1100x500, picture ${picture_rect[0]}x${picture_rect[1]}, both side bars black"
    xdotool windowsize "$window_id" "$old_width" "$old_height"
    poll 10 geometry_is "$old_width" "$old_height" || fail "the window did not take back its size"

    xdotool key --window "$window_id" alt+Return 2>/dev/null
    poll 10 geometry_is 1280 1024 || fail "Alt+Enter: the window is ${window_width}x${window_height}, not the screen's 1280x1024"
    poll 10 bars_seen fullscreen top || fail "no letterbox in full screen: $bar_pixels bar pixels"
    crashed && return 1
    echo "Alt+Enter: full screen 1280x1024, picture ${picture_rect[0]}x${picture_rect[1]}, bars above and below"
    xdotool key --window "$window_id" alt+Return 2>/dev/null
    poll 10 geometry_is "$old_width" "$old_height" || fail "Alt+Enter again: the window is ${window_width}x${window_height}"
    echo "Alt+Enter again: back to ${window_width}x${window_height}"

    echo "closing the window"
    "$close_window" "$window_id" || fail "the window did not take WM_DELETE_WINDOW"
    check_exit
    return 0
}

# The sky is the wall clock's: an obstacle may end any run early, the likelier the slower the
# checks (a loaded machine). A run that ended stays at its end screen until the window is closed.
attempts=6
for attempt in $(seq 1 $attempts); do
    echo "--- run $attempt"
    if play_once; then break; fi
    echo "run $attempt turned red before all checks were made"
    "$close_window" "$window_id" || fail "the ended run's window did not take WM_DELETE_WINDOW"
    check_exit
    ((attempt < attempts)) || fail "every run turned red early"
done

# Wine ends a program that takes no Ctrl+C with status 0 too; the timing trace, which the backend
# writes when it closes its display, shows that the program ended through its normal end.
echo "--- Ctrl+C during the descent"
rm -f "$work_dir/trace.txt"
start_game
poll 20 descent_seen || fail "no descent in the second run"
kill -INT "$game_pid"
check_exit
grep -q '^wait ' "$work_dir/trace.txt" 2>/dev/null || fail "Ctrl+C did not end the program through its normal end (no trace written)"
echo "Ctrl+C: the program closed its window and ended normally"

echo "--- the title, and a file dropped on the window"
drop_file=$(dirname "$close_window")/drop_file
title_is() { [[ $(window_title) == "$1" ]]; }
start_game
dash=$'\xe2\x80\x94' dot=$'\xc2\xb7' # the title's UTF-8 bytes, whatever the locale
jump_title="plummet $dash Space: canopy $dot ← →: steer $dot c: cut away"
poll 10 title_is "$jump_title" || fail "the title is '$(window_title)', not '$jump_title'"
echo "title: '$(window_title)'"
"$drop_file" "$window_id" "$(cd "$(dirname "$0")/.." && pwd)/docs/pictures/demo.txt" ||
    fail "the window did not take the drop"
# The replay's title says where it stands and at what pace.
replay_title="plummet $dash replay of demo\.txt $dot [0-9]+\.[0-9] s / 27\.9 s $dot ×1 $dot Esc: stop"
title_like() { [[ $(window_title) =~ ^$1$ ]]; }
poll 10 title_like "$replay_title" || fail "after the drop the title is '$(window_title)'"
echo "the file dropped is watched: '$(window_title)'"
"$close_window" "$window_id" || fail "the window did not take WM_DELETE_WINDOW"
check_exit

echo "--- --fullscreen"
start_game --fullscreen
poll 10 geometry_is 1280 1024 || fail "--fullscreen: the window is ${window_width}x${window_height}, not the screen's 1280x1024"
poll 20 bars_seen fullscreen-start top || fail "--fullscreen: no letterbox over the screen: $bar_pixels bar pixels"
echo "--fullscreen: 1280x1024 from the start, picture ${picture_rect[0]}x${picture_rect[1]}, bars above and below"
"$close_window" "$window_id" || fail "the window did not take WM_DELETE_WINDOW"
check_exit

# The picture drawn for the window's size: the altitude text where the game puts it and of its
# size, not the corner of a larger picture.
whole_picture_seen() {
    take_shot "$1" || return 1
    crashed && return 0
    local box
    read -r -a box <<<"$(color_box '#AAAAAA' 0 0 640 60)"
    ((${#box[@]} == 4 && box[2] < 112 && box[3] < 14 && $(count_color '#AAAAAA' 0 0 112 14) >= 20))
}

resized_once() {
    start_game
    poll 20 descent_seen || fail "no descent under the window manager"
    xdotool key --window "$window_id" space 2>/dev/null
    poll 10 canopy_seen || fail "no canopy under the window manager"
    crashed && return 1
    xdotool windowsize "$window_id" 400 300
    sleep 1 # the refusal comes after the window manager's resize
    poll 10 geometry_is 640 480 ||
        fail "a resize to 400x300 was not refused at 640x480: the window is ${window_width}x${window_height}"
    poll 10 whole_picture_seen least || fail "the 640x480 window does not show the whole picture"
    crashed && return 1
    echo "a resize to 400x300 is refused: the window keeps 640x480, the picture whole"
    xdotool windowsize "$window_id" 1000 600
    poll 10 geometry_is 1000 600 || fail "the window did not take the size 1000 x 600"
    poll 10 bars_seen wm-letterbox sides || fail "no letterbox in the 1000x600 window: $bar_pixels bar pixels"
    poll 10 whole_picture_seen wm-rescaled || fail "the 1000x600 window does not show the picture rescaled"
    crashed && return 1
    echo "a resize to 1000x600: picture ${picture_rect[0]}x${picture_rect[1]} rescaled, side bars black"
    "$close_window" "$window_id" || fail "the window did not take WM_DELETE_WINDOW"
    check_exit
}

echo "--- under a window manager (openbox)"
openbox >"$work_dir/openbox.log" 2>&1 &
wm_pid=$!
wm_running() { grep -q 'window id' <<<"$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)"; }
poll 10 wm_running || fail "openbox did not start: $(cat "$work_dir/openbox.log")"
for attempt in $(seq 1 $attempts); do
    if resized_once; then break; fi
    echo "run $attempt turned red before all checks were made"
    "$close_window" "$window_id" || fail "the ended run's window did not take WM_DELETE_WINDOW"
    check_exit
    ((attempt < attempts)) || fail "every run turned red early"
done
kill "$wm_pid" 2>/dev/null || true
wait "$wm_pid" 2>/dev/null || true
echo "PASS"
