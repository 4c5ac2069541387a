#!/usr/bin/env bash
# Faults thrown at the real plummet program in its SDL window on a private Xvfb server: the
# window closed, SIGTERM, SIGINT and SIGHUP at the title picture, the aircraft's flight, the descent,
# the crash screen, the landing and the end screen; no display; closed standard streams; the X
# connection cut and the window destroyed by another client; a flood of key events. Every case
# checks the exit status, that the program ends at once, and that neither its window nor a
# process of its session is left; a fault at a point of a run, that the run's recording in the
# replays folder is a script that plays.
#
# Usage: tests/window_faults.sh PLUMMET CLOSE_WINDOW CASE...
#   CLOSE_WINDOW  the helper that sends a window WM_DELETE_WINDOW (tests/close_window.cpp)
#   CASE          FAULT@POINT, FAULT one of close sigterm sigint sighup xkill destroy, POINT one of
#                 picture aircraft descent crash landing end (the end screen after the run);
#                 or one of no-display,
#                 no-display-terminal, no-display-stdout-closed, stdout-closed, streams-closed,
#                 flood@title, flood@descent
# The landing and the flood cases freeze the time of day with libfaketime (package faketime):
# the obstacles' rolls are seeded from the clock, so a frozen clock makes the whole run
# repeatable. Screenshots are kept when a check fails, or always with KEEP_SCREENSHOTS=1.
set -euo pipefail

if (($# < 3)); then
    echo "usage: $0 PLUMMET CLOSE_WINDOW CASE..." >&2
    exit 2
fi
binary=$1
close_window=$2
shift 2
# shellcheck source-path=SCRIPTDIR source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
start_window_test faults "$binary" "$close_window" -- Xvfb xdotool import convert script setsid
flood_pid=""
failures=0

stop_game() {
    if [[ -n $game_pid ]] && kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null || true
        wait "$game_pid" 2>/dev/null || true
    fi
    game_pid=""
}

cleanup() {
    stop_flood
    stop_game
    end_window_test
}
trap cleanup EXIT

# A failed check of one case; the other cases still run.
case_failed() {
    echo "  FAIL: $*"
    failures=$((failures + 1))
    keep_work_dir=1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- Starting the game ------------------------------------------------------------------------

# A frozen wall clock fixes the run's starting time of day, and with it every roll of a run whose
# virtual timeline the keys do not move (none in the title picture's wait, which a key cuts
# short). With no other key than the named ones the runs go the same way every time: starting at
# 00:00:20, a space sent during the aircraft's flight (and so read in the first descent frame)
# lands safely after 1108 frames; starting at 00:02:00 no obstacle touches the jumper, so
# without a space the ground ends the descent in frame 300, keys that steer nothing or not.
# (Found with headless runs of those scripts.)
landing_clock="2024-01-01 00:00:20"
flood_clock="2024-01-01 00:02:00"

# What the game is started with: --once for the cases that need its run's own end.
game_options=()

# Starts the game in a session of its own, so that anything it leaves behind can be found;
# SIGINT and SIGTERM at their defaults, as from a desktop or a terminal (a background job of a
# script would otherwise ignore SIGINT). streams: open, stdout-closed or all-closed.
start_game() {
    local streams=$1
    shift
    local -a command=(env "--default-signal=INT,TERM" "$@" setsid "$binary" "${game_options[@]}")
    case $streams in
        open) "${command[@]}" </dev/null >"$work_dir/stdout" 2>"$work_dir/stderr" & ;;
        stdout-closed) "${command[@]}" </dev/null >&- 2>"$work_dir/stderr" & ;;
        all-closed) "${command[@]}" <&- >&- 2>&- & ;;
    esac
    game_pid=$!
    touch "$work_dir/started"
    window_id=$(find_plummet_window 30) || true
    [[ -n $window_id ]] || fail "no plummet window appeared; stderr: $(cat "$work_dir/stderr" 2>/dev/null)"
}

# --- What the window shows --------------------------------------------------------------------

# --- How a run ended ---------------------------------------------------------------------------

