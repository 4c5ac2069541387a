#!/usr/bin/env bash
# What the real window shows, pixel for pixel: a replay of docs/pictures/demo.txt held at one of
# its frames (Home, then "." a frame at a time, paused), its window resized to sizes of whole and
# fractional factors, with bars beside and above and below, and in full screen, each screenshot
# compared with that frame of a headless capture scaled by the test's own formulas
# (tests/picture_formula.h, written out by scaled_picture): area weighting with --scale sharp
# and without --scale, the pixel under each centre with --scale nearest. Every pixel must match.
# The Linux window is also checked at its first size before any resize (the picture the frames'
# changed rectangles made), hidden and shown again, covered by another window and uncovered, and
# at its end by SIGTERM: a clean exit, nothing printed, and its trace's path as the test hooks
# chose (PLUMMET_SDL_FRAMEBUFFER=1).
# The Linux window and plummet.exe under Wine each run on a private Xvfb server of 1920 x 1080
# with openbox as the window manager, which full screen needs.
#
# Usage: tests/window_picture.sh linux PLUMMET SCALED_PICTURE
#        tests/window_picture.sh wine PREFIX PLUMMET_EXE SCALED_PICTURE
# The work folder (screenshots, references, difference pictures) is kept when a check fails, or
# always with KEEP_SCREENSHOTS=1.
set -euo pipefail

