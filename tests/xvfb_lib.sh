# Shared helpers of the window tests (sourced, not run): a private Xvfb server, polling, and
# screenshots of the plummet window brought back to the game's 640 x 350 pixels, whose colours
# are then counted with ImageMagick.
#
# A test sources it, checks its own usage and calls start_window_test, which makes work_dir (a
# scratch folder) and sets game_pid and keep_work_dir; the test then sets game_pid and window_id
# as it starts the game. fail MESSAGE and end_window_test are here (a test may define its own
# cleanup after start_window_test, ending in end_window_test). The variables it shares with the
# test are set on one side and read on the other, which shellcheck cannot see.
# shellcheck shell=bash disable=SC2154,SC2034

xvfb_pid=""

# The set-up every window test begins with: each PROGRAM must be an executable file and each
# TOOL an installed command (or an executable path), else the test fails at once; the work
# folder plummet-NAME.XXXXXX is made in TMPDIR; and the test ends through end_window_test, also
# when it is stopped by HUP, INT or TERM.
# Usage: start_window_test NAME [PROGRAM...] -- TOOL...
start_window_test() {
    local name=$1
    shift
    while (($#)) && [[ $1 != -- ]]; do
        [[ -x $1 ]] || {
            echo "FAIL: $1 is not an executable" >&2
            exit 1
        }
        shift
    done
    (($#)) && shift
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || {
            echo "FAIL: $tool is not installed" >&2
            exit 1
        }
    done
    work_dir=$(mktemp -d "${TMPDIR:-/tmp}/plummet-$name.XXXXXX")
    # Each window test keeps its recordings in its own data folder, not the user's. The program
    # makes the replays folder below it, never the data folder itself.
    export XDG_DATA_HOME="$work_dir/data"
    mkdir -p "$XDG_DATA_HOME"
    game_pid=""
    keep_work_dir=${KEEP_SCREENSHOTS:-0}
    trap end_window_test EXIT
    trap 'exit 1' HUP INT TERM # so that a stopped test still cleans up
}

# Sets frozen_env to the environment (for env) that freezes the time of day at the given
# "YYYY-MM-DD HH:MM:SS" with libfaketime: the obstacles' rolls are seeded from the clock, so a
# frozen clock makes a run repeatable. Only the time of day stands still; the monotonic clock
# that paces the game runs on. In a sanitizer build the preloaded library comes before
# AddressSanitizer's, which it allows, and the leak check at the end is left out: its
# stop-the-world step now and then aborts in a futex call under libfaketime. The runs on the
# real clock keep the leak check.
frozen_env=()
frozen_clock() {
    local library
    library=$(compgen -G '/usr/lib/*/faketime/libfaketime.so.1' | head -n 1 || true)
    [[ -n $library ]] || fail "libfaketime is not installed (Debian package faketime)"
    frozen_env=(TZ=UTC LD_PRELOAD="$library" FAKETIME="$1" FAKETIME_DONT_FAKE_MONOTONIC=1
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0")
}

# The end of a window test, set with `trap end_window_test EXIT`: the game (game_pid) and the X
# server stopped, and the work folder removed unless a failure asked to keep it (keep_work_dir).
end_window_test() {
    if [[ -n $game_pid ]] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" 2>/dev/null || true; fi
    stop_xvfb
    if ((keep_work_dir)); then
        echo "work folder kept in $work_dir"
    else
        rm -rf "$work_dir"
    fi
}

fail() {
    echo "FAIL: $*"
    keep_work_dir=1
    exit 1
}

# The size of the X server's screen; a test may set another before start_xvfb.
xvfb_screen_size=1280x1024

# Starts Xvfb with a screen of xvfb_screen_size on a display number it picks itself (written to
# the given file descriptor) and exports DISPLAY.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${xvfb_screen_size}x24" -nolisten tcp 3>"$work_dir/display" \
        >"$work_dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local display_number=""
    for _ in $(seq 1 100); do
        display_number=$(head -n 1 "$work_dir/display" 2>/dev/null || true)
        [[ -n $display_number ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ $display_number =~ ^[0-9]+$ ]] || fail "Xvfb did not start: $(cat "$work_dir/xvfb.log")"
    export DISPLAY=":$display_number"
    echo "Xvfb running on $DISPLAY"
}

stop_xvfb() {
    if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    xvfb_pid=""
}

# Repeats a command until it succeeds or the seconds run out; the command's own output is
# what the caller prints.
poll() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    while :; do
        if "$@"; then return 0; fi
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The colour of the bars around the picture, kLetterboxRgb of platform/scaling (a unit test
# checks that they agree).
letterbox_color='#000000'

window_id=""
shot_count=0
picture="" # the latest screenshot, brought back to the game's 640 x 350 pixels

# The 4:3 picture inside a window of the given size: integer, centred, bars around.
letterbox() {
    local width=$1 height=$2
    local picture_width=$width picture_height=$((width * 3 / 4))
    if ((picture_height > height)); then
        picture_height=$height
        picture_width=$((height * 4 / 3))
    fi
    echo "$picture_width $picture_height $(((width - picture_width) / 2)) $(((height - picture_height) / 2))"
}

window_width=0
window_height=0
picture_rect=() # width height left top, in window pixels

read_geometry() {
    window_width=0
    window_height=0
    while IFS='=' read -r key value; do
        case $key in
            WIDTH) window_width=$value ;;
            HEIGHT) window_height=$value ;;
        esac
    done < <(xdotool getwindowgeometry --shell "$window_id" 2>/dev/null)
    ((window_width > 0 && window_height > 0)) || return 1
    read -r -a picture_rect <<<"$(letterbox "$window_width" "$window_height")"
}

# Takes a screenshot of the window and samples it back to 640 x 350 at the pixel centres.
take_shot() {
    local name=$1
    read_geometry || return 1
    shot_count=$((shot_count + 1))
    local raw
    raw=$(printf '%s/%02d-%s-window.png' "$work_dir" "$shot_count" "$name")
    picture=$(printf '%s/%02d-%s.png' "$work_dir" "$shot_count" "$name")
    import -silent -window "$window_id" "$raw" 2>/dev/null || return 1
    convert "$raw" -alpha off -crop "${picture_rect[0]}x${picture_rect[1]}+${picture_rect[2]}+${picture_rect[3]}" \
        +repage -filter point -sample '640x350!' "$picture" 2>/dev/null
}

# Pixels of a colour (#RRGGBB) in a region of the latest picture, or of an image file.
count_color() {
    local color=$1 x=${2:-0} y=${3:-0} w=${4:-640} h=${5:-350} image=${6:-$picture}
    convert "$image" -crop "${w}x${h}+${x}+${y}" +repage -format '%c' histogram:info:- 2>/dev/null |
        awk -v color="$color" 'toupper($0) ~ toupper(color) "([^0-9A-Fa-f]|$)" { sum += $1 } END { print sum + 0 }'
}

# The bounding box "left top right bottom" of a colour in a region of the latest picture, or
# nothing when the colour is absent.
color_box() {
    local color=$1 x=${2:-0} y=${3:-0} w=${4:-640} h=${5:-350}
    [[ $(count_color "$color" "$x" "$y" "$w" "$h") -gt 0 ]] || return 0
    convert "$picture" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque "$color" \
        -fill white -opaque "$color" -format '%@' info:- 2>/dev/null |
        awk -F'[x+]' -v x="$x" -v y="$y" '{ print x + $3, y + $4, x + $3 + $1 - 1, y + $4 + $2 - 1 }'
}

percent() { echo $(($1 * 100 / (640 * 350))); }

# Whether the latest picture shows a crash: the red screen (#AA0000), or the end screen after
# it, the red dimmed (#550000) under white text, which a key sent during the red screen's two
# seconds brings at once.
crash_shown() {
    (($(percent "$(count_color '#AA0000')") >= 90 || $(percent "$(count_color '#550000')") >= 80))
}

# The plummet window, by its class: SDL's window is of class "plummet" (the program's name),
# Wine's of "plummet.exe". Its title names the game and then what the window shows ("plummet",
# "plummet — paused", ...), in UTF-8 that xdotool reads only in part.
plummet_window_class='^plummet(\.exe)?$'

window_gone() { ! xdotool search --class "$plummet_window_class" >/dev/null 2>&1; }

# The id of the plummet window once it appears within the seconds; nothing when none does.
# Shown windows only: Wine makes hidden ones of the program's class of its own.
find_plummet_window() {
    timeout "$1" xdotool search --sync --onlyvisible --class "$plummet_window_class" 2>/dev/null |
        head -n 1
}

# The title of the window (window_id) in UTF-8, as the window manager shows it (_NET_WM_NAME).
window_title() {
    LC_ALL=C.UTF-8 xprop -id "$window_id" -notype _NET_WM_NAME 2>/dev/null |
        sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}

# Waits until the end screen takes keys as choices: it drops those of its first half second
# (meant for the run that ended), and its title turns to "plummet" as that grace ends. Returns 1
# when it does not within ten seconds.
idle_title_shown() { [[ $(window_title) == plummet ]]; }
await_choice() { poll 10 idle_title_shown; }

# The act the latest screenshot shows: picture (white and the yellow face), aircraft (blue sky
# without the altitude line), descent (blue sky and the grey altitude line), crash (red),
# landing (green ground under the blue sky), end (the end screen: white text on a dimmed
# picture, none of the game's bright colours), or none (black, or between pictures).
shown=none
classify() {
    shown=none
    take_shot "$1" || return 0
    local white blue red green yellow
    read -r white blue red green yellow < <(convert "$picture" -format '%c' histogram:info:- 2>/dev/null |
        awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^#/ && length($i) == 7) c[toupper($i)] += $1 }
             END { print c["#FFFFFF"] + 0, c["#0000FF"] + 0, c["#AA0000"] + 0, c["#00AA00"] + 0, c["#FFFF55"] + 0 }')
    if (($(percent "$red") >= 90)); then
        shown=crash
    elif (($(percent "$white") >= 25 && $(percent "$yellow") >= 10)); then
        shown=picture
    elif (($(percent "$green") >= 25 && $(percent "$blue") >= 30)); then
        shown=landing
    elif (($(percent "$blue") >= 60)); then
        if (($(count_color '#AAAAAA' 0 0 112 14) >= 20)); then shown=descent; else shown=aircraft; fi
    elif ((blue == 0 && red == 0 && green == 0 && yellow == 0 && white >= 500 && white < 20000)); then
        shown=end
    fi
}

# The order in which a run shows its acts; the crash and the landing are both last, and the end
# screen follows them.
act_rank() {
    case $1 in
        picture) echo 1 ;;
        aircraft) echo 2 ;;
        descent) echo 3 ;;
        crash | landing) echo 4 ;;
        end) echo 5 ;;
        *) echo 0 ;;
    esac
}

# Polls the window until it shows the act. Returns 1 when the run went past it (or ended)
# first, 2 when the seconds ran out.
reach() {
    local act=$1 seconds=$2
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        kill -0 "$game_pid" 2>/dev/null || return 1
        classify "$act"
        [[ $shown == "$act" ]] && return 0
        (($(act_rank "$shown") > $(act_rank "$act"))) && return 1
        sleep 0.05
    done
    return 2
}