exit_status=0
ended_after_ms=0
# Waits for the game to end (within 5 s of started_ms), then checks that neither its window nor
# any process of its session is left.
check_ended() {
    local started_ms=$1
    local what=$2
    local deadline=$((SECONDS + 5))
    while kill -0 "$game_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.02; done
    if kill -0 "$game_pid" 2>/dev/null; then
        case_failed "$what: plummet still runs 5 s later"
        stop_game
        return 1
    fi
    ended_after_ms=$(($(now_ms) - started_ms))
    exit_status=0
    wait "$game_pid" || exit_status=$?
    local session=$game_pid
    game_pid=""
    poll 5 window_gone || case_failed "$what: a plummet window is left"
    local left
    left=$(pgrep -s "$session" || true)
    [[ -z $left ]] || case_failed "$what: processes of its session are left: $left"
    return 0
}

# The run's recording in the replays folder, however the run was stopped, is a script that a
# headless run plays to its end.
recording_note=""
check_recording() {
    local what=$1
    newest=$(find "$XDG_DATA_HOME/plummet/replays" -name '*.txt' -newer "$work_dir/started" 2>/dev/null |
        sort | tail -n 1)
    if [[ -z $newest ]]; then
        case_failed "$what: no recording in the replays folder"
        return
    fi
    local status=0
    "$binary" --headless --script "$newest" >/dev/null 2>"$work_dir/replay-stderr" || status=$?
    ((status == 0)) || case_failed "$what: the recording $(basename "$newest") does not replay" \
        "(status $status: $(cat "$work_dir/replay-stderr"))"
    local keys
    keys=$(grep -c '^key ' "$newest" || true)
    recording_note="recording $(basename "$newest") of $keys keys replays"
}

apply_fault() {
    case $1 in
        close) "$close_window" "$window_id" ;;
        sigterm) kill -TERM "$game_pid" ;;
        sigint) kill -INT "$game_pid" ;;
        sighup) kill -HUP "$game_pid" ;; # the terminal closed: as SIGTERM
        xkill) xdotool windowkill "$window_id" ;;    # what xkill does: the X connection is cut
        destroy) xdotool windowclose "$window_id" ;; # another client destroys the window
    esac
}

# One fault at one point of a run. A point missed (the run went past it before a screenshot
# caught it) is tried again in a new run.
fault_at() {
    local fault=$1 act=$2
    local -a env=()
    if [[ $act == landing ]]; then
        frozen_clock "$landing_clock"
        env=("${frozen_env[@]}")
    fi
    local attempt
    for attempt in 1 2 3; do
        start_game open "${env[@]}"
        local result=0
        if [[ $act == landing ]]; then
            # Sent during the aircraft's flight, the space is queued until the first descent
            # frame reads it.
            reach aircraft 30 || result=$?
            ((result == 0)) && xdotool key --window "$window_id" space
        fi
        local seconds=30
        [[ $act == landing || $act == end ]] && seconds=120
        ((result == 0)) && reach "$act" "$seconds" || result=$?
        if ((result == 0)); then
            local started_ms
            started_ms=$(now_ms)
            apply_fault "$fault"
            check_ended "$started_ms" "$fault at the $act" || return 0
            case $fault in
                close | sigterm | sigint | sighup)
                    ((exit_status == 0)) || case_failed "$fault at the $act: exit status $exit_status"
                    ;;
                xkill | destroy)
                    # Xlib ends the program itself, with its message and status 1.
                    ((exit_status > 0 && exit_status < 128)) ||
                        case_failed "$fault at the $act: exit status $exit_status"
                    ;;
            esac
            check_recording "$fault at the $act"
            # A run stopped before its end is kept as one that was quit.
            if [[ -n $newest && $fault != xkill && $fault != destroy && $act != end &&
                $newest != *_quit.txt ]]; then
                case_failed "$fault at the $act: the recording is $(basename "$newest"), not one quit"
            fi
            echo "  $fault at the $act: exit status $exit_status after ${ended_after_ms} ms," \
                "no window and no process left; $recording_note"
            return 0
        fi
        stop_game
        ((result == 2)) && break
        [[ $act == landing ]] && break # a repeatable run that did not land will not land
        echo "  attempt $attempt went past the $act before a screenshot caught it"
    done
    case_failed "$fault at the $act: the $act was never caught on screen (last seen: $shown)"
}

# --- Without a display, with closed streams ---------------------------------------------------

report_pattern='^Illegal function call in module PLUMMET  at address [0-9A-F]{4}:[0-9A-F]{4}$'