system=${1:-}
case $system in
    linux) (($# == 3)) || system="" ;;
    wine) (($# == 4)) || system="" ;;
    *) system="" ;;
esac
if [[ -z $system ]]; then
    echo "usage: $0 linux PLUMMET SCALED_PICTURE" >&2
    echo "       $0 wine PREFIX PLUMMET_EXE SCALED_PICTURE" >&2
    exit 2
fi
tests_dir=$(cd "$(dirname "$0")" && pwd)
script=$tests_dir/../docs/pictures/demo.txt
if [[ $system == linux ]]; then
    binary=$2 reference_tool=$3
    run=("$binary")
    tools=(Xvfb xdotool xprop xwininfo xmessage import convert compare identify openbox)
else
    prefix=$2 binary=$3 reference_tool=$4
    run=("$tests_dir/wine.sh" "$prefix" "$binary")
    tools=(Xvfb xdotool xprop import convert compare identify openbox)
fi
# shellcheck source-path=SCRIPTDIR source=xvfb_lib.sh
source "$tests_dir/xvfb_lib.sh"
start_window_test "picture-$system" "$reference_tool" -- "${tools[@]}"

# The frame held: under the canopy, with the altitude text, thin lines and the clouds' curves;
# the first whose time, in tenths of a second, the replay's title shows (see hold_frame).
frame=329
# Window sizes: width and height, then what they test.
sizes=(
    "640 480" # the least window: columns 1:1, rows 480 / 350
    "1000 750"  # both fractional
    "1280 960"  # columns 2:1, rows 960 / 350
    "1100 500"  # bars beside the picture, 666 x 500
    "800 1000"  # bars above and below, 800 x 600
)
# Full screen: the screen of the X server.
screen_width=1920 screen_height=1080

cleanup() {
    if [[ -n $game_pid ]] && kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null || true
        wait "$game_pid" 2>/dev/null || true
    fi
    game_pid=""
    if [[ -n ${wm_pid:-} ]]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    end_window_test
}
trap cleanup EXIT

# --- The frame, headless ---------------------------------------------------------------------

capture=$work_dir/capture
"${run[@]}" --headless --script "$script" --capture "$capture" >"$work_dir/headless.log" 2>&1 ||
    fail "the headless capture of $script failed: $(cat "$work_dir/headless.log")"
frame_png=$(printf '%s/%06d.png' "$capture" "$frame")
[[ -f $frame_png ]] || fail "the capture has no frame $frame"

# --- The window ------------------------------------------------------------------------------

xvfb_screen_size=${screen_width}x$screen_height
start_xvfb
if [[ $system == wine ]]; then
    # Wine's desktop takes its size from the display of its first program: the prefix's server,
    # which may have run the headless capture without one, is ended first.
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix timeout 30 /usr/lib/wine/wineserver -w 2>/dev/null || true
fi
openbox >"$work_dir/openbox.log" 2>&1 &
wm_pid=$!
wm_running() { grep -q 'window id' <<<"$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)"; }
poll 10 wm_running || fail "openbox did not start: $(cat "$work_dir/openbox.log")"

start_game() {
    "${run[@]}" "$@" </dev/null >"$work_dir/stdout" 2>"$work_dir/stderr" &
    game_pid=$!
    window_id=$(find_plummet_window 60) || true
    [[ -n $window_id ]] || fail "no plummet window appeared; stderr: $(cat "$work_dir/stderr")"
}

end_game() {
    kill -KILL "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
    poll 20 window_gone || fail "a plummet window is left"
}

send_keys() { xdotool key --window "$window_id" --delay 20 "$@" 2>/dev/null; }

paused_title() { [[ $(window_title) == *" paused "* ]]; }

# The time of a frame of the capture in tenths of a second, as the replay's title shows it.
frame_tenths() {
    awk -F, -v frame="$1" '$1 == frame { split($2, ms, "."); print int(ms[1] / 100) }' \
        "$capture/frames.csv"
}

# The time the replay's title shows, in tenths of a second; nothing when it shows none.
title_tenths() {
    local pattern=' ([0-9]+)\.([0-9]) s / '
    [[ $(window_title) =~ $pattern ]] && echo $((BASH_REMATCH[1] * 10 + BASH_REMATCH[2]))
}

# Holds the replay at the frame: Home, the first frame paused, then "." a frame at a time. Keys
# sent in quick succession may step fewer frames than they are (a step that comes while the one
# before is still being made is the same step), never more; the last steps are made one by one
# until the title shows the frame's time, which no frame before it shows.
hold_frame() {
    local target
    target=$(frame_tenths "$frame")
    [[ -n $target && $(frame_tenths $((frame - 1))) -lt $target ]] ||
        fail "frame $frame of the capture is not the first of its tenth of a second"
    send_keys Home
    poll 20 paused_title || fail "Home did not pause the replay: its title is '$(window_title)'"
    mapfile -t steps < <(yes period | head -n $((frame - 11)))
    send_keys "${steps[@]}"
    local shown=""
    for _ in $(seq 1 40); do
        sleep 0.5
        shown=$(title_tenths)
        [[ -n $shown ]] || fail "the replay's title shows no time: '$(window_title)'"
        ((shown < target)) || break
        send_keys period
    done
    ((shown == target)) || fail "the replay went past frame $frame: its title is '$(window_title)'"
    paused_title || fail "the replay is not paused: its title is '$(window_title)'"
}

# Covers the whole screen with another client's window for a moment, then closes it: the
# window is exposed without being hidden, resized or restored.
cover_window() {
    xmessage -geometry "${screen_width}x$screen_height+0+0" -title plummet-cover cover \
        >/dev/null 2>&1 &
    local cover_pid=$!
    local cover_id=""
    for _ in $(seq 1 50); do
        cover_id=$(xdotool search --name '^plummet-cover$' 2>/dev/null | head -n 1 || true)
        [[ -n $cover_id && $(xwininfo -id "$cover_id" 2>/dev/null) == *IsViewable* ]] && break
        cover_id=""
        sleep 0.1
    done
    sleep 0.3
    kill "$cover_pid" 2>/dev/null || true
    wait "$cover_pid" 2>/dev/null || true
    [[ -n $cover_id ]] || fail "the covering window did not show"
}

window_unmapped() { [[ $(xwininfo -id "$window_id" 2>/dev/null) == *"IsUnMapped"* ]]; }

geometry_is() { read_geometry && ((window_width == $1 && window_height == $2)); }

# Whether a screenshot of the window equals the reference of its size: differing is the number
# of pixels that differ, or a reason.
differing=""
shot=""
matches() {
    local mode=$1 width=$2 height=$3
    shot_count=$((shot_count + 1))
    local name
    name=$(printf '%s/%02d-%s-%dx%d' "$work_dir" "$shot_count" "$mode" "$width" "$height")
    shot=$name-window.png
    local reference=$work_dir/reference-$mode-${width}x$height.ppm
    [[ -f $reference ]] || "$reference_tool" "$mode" "$frame_png" "${width}x$height" "$reference" ||
        fail "scaled_picture made no reference at ${width}x$height"
    differing="no screenshot"
    import -silent -window "$window_id" "$shot" 2>/dev/null || return 1
    local shot_size
    shot_size=$(identify -format '%wx%h' "$shot" 2>/dev/null || true)
    differing="a screenshot of $shot_size"
    [[ $shot_size == "${width}x$height" ]] || return 1
    differing=$(compare -metric AE "$shot" "$reference" "$name-difference.png" 2>&1 || true)
    [[ $differing == 0 ]]
}

# Resizes the window (or takes it to full screen), then polls until it shows the frame as the
# reference of its size does.
check_size() {
    local mode=$1 width=$2 height=$3
    poll 10 geometry_is "$width" "$height" ||
        fail "$mode: the window is ${window_width}x${window_height}, not ${width}x$height"
    if ! poll 10 matches "$mode" "$width" "$height"; then
        fail "$mode: the ${width}x$height window differs from the formula's picture: $differing pixels (see $shot and its difference picture)"
    fi
    read -r -a picture_rect <<<"$(letterbox "$width" "$height")"
    echo "  ${width}x$height (picture ${picture_rect[0]}x${picture_rect[1]} at ${picture_rect[2]},${picture_rect[3]}): every pixel as the formula's"
}

for mode in sharp nearest; do
    echo "--- --scale $mode: frame $frame of $(basename "$script"), held"
    start_game --scale "$mode" --replay "$script"
    hold_frame
    echo "  held: '$(window_title)'"
    if [[ $system == linux ]]; then
        # First at the window's own size: the picture that the frames' changed rectangles made.
        read_geometry || fail "the window has no geometry"
        check_size "$mode" "$window_width" "$window_height"
    fi
    for size in "${sizes[@]}"; do
        read -r width height <<<"$size"
        xdotool windowsize "$window_id" "$width" "$height"
        check_size "$mode" "$width" "$height"
    done
    send_keys alt+Return
    check_size "$mode" "$screen_width" "$screen_height"
    send_keys alt+Return
    if [[ $system == linux ]]; then
        # Hidden and shown again, the window has lost its picture and is given it anew.
        read -r width height <<<"${sizes[-1]}"
        poll 10 geometry_is "$width" "$height" || fail "full screen did not end"
        echo "  hidden and shown again:"
        xdotool windowunmap "$window_id"
        poll 10 window_unmapped || fail "the window was not hidden"
        xdotool windowmap "$window_id"
        check_size "$mode" "$width" "$height"
        echo "  covered by another window and uncovered:"
        cover_window
        check_size "$mode" "$width" "$height"
    fi
    end_game
done

# How the Linux window's frames reached it, as its trace says (path 0 SDL's framebuffer, 1 SDL's
# renderer, 2 the program's own X11 picture): the test hooks choose the first two, else under
# Xvfb the X11 picture is taken.
expected_path() {
    if [[ ${PLUMMET_SDL_RENDERER:-} == 1 ]]; then
        echo 1
    elif [[ ${PLUMMET_SDL_FRAMEBUFFER:-} == 1 ]]; then
        echo 0
    else
        echo 2
    fi
}

echo "--- no --scale: area weighting"
trace=$work_dir/trace.txt
if [[ $system == linux ]]; then
    PLUMMET_TRACE=$trace start_game --replay "$script"
else
    start_game --replay "$script"
fi
hold_frame
xdotool windowsize "$window_id" 1000 750
check_size sharp 1000 750
if [[ $system == linux ]]; then
    # Ended as a desktop ends a program: it closes cleanly, says nothing, and writes its trace.
    kill -TERM "$game_pid"
    status=0
    wait "$game_pid" || status=$?
    game_pid=""
    ((status == 0)) || fail "SIGTERM ended the window with status $status: $(cat "$work_dir/stderr")"
    [[ ! -s $work_dir/stderr ]] || fail "the window printed on its way out: $(cat "$work_dir/stderr")"
    path=$(awk '$1 == "path" { print $2; exit }' "$trace" 2>/dev/null || true)
    [[ $path == "$(expected_path)" ]] ||
        fail "the frames took path '${path}', not $(expected_path) (see $trace)"
    echo "  frames through path $path; SIGTERM closed the window cleanly"
else
    end_game
fi
echo "PASS"