# Standard input a pipe that stays open: a key wait would block on it.
no_display() {
    mkfifo "$work_dir/stdin"
    sleep 60 >"$work_dir/stdin" &
    local holder=$!
    local started_ms status=0
    started_ms=$(now_ms)
    touch "$work_dir/started"
    timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY "$binary" <"$work_dir/stdin" \
        >"$work_dir/stdout" 2>"$work_dir/stderr" || status=$?
    local took_ms=$(($(now_ms) - started_ms))
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    ((status == 1)) || case_failed "no display: exit status $status"
    ((took_ms < 5000)) || case_failed "no display: took $took_ms ms (a key wait?)"
    if [[ $(wc -l <"$work_dir/stdout") -ne 1 ]] || ! grep -qE "$report_pattern" "$work_dir/stdout"; then
        case_failed "no display: standard output is not the one-line report: $(cat "$work_dir/stdout")"
    fi
    if [[ -n $(find "$XDG_DATA_HOME/plummet/replays" -name '*.txt' -newer "$work_dir/started" 2>/dev/null) ]]; then
        case_failed "no display: a run that showed nothing was kept as a recording"
    fi
    echo "  no display: exit status $status after $took_ms ms; standard output: $(cat "$work_dir/stdout")"
}

# On a terminal the report asks for a key and waits for it.
no_display_terminal() {
    local started_ms status=0
    started_ms=$(now_ms)
    (
        sleep 2
        printf x
    ) | timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY script -qec "$binary" /dev/null \
        >"$work_dir/terminal" 2>&1 || status=$?
    local took_ms=$(($(now_ms) - started_ms))
    ((status == 1)) || case_failed "no display on a terminal: exit status $status"
    grep -qE "$report_pattern" <<<"$(tr -d '\r' <"$work_dir/terminal")" ||
        case_failed "no display on a terminal: no report: $(cat "$work_dir/terminal")"
    grep -q 'Hit any key to return to system' "$work_dir/terminal" ||
        case_failed "no display on a terminal: no key prompt"
    # The key came 2 s after the start; ending earlier means it did not wait for it.
    ((took_ms >= 1900)) || case_failed "no display on a terminal: ended after $took_ms ms, before the key"
    echo "  no display on a terminal: the report, the key prompt, a wait for the key;" \
        "exit status $status after $took_ms ms"
}

no_display_stdout_closed() {
    local started_ms status=0
    started_ms=$(now_ms)
    timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY "$binary" </dev/null >&- 2>"$work_dir/stderr" ||
        status=$?
    local took_ms=$(($(now_ms) - started_ms))
    ((status == 1)) || case_failed "no display, stdout closed: exit status $status"
    ((took_ms < 5000)) || case_failed "no display, stdout closed: took $took_ms ms"
    grep -q 'no display' "$work_dir/stderr" ||
        case_failed "no display, stdout closed: no message on stderr: $(cat "$work_dir/stderr")"
    echo "  no display, stdout closed: exit status $status after $took_ms ms"
}

# Whether one of the game's standard streams is a socket: the X connection took its number.
stream_is_socket() {
    local fd target
    for fd in "$@"; do
        target=$(readlink "/proc/$game_pid/fd/$fd" 2>/dev/null || true)
        [[ $target == socket:* ]] && return 0
    done
    return 1
}

# Started with standard output closed, the game plays its whole run without a key (to the
# crash ending) and ends normally.
stdout_closed() {
    game_options=(--once)
    start_game stdout-closed
    game_options=()
    reach descent 30 || true
    if stream_is_socket 1; then
        case_failed "stdout closed: the X connection took standard output's number" \
            "($(readlink "/proc/$game_pid/fd/1"))"
    fi
    local started_ms
    started_ms=$(now_ms)
    local deadline=$((SECONDS + 60))
    while kill -0 "$game_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
    check_ended "$started_ms" "stdout closed" || return 0
    ((exit_status == 0)) || case_failed "stdout closed: exit status $exit_status"
    echo "  stdout closed: the whole run played to its end, exit status $exit_status"
}

streams_closed() {
    start_game all-closed
    local result=0
    reach descent 30 || result=$?
    ((result == 0)) || {
        case_failed "all streams closed: no descent"
        stop_game
        return 0
    }
    if stream_is_socket 0 1 2; then
        case_failed "all streams closed: the X connection took a standard stream's number"
    fi
    local started_ms
    started_ms=$(now_ms)
    "$close_window" "$window_id"
    check_ended "$started_ms" "all streams closed" || return 0
    ((exit_status == 0)) || case_failed "all streams closed: exit status $exit_status"
    echo "  stdin, stdout and stderr closed: the descent played, the window closed, exit status $exit_status"
}

# --- A flood of keys ---------------------------------------------------------------------------

# A field of the game's /proc status in kB; nothing once the process has ended.
memory_kb() { awk -v field="$1:" '$1 == field { print $2 }' "/proc/$game_pid/status" 2>/dev/null || true; }

# SDL allocates and frees about 32 kB (iconv_open) for every key event. AddressSanitizer's
# quarantine holds freed memory back, so in a sanitizer build the flood's memory is reported
# but not bounded; the Release build bounds it.
memory_bounded=1
# grep reads all of ldd's lines: with -q it would stop at the first match, and ldd, cut off by
# SIGPIPE, would fail the pipeline (pipefail), as if the build had no sanitizer.
if ldd "$binary" 2>/dev/null | grep libasan >/dev/null; then memory_bounded=0; fi
memory_grew() { ((memory_bounded && $2 - $1 >= 32768)); }
memory_note=""
((memory_bounded)) || memory_note=" (sanitizer build: reported, not bounded)"

# Sends key-downs of x (which the game ignores) to the window, 500 at a time, until stop_flood;
# counts them in the file. The count is exact once stop_flood has returned: the flood stops
# between two batches, and a batch that failed (the window gone) ends it uncounted.
flood_sent=0
start_flood() {
    local keys
    keys=$(printf 'x %.0s' $(seq 1 500))
    echo 0 >"$work_dir/flood_count"
    rm -f "$work_dir/flood_stop"
    (
        sent=0
        # shellcheck disable=SC2086
        while [[ ! -e $work_dir/flood_stop ]] &&
            xdotool key --window "$window_id" --delay 0 $keys 2>/dev/null; do
            sent=$((sent + 500))
            echo "$sent" >"$work_dir/flood_count"
        done
    ) &
    flood_pid=$!
}

# Stops the flood and waits until its last batch is sent; sets flood_sent.
stop_flood() {
    [[ -n $flood_pid ]] || return 0
    touch "$work_dir/flood_stop"
    local deadline=$((SECONDS + 20))
    while kill -0 "$flood_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
    if kill -0 "$flood_pid" 2>/dev/null; then
        pkill -KILL -P "$flood_pid" 2>/dev/null || true
        kill -KILL "$flood_pid" 2>/dev/null || true
    fi
    wait "$flood_pid" 2>/dev/null || true
    flood_pid=""
    flood_sent=$(cat "$work_dir/flood_count")
}

# Every key-down the window takes during a run is in its recording (a full queue drops it from
# the queue, not from the run), so the recording holds exactly the x the flood sent.
check_flood_count() {
    local what=$1 recording=$2 taken
    taken=$(grep -c '^key [0-9.]* x$' "$recording" || true)
    ((taken == flood_sent)) ||
        case_failed "$what: $flood_sent key-downs of x sent, but the recording took $taken"
    flood_note="$flood_sent key-downs of x sent, $taken in the recording"
}

# How the run of a recording went, from the program itself: the recording played again headless
# with a capture, whose frames.csv has the act and the descent's state of every shown frame.
# Sets replay_csv; returns 1 (with a failed case) when the recording does not play.
replay_csv=""
replay_recording() {
    local what=$1 recording=$2 capture="$work_dir/replay-$shot_count-$RANDOM"
    local status=0
    "$binary" --headless --script "$recording" --capture "$capture" >/dev/null \
        2>"$work_dir/replay-stderr" || status=$?
    if ((status != 0)); then
        case_failed "$what: the recording does not replay (status $status: $(cat "$work_dir/replay-stderr"))"
        return 1
    fi
    replay_csv="$capture/frames.csv"
}

# The descent frames from a key-down at the given virtual time (ms) to the canopy it opened:
# "opened N" when the Nth frame shown after the key has the canopy open, "ended N" when the run
# met an obstacle or the ground after N frames first, "never N" when neither happened. A frame's
# row holds the state at its pause, before that frame reads its key, so a key read by the frame
# it came in shows in the next row; with 15 keys queued ahead of it, in the 16th.
canopy_after() {
    awk -F, -v key_ms="$1" '
        NR == 1 { next }
        $3 == "descent" && $2 + 0 > key_ms { frames++; if ($12 == 1) { result = "opened"; exit } }
        $3 == "crash" || $3 == "landing" { result = "ended"; exit }
        END { print (result == "" ? "never" : result), frames + 0 }' "$replay_csv"
}

# Thousands of keys during the title picture's wait and the aircraft's flight, where nothing
# reads them: the queue keeps 15 and drops the rest, so a space sent after them is read within
# 15 frames and opens the canopy. An unbounded queue would hold it behind the thousands.
# The flood cuts the title picture's wait short at a moment of its own, and with it moves every
# roll: an obstacle may end a run before the canopy opens. The run's recording, played again,
# tells such a run from a lost key; it is then played again under another sky (another frozen
# time of day), since the same one would likely meet the same obstacle.
flood_title_clocks=("2024-01-01 21:52:00" "2024-01-01 09:17:00" "2024-01-01 15:31:00"
    "2024-01-01 03:44:00" "2024-01-01 18:06:00")
flood_title() {
    local clock attempt=0
    for clock in "${flood_title_clocks[@]}"; do
        attempt=$((attempt + 1))
        flood_title_once "$clock" && return 0
        echo "  attempt $attempt (clock $clock): an obstacle ended the run before the canopy opened"
    done
    case_failed "flood in the title: every run ended before the canopy opened"
}

# Returns 1 when an obstacle ended the run before the canopy could open.
flood_title_once() {
    local what="flood in the title" recording="$work_dir/flood-title-$1.txt"
    recording=${recording// /_}
    frozen_clock "$1"
    game_options=(--once --record "$recording")
    start_game open "${frozen_env[@]}"
    game_options=()
    # The flood starts once the title shows, so that every key it sends comes in the run.
    local result=0
    reach picture 30 || result=$?
    if ((result == 2)) || [[ $shown != picture && $shown != aircraft ]]; then
        case_failed "$what: the title was never seen (last seen: $shown)"
        stop_game
        return 0
    fi
    local rss_before hwm_before
    rss_before=$(memory_kb VmRSS)
    hwm_before=$(memory_kb VmHWM)
    start_flood
    result=0
    reach descent 60 || result=$?
    stop_flood
    if ((result != 0)); then
        # Only an obstacle in the first frames takes the run past the descent unseen.
        stop_game
        replay_recording "$what" "$recording" || return 0
        [[ $(canopy_after -1) == ended* ]] && return 1
        case_failed "$what: no descent seen (last seen: $shown)"
        return 0
    fi
    sleep 0.3 # a few frames read some of the queued keys, so the space finds room
    local rss_after hwm_after
    rss_after=$(memory_kb VmRSS)
    hwm_after=$(memory_kb VmHWM)
    local space_ms seen_ms=0
    space_ms=$(now_ms)
    xdotool key --window "$window_id" space 2>/dev/null || true
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)) && kill -0 "$game_pid" 2>/dev/null; do
        if take_shot canopy && (($(count_color '#55FFFF' 280 145 81 25) >= 20)); then
            seen_ms=$(($(now_ms) - space_ms))
            break
        fi
        sleep 0.05
    done
    local started_ms
    started_ms=$(now_ms)
    kill -0 "$game_pid" 2>/dev/null && "$close_window" "$window_id"
    check_ended "$started_ms" "$what" || return 0
    ((exit_status == 0)) || case_failed "$what: exit status $exit_status"

    # What the run did with the space, from its recording.
    replay_recording "$what" "$recording" || return 0
    local space_line
    space_line=$(grep -m 1 '^key [0-9.]* space$' "$recording" || true)
    if [[ -z $space_line ]]; then
        # The run had ended (and with it the program) before the space came.
        [[ $(canopy_after -1) == ended* ]] && return 1
        case_failed "$what: the space is not in the recording, though the run went on"
        return 0
    fi
    local key_ms outcome frames
    key_ms=$(awk '{ print $2 }' <<<"$space_line")
    read -r outcome frames <<<"$(canopy_after "$key_ms")"
    if [[ $outcome == ended ]] && ((frames < 16)); then return 1; fi
    check_flood_count "$what" "$recording"
    if [[ $outcome != opened ]] || ((frames > 16)); then
        case_failed "$what: the space taken at $key_ms ms after $flood_sent keys: canopy $outcome" \
            "after $frames frames (at most 16 with a queue of 15)"
        return 0
    fi
    ((seen_ms > 0)) || case_failed "$what: the run opened the canopy, but the window never showed it"
    ! memory_grew "$hwm_before" "$hwm_after" ||
        case_failed "$what: peak memory grew from $hwm_before to $hwm_after kB"
    echo "  $what: $flood_note; the space opened the canopy $frames frames after it in the run" \
        "and ${seen_ms} ms after it was sent in the window; VmRSS $rss_before -> $rss_after kB," \
        "VmHWM $hwm_before -> $hwm_after kB$memory_note"
    return 0
}

# Thousands of keys through the descent: the frames keep their pace of 50 ms (no obstacle at
# this clock, so the ground ends the run in frame 300, about 15 s after the first frame) and
# memory stays flat. The flood stops after 8 s, while the descent still runs, so that every key
# it sent is the run's and the recording can be held to the count.
flood_descent() {
    local what="flood in the descent" recording="$work_dir/flood-descent.txt"
    frozen_clock "$flood_clock"
    game_options=(--once --record "$recording")
    start_game open "${frozen_env[@]}"
    game_options=()
    local result=0
    reach descent 30 || result=$?
    ((result == 0)) || {
        case_failed "$what: no descent (last seen: $shown)"
        stop_game
        return 0
    }
    local descent_ms
    descent_ms=$(now_ms)
    local rss_before hwm_before
    rss_before=$(memory_kb VmRSS)
    hwm_before=$(memory_kb VmHWM)
    local rss_max=$rss_before hwm_last=$hwm_before rss=0 hwm=0
    start_flood
    local flood_end=$((SECONDS + 8)) deadline=$((SECONDS + 60))
    while kill -0 "$game_pid" 2>/dev/null && ((SECONDS < deadline)); do
        rss=$(memory_kb VmRSS)
        ((${rss:-0} > rss_max)) && rss_max=$rss
        hwm=$(memory_kb VmHWM)
        [[ -z $hwm ]] || hwm_last=$hwm
        if [[ -n $flood_pid ]] && ((SECONDS >= flood_end)); then
            stop_flood
            classify descent
            [[ $shown == descent ]] || case_failed "$what: the descent ended before the flood stopped"
        fi
        sleep 0.5
    done
    local took_ms=$(($(now_ms) - descent_ms))
    check_ended "$(now_ms)" "$what" || {
        stop_flood
        return 0
    }
    stop_flood
    ((exit_status == 0)) || case_failed "$what: exit status $exit_status"
    # 300 frames of 50 ms are 15 s; far more means the flood holds the frames up.
    ((took_ms < 30000)) || case_failed "$what: the run took $took_ms ms after the first frame"
    ! memory_grew "$hwm_before" "$hwm_last" ||
        case_failed "$what: peak memory grew from $hwm_before to $hwm_last kB"
    check_flood_count "$what" "$recording"
    replay_recording "$what" "$recording" || return 0
    local frames
    frames=$(awk -F, '$3 == "descent" { n++ } END { print n + 0 }' "$replay_csv")
    ((frames == 300)) || case_failed "$what: the run's descent had $frames frames, not 300"
    echo "  $what: $flood_note; the run ended $took_ms ms after its first frame was seen" \
        "(300 frames of 50 ms: 15 s); VmRSS $rss_before kB, at most $rss_max kB;" \
        "VmHWM $hwm_before -> $hwm_last kB$memory_note; exit status $exit_status"
}

# --- The cases ---------------------------------------------------------------------------------

start_xvfb
for case_name in "$@"; do
    echo "--- $case_name"
    case $case_name in
        no-display) no_display ;;
        no-display-terminal) no_display_terminal ;;
        no-display-stdout-closed) no_display_stdout_closed ;;
        stdout-closed) stdout_closed ;;
        streams-closed) streams_closed ;;
        flood@title) flood_title ;;
        flood@descent) flood_descent ;;
        *@*)
            fault=${case_name%@*}
            act=${case_name#*@}
            case $fault in close | sigterm | sigint | sighup | xkill | destroy) ;; *) fail "unknown fault $fault" ;; esac
            [[ $(act_rank "$act") -gt 0 ]] || fail "unknown point $act"
            fault_at "$fault" "$act"
            ;;
        *) fail "unknown case $case_name" ;;
    esac
done

((failures == 0)) || fail "$failures checks failed"
echo "PASS"
