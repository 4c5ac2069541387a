#!/usr/bin/env bash
# The command line's fault cases as one table: each row a set-up (a user's precious files, a
# full file system, a read-only one, a symbolic link, a file size limit, a full device, no
# display, ...), a command, the exit status and the message wanted. For every row, every file
# that was there before is byte-identical after (the same bytes, the same file) and no file is
# left behind, except those the row names as replaced; and standard error holds no control
# character. The full and read-only file systems are tmpfs mounts, made where the tests may
# mount (as root); elsewhere those rows are skipped, and said so.
# Usage: cli_faults.sh PLUMMET
# shellcheck disable=SC2317 # the set-ups and the clean-up are called by name
set -uo pipefail
plummet=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mounts=()
cleanup() {
    local m
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
    chattr -R -a -i "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0
skipped=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

can_mount=false
mkdir "$work/probe"
if mount -t tmpfs -o size=64k tmpfs "$work/probe" 2>/dev/null; then
    umount "$work/probe"
    can_mount=true
fi

# Whether files here take chattr's append-only and immutable flags (root on ext4, tmpfs, ...).
can_chattr=false
touch "$work/probe/flags"
if chattr +a "$work/probe/flags" 2>/dev/null; then
    chattr -a "$work/probe/flags"
    can_chattr=true
fi
rm -f "$work/probe/flags"

# A tmpfs at the path, mounted for the rest of the test.
mount_tmpfs() {
    mkdir -p "$1"
    mount -t tmpfs -o "size=$2" tmpfs "$1" || return 1
    mounts+=("$PWD/$1")
}

# Every file, folder and link under the folder: a file by its mode, owner, links, inode and
# contents; a file the row may replace by its mode, owner and links.
snapshot() {
    local f
    (cd "$1" && find . -mindepth 1 -print0 | sort -z | while IFS= read -r -d '' f; do
        if [[ -n ${removes:-} && " $removes " == *" ${f#./} "* ]]; then
            continue
        elif [[ -n ${changes:-} && " $changes " == *" ${f#./} "* ]]; then
            printf 'replaced %s %s\n' "$f" "$(stat -c '%a %u:%g %h' "$f")"
        elif [[ -L $f ]]; then
            printf 'link %s -> %s\n' "$f" "$(readlink "$f")"
        elif [[ -d $f ]]; then
            printf 'folder %s %s\n' "$f" "$(stat -c %a "$f")"
        elif [[ -f $f ]]; then
            printf 'file %s %s %s\n' "$f" "$(stat -c '%a %u:%g %h %i' "$f")" "$(sha256sum <"$f" | cut -c1-64)"
        else
            printf 'other %s\n' "$f"
        fi
    done)
}

# The files every row starts with.
precious_files() {
    printf 'precious\n' >precious.txt
    printf 'GIF89a, but precious\n' >precious.gif
    printf 'start 08:30:00.00\nkey 300 space\nrepeat 4000 4400 100 right\n' >jump.txt
    printf 'a file, not a folder\n' >afile
}

# row NAME STATUS MESSAGE -- ARGS...: runs the row in a folder of its own, after set_up_NAME
# when there is one. From the environment: limit (ulimit -f, in 512-byte blocks), stdout (where
# standard output goes), append_out and append_fd5 (a file of the row's that standard output, or
# descriptor 5, appends to), changes (files the row may replace, or append to), removes (files
# it may remove), needs (mount, root, chattr), env_prefix.
row() {
    local name=$1 want_status=$2 want_message=$3
    shift 4
    local dir=$work/rows/$name
    mkdir -p "$dir"
    if [[ ${needs:-} == mount && $can_mount != true ]]; then
        echo "SKIP $name: cannot mount a tmpfs here"
        skipped=$((skipped + 1))
        return
    fi
    if [[ ${needs:-} == chattr && $can_chattr != true ]]; then
        echo "SKIP $name: no chattr flags here"
        skipped=$((skipped + 1))
        return
    fi
    if [[ ${needs:-} == root && $(id -u) != 0 ]]; then
        echo "SKIP $name: needs root"
        skipped=$((skipped + 1))
        return
    fi
    # In this shell, so that the mounts it makes are taken down with the row.
    cd "$dir" || return
    local set_up=true
    precious_files || set_up=false
    if declare -F "set_up_$name" >/dev/null; then "set_up_$name" || set_up=false; fi
    cd "$work" || return
    if ! $set_up; then
        fail "$name: set-up failed"
        return
    fi
    local before after status=0
    before=$(snapshot "$dir")
    (
        cd "$dir" || exit 99
        [[ -n ${limit:-} ]] && ulimit -f "$limit"
        trap '' XFSZ # a write past the limit fails instead of killing the program
        [[ -n ${append_fd5:-} ]] && exec 5>>"$append_fd5"
        if [[ ${stdout:-} == closed ]]; then
            # shellcheck disable=SC2086 # env_prefix is words
            exec ${env_prefix:-} timeout 120 "$plummet" "$@" </dev/null >&- 2>"$work/err"
        fi
        if [[ -n ${append_out:-} ]]; then
            # shellcheck disable=SC2086 # env_prefix is words
            exec ${env_prefix:-} timeout 120 "$plummet" "$@" </dev/null >>"$append_out" 2>"$work/err"
        fi
        # shellcheck disable=SC2086 # env_prefix is words
        exec ${env_prefix:-} timeout 120 "$plummet" "$@" </dev/null >"${stdout:-$work/out}" 2>"$work/err"
    )
    status=$?
    after=$(snapshot "$dir")
    local ok=true
    if ((status != want_status)); then
        fail "$name: exit $status, wanted $want_status ($(head -c 300 "$work/err"))"
        ok=false
    fi
    if [[ -z $want_message ]]; then
        if [[ -s $work/err ]]; then
            fail "$name: unexpected standard error: $(head -c 300 "$work/err")"
            ok=false
        fi
    elif ! grep -qE -- "$want_message" "$work/err"; then
        fail "$name: standard error lacks /$want_message/: $(head -c 300 "$work/err")"
        ok=false
    fi
    if [[ $before != "$after" ]]; then
        fail "$name: the files changed:"
        diff <(echo "$before") <(echo "$after") | head -n 10
        ok=false
    fi
    if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$work/err"; then
        fail "$name: a control character reached standard error"
        ok=false
    fi
    # Each mount is taken down with its row.
    local m
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || fail "$name: $m stays mounted"; done
    mounts=()
    if $ok; then
        passed=$((passed + 1))
        printf 'ok   %-34s exit %d: %s\n' "$name" "$status" "$(head -n 1 "$work/err")"
    fi
}

# --- Set-ups ----------------------------------------------------------------------------------

set_up_script_as_hard_link() { ln jump.txt same-jump.txt; }
set_up_script_by_link() { ln -s jump.txt link.txt; }
set_up_gif_in_capture() { mkdir cap; }
set_up_capture_of_another_run() {
    "$plummet" --headless --script jump.txt --capture cap >/dev/null 2>&1
    printf 'my notes\n' >cap/notes.txt
}
set_up_record_link_then_refused() { ln -s precious.txt link.txt; }
set_up_gif_dangling_link() { ln -s nowhere/run.gif dangling.gif; }
set_up_record_into_folder() { mkdir folder; }
set_up_bad_script_with_outputs() { printf 'start 12:00:00.00\nkey 100 spacebar\n' >bad.txt; }
set_up_hostile_script() { printf 'start 12:00:00.00\n\033]0;pwned\007\033[2J\n' >hostile.txt; }
set_up_record_over_file_size_limit() { printf 'start 12:00:00.00\nrepeat 0 60000 5 left\n' >long.txt; }
set_up_no_display() { mkdir -p data/plummet/replays; }
fill() {
    dd if=/dev/zero of="$1/filler" bs=4096 2>/dev/null || true # until it is full
}
set_up_full_gif() {
    mount_tmpfs full 256k && cp precious.gif full/ && fill full
}
set_up_full_capture() { mount_tmpfs full 256k && fill full; }
set_up_full_record() {
    mount_tmpfs full 256k && cp precious.txt full/ && fill full
}
set_up_full_new_record() { mount_tmpfs full 256k && fill full; }
read_only() {
    mount_tmpfs ro 64k && cp precious.txt precious.gif ro/ && mount -o remount,ro ro
}
set_up_read_only_capture() { read_only; }
set_up_read_only_record() { read_only; }
set_up_read_only_gif() { read_only; }
set_up_replaced_through_link() { ln -s precious.gif link.gif; }
set_up_gif_hard_linked() { ln precious.gif other.gif; }
set_up_record_hard_linked() { mkdir elsewhere && ln precious.txt elsewhere/other.txt && ln -s precious.txt link.txt; }
set_up_replaced_keeps_owner() { chown 1234:2345 precious.gif precious.txt && chmod 640 precious.gif; }
long_name=$(printf 'n%.0s' {1..251})
set_up_long_names() { cp precious.gif "$long_name.gif" && cp precious.txt "$long_name.txt"; }
dead_pid=$(sh -c 'echo $$')
set_up_stale_temporaries() {
    printf 'left by a killed run\n' >".plummet-$dead_pid-0.tmp"
    printf 'a running one' >".plummet-$$-0.tmp"
    printf 'not ours\n' >".plummet-$dead_pid-0.tmp.keep"
}
set_up_append_only_gif() { chattr +a precious.gif; }
set_up_immutable_record() { chattr +i precious.txt; }
set_up_append_only_folder() { mkdir box && cp precious.gif box/ && chattr +a box; }
set_up_immutable_folder() { mkdir box && chattr +i box; }
set_up_bind_mounted_gif() {
    printf 'mounted over precious.gif\n' >mounted.gif
    mount --bind mounted.gif precious.gif && mounts+=("$PWD/precious.gif")
}
set_up_sticky_other_gif() {
    chmod 755 "$work" && chmod 1777 . && chown 4321:4321 precious.gif && chmod 666 precious.gif
}
set_up_unreadable_replays() { chmod 755 "$work" && mkdir -p data/plummet/replays && chmod 700 data/plummet/replays; }
set_up_unreadable_replay_last() { set_up_unreadable_replays; }
log_file() { printf 'my log\n' >"$1"; }
set_up_gif_appended_to_stdout() { log_file log.bin; }
set_up_record_appended_to_stdout() { log_file log.txt; }
set_up_gif_appended_to_fd5() { log_file log.bin; }
set_up_gif_link_to_stdout() { log_file log.bin && ln -s /dev/stdout out.gif; }

# --- The table --------------------------------------------------------------------------------

# Options refused before anything.
row empty_gif 2 '^plummet: --gif needs a file, not an empty name$' -- --headless --script jump.txt --gif ""
row empty_record 2 '^plummet: --record needs a file, not an empty name$' -- --headless --script jump.txt --record ""
row empty_capture 2 '^plummet: --capture needs a folder, not an empty name$' -- --headless --script jump.txt --capture ""
row empty_replay 2 '^plummet: --replay needs a file, not an empty name$' -- --replay ""
row script_twice 2 '^plummet: --script is given twice$' -- --headless --script jump.txt --script precious.txt --record precious.txt
row replay_recorded_over 2 '^plummet: --record writes a jump of your own' -- --replay jump.txt --record jump.txt --once
row hostile_option 2 "^plummet: unknown option '--x\\\\x1b\\]0;pwned\\\\x07'" -- $'--x\e]0;pwned\a'
# One file named twice, however spelled.
row record_and_gif_one_file 2 "^plummet: --record and --gif name the same file './out'$" -- --headless --script jump.txt --record out --gif ./out
row script_as_hard_link 2 "^plummet: --script and --record name the same file 'same-jump.txt'$" -- --headless --script jump.txt --record same-jump.txt
row script_by_link 2 "^plummet: --script and --gif name the same file 'link.txt'$" -- --headless --script jump.txt --gif link.txt
row gif_in_capture 2 "^plummet: --gif names 'cap/000001.png', a file of the capture in 'cap'$" -- --headless --script jump.txt --capture cap --gif cap/000001.png
# A later check refuses: the outputs before it are untouched.
row record_then_capture_refused 2 "^plummet: cannot make capture folder 'afile/sub': Not a directory$" -- --headless --script jump.txt --record precious.txt --capture afile/sub
row gif_then_record_refused 2 "^plummet: cannot write recording '/nonexistent/x.txt': No such file or directory$" -- --headless --script jump.txt --gif precious.gif --record /nonexistent/x.txt
row record_link_then_refused 2 "^plummet: cannot make capture folder 'afile/sub'" -- --headless --script jump.txt --record link.txt --capture afile/sub
row capture_of_another_run 2 "^plummet: capture folder 'cap' holds the frames of another run \\('cap/frames.csv'\\)" -- --headless --script jump.txt --capture cap --record precious.txt
row record_into_folder 2 "^plummet: cannot write recording 'folder': Is a directory$" -- --headless --script jump.txt --record folder --gif precious.gif
set_up_record_dangling_link() { ln -s nowhere/run.txt dangling.txt; }
env_prefix="env -u DISPLAY -u WAYLAND_DISPLAY" row record_dangling_link 2 "^plummet: cannot write recording 'dangling.txt': No such file or directory$" -- --record dangling.txt --once
row gif_dangling_link 2 "^plummet: cannot write GIF 'dangling.gif': No such file or directory$" -- --headless --script jump.txt --gif dangling.gif
row bad_script_with_outputs 2 "^plummet: bad.txt:2: unknown key name 'spacebar'$" -- --headless --script bad.txt --record precious.txt --gif precious.gif --capture cap
row hostile_script 2 '^plummet: hostile.txt:2: .*\\x1b' -- --headless --script hostile.txt --record precious.txt
# Full devices: the recording's first line fails before the run, nothing else is written.
row record_to_full_device 2 "^plummet: cannot write recording '/dev/full': No space left on device$" -- --headless --script jump.txt --record /dev/full --capture cap --gif precious.gif
row gif_to_full_device 2 "^plummet: cannot write GIF '/dev/full': No space left on device$" -- --headless --script jump.txt --gif /dev/full
stdout=/dev/full row help_to_full_device 2 '^plummet: cannot write the help: No space left on device$' -- --help
stdout=closed row help_to_closed_stdout 2 '^plummet: cannot write the help: Bad file descriptor$' -- --help
stdout=closed row version_to_closed_stdout 2 '^plummet: cannot write the version: Bad file descriptor$' -- --version
stdout=/dev/full row version_to_full_device 2 '^plummet: cannot write the version: No space left on device$' -- --version
# Writes that fail during the run: what was written goes, the old file stays.
limit=64 row gif_over_file_size_limit 2 "^plummet: cannot write GIF 'precious.gif': File too large$" -- --headless --script jump.txt --gif precious.gif
limit=4 row record_over_file_size_limit 2 "^plummet: cannot write recording 'precious.txt': File too large$" -- --headless --script long.txt --record precious.txt
limit=4 row capture_over_file_size_limit 2 "^plummet: cannot write capture 'deep/cap/([0-9]+\\.png|frames\\.csv)': File too large$" -- --headless --script jump.txt --capture deep/cap
# One output failing during the run replaces nothing: the recording, whole, is not put in place.
limit=64 row gif_fails_replaces_nothing 2 "^plummet: cannot write GIF 'precious.gif': File too large$" -- --headless --script jump.txt --record precious.txt --gif precious.gif
needs=mount row full_gif 2 "^plummet: cannot write GIF 'full/precious.gif': No space left on device$" -- --headless --script jump.txt --gif full/precious.gif
needs=mount row full_capture 2 "^plummet: cannot (write capture|make capture folder) 'full/cap[^']*': No space left on device$" -- --headless --script jump.txt --capture full/cap
needs=mount row full_record 2 "^plummet: cannot write recording 'full/precious.txt': No space left on device$" -- --headless --script jump.txt --record full/precious.txt
needs=mount row full_new_record 2 "^plummet: cannot write recording 'full/new.txt': No space left on device$" -- --headless --script jump.txt --record full/new.txt
needs=mount row read_only_capture 2 "^plummet: cannot make capture folder 'ro/sub': Read-only file system$" -- --headless --script jump.txt --capture ro/sub
needs=mount row read_only_record 2 "^plummet: cannot write recording 'ro/precious.txt': Read-only file system$" -- --headless --script jump.txt --record ro/precious.txt
needs=mount row read_only_gif 2 "^plummet: cannot write GIF 'ro/new.gif': Read-only file system$" -- --headless --script jump.txt --gif ro/new.gif
# The window's outputs are checked as the headless run's, before a window is tried.
env_prefix="env -u DISPLAY -u WAYLAND_DISPLAY" row window_record_then_capture_refused 2 "^plummet: cannot make capture folder 'afile/sub': Not a directory$" -- --record precious.txt --capture afile/sub --once
# No display: the report's status, and no file touched (nor the replays folder).
env_prefix="env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=$work/rows/no_display/data" row no_display 1 '^plummet: no display' -- --record precious.txt --capture cap
# Accepted: a file replaced whole, a link kept and the file it names replaced.
changes="precious.txt" row replaced_whole 0 '' -- --headless --script jump.txt --record precious.txt
changes="precious.gif" row replaced_through_link 0 '' -- --headless --script jump.txt --gif link.gif
# A file with other hard links is refused before the run, the links named.
row gif_hard_linked 2 "^plummet: cannot write GIF 'precious.gif': the file has 1 other name \\(hard links: 'other.gif'\\), which would keep the old bytes; remove them or name another file$" -- --headless --script jump.txt --record new.txt --gif precious.gif
row record_hard_linked 2 "^plummet: cannot write recording 'link.txt': the file has 1 other name \\(hard links elsewhere\\)" -- --headless --script jump.txt --record link.txt --capture cap
# A name of any legal length is replaced: the file written beside it has none, or a short one.
changes="$long_name.gif $long_name.txt" row long_names 0 '' -- --headless --script jump.txt --gif "$long_name.gif" --record "$long_name.txt"
# A temporary file of a process no longer running goes with the next run in its folder.
changes="precious.gif" removes=".plummet-$dead_pid-0.tmp" row stale_temporaries 0 '' -- --headless --script jump.txt --gif precious.gif
[[ -e $work/rows/stale_temporaries/.plummet-$dead_pid-0.tmp ]] && fail "stale_temporaries: a dead process's file stays"
[[ $(head -c 6 "$work/rows/long_names/$long_name.gif") == GIF89a ]] || fail "long_names: no GIF"
# What keeps a name from being replaced is found before the run.
needs=chattr row append_only_gif 2 "^plummet: cannot write GIF 'precious.gif': the file is append-only \\(chattr \\+a\\), which no new file can replace$" -- --headless --script jump.txt --record new.txt --gif precious.gif
needs=chattr row immutable_record 2 "^plummet: cannot write recording 'precious.txt': the file is immutable \\(chattr \\+i\\)$" -- --headless --script jump.txt --record precious.txt --capture cap
needs=chattr row append_only_folder 2 "^plummet: cannot write GIF 'box/precious.gif': its folder 'box' is append-only \\(chattr \\+a\\): no file can be renamed into it$" -- --headless --script jump.txt --gif box/precious.gif
needs=chattr row immutable_folder 2 "^plummet: cannot write recording 'box/new.txt': its folder 'box' is immutable \\(chattr \\+i\\)$" -- --headless --script jump.txt --record box/new.txt
needs=mount row bind_mounted_gif 2 "^plummet: cannot write GIF 'precious.gif': the file is mounted in place \\(a bind mount\\), which no new file can replace$" -- --headless --script jump.txt --gif precious.gif
needs=root env_prefix="setpriv --reuid=1234 --regid=1234 --clear-groups" row sticky_other_gif 2 "^plummet: cannot write GIF 'precious.gif': the file is another user's, in a sticky folder: only they may replace it$" -- --headless --script jump.txt --gif precious.gif
# A replays folder that cannot be read says so, with the reason (run as another user).
as_other="setpriv --reuid=1234 --regid=1234 --clear-groups"
needs=root env_prefix="env XDG_DATA_HOME=$work/rows/unreadable_replays/data $as_other" row unreadable_replays 2 "^plummet: cannot list: cannot read the replays folder '.*/unreadable_replays/data/plummet/replays': Permission denied$" -- --replays
needs=root env_prefix="env XDG_DATA_HOME=$work/rows/unreadable_replay_last/data $as_other" row unreadable_replay_last 2 "^plummet: no kept jump to watch: cannot read the replays folder '.*/plummet/replays': Permission denied$" -- --replay last
# Root replacing a user's file keeps its owner, group and mode.
needs=root changes="precious.gif precious.txt" row replaced_keeps_owner 0 '' -- --headless --script jump.txt --gif precious.gif --record precious.txt
# A descriptor named as a file is written through, in its own mode: appended to, never replaced.
changes="log.bin" append_out=log.bin row gif_appended_to_stdout 0 '' -- --headless --script jump.txt --gif /dev/stdout
changes="log.txt" append_out=log.txt row record_appended_to_stdout 0 '' -- --headless --script jump.txt --record /dev/stdout
changes="log.bin" append_fd5=log.bin row gif_appended_to_fd5 0 '' -- --headless --script jump.txt --gif /proc/self/fd/5
changes="log.bin" append_out=log.bin row gif_link_to_stdout 0 '' -- --headless --script jump.txt --gif out.gif
stdout=closed row gif_to_closed_stdout 2 "^plummet: cannot write GIF '/dev/stdout': Bad file descriptor$" -- --headless --script jump.txt --gif /dev/stdout --record precious.txt
for appended in gif_appended_to_stdout/log.bin gif_appended_to_fd5/log.bin gif_link_to_stdout/log.bin; do
    [[ $(head -c 13 "$work/rows/$appended") == $'my log\nGIF89a' ]] || fail "$appended: not the old bytes, then the GIF"
done
[[ $(sed -n '1p;2s/,.*//p' "$work/rows/record_appended_to_stdout/log.txt") == $'my log\n#! recorded by plummet 1.0.0' ]] ||
    fail "record_appended_to_stdout: not the old line, then the recording"
# Into a pipe, as it stands.
(cd "$work" && "$plummet" --headless --script rows/empty_gif/jump.txt --gif /dev/stdout 2>"$work/err" | cat >"$work/piped.gif")
if [[ $(head -c 6 "$work/piped.gif") == GIF89a && ! -s $work/err ]]; then
    passed=$((passed + 1))
    echo "ok   gif_into_pipe"
else
    fail "gif_into_pipe: $(head -c 300 "$work/err")"
fi

# A signal ends a headless run with nothing half made left: no temporary file, no half capture,
# every old file as it was (HUP ends it as TERM does). The GIF goes into a FIFO read by no one, so that the run stands
# still mid-way, its capture and recording begun; PIPE comes from closing the FIFO's reader.
mkfifo "$work/fifo"
for signal in TERM INT HUP PIPE QUIT; do
    dir=$work/rows/signal_$signal
    mkdir -p "$dir"
    (cd "$dir" && precious_files && printf 'start 12:00:00.00\nrepeat 0 60000 5 left\n' >long.txt)
    before=$(snapshot "$dir")
    (cd "$dir" && exec "$plummet" --headless --script long.txt --capture cap --record precious.txt --gif "$work/fifo" 2>"$work/err") &
    pid=$!
    exec 7<"$work/fifo"
    for _ in {1..500}; do
        [[ -e $dir/cap/000003.png ]] && break
        sleep 0.01
    done
    [[ -e $dir/cap/000003.png ]] || fail "signal_$signal: the run did not start its capture"
    if [[ $signal == PIPE ]]; then exec 7<&-; else kill -s "$signal" "$pid"; fi
    wait "$pid"
    status=$?
    exec 7<&- 2>/dev/null
    after=$(snapshot "$dir")
    want=$((128 + $(kill -l "$signal")))
    [[ $signal == HUP ]] && want=$((128 + $(kill -l TERM))) # a closed terminal ends it as TERM does
    if ((status != want)); then
        fail "signal_$signal: exit $status, wanted $want ($(head -c 300 "$work/err"))"
    elif [[ $before != "$after" ]]; then
        fail "signal_$signal: the files changed:"
        diff <(echo "$before") <(echo "$after") | head -n 10
    else
        passed=$((passed + 1))
        printf 'ok   %-34s exit %d\n' "signal_$signal" "$status"
    fi
done

# Memory that runs out at any point of a run with every output: a run that fails replaces
# nothing, leaves no capture and says so in one message. The limits span start-up failing, the run failing in its game
# or an output, and the run passing; where each falls depends on the machine.
dir=$work/rows/memory
mkdir -p "$dir"
(cd "$dir" && precious_files)
before=$(snapshot "$dir")
memory_ok=true
for kib in $(seq 24000 20 27000); do
    status=0
    (cd "$dir" && ulimit -v "$kib" && exec "$plummet" --headless --script "$here/../docs/pictures/demo.txt" --capture cap --record precious.txt --gif precious.gif) >"$work/err" 2>&1 || status=$?
    if ((status != 0)) && [[ $(snapshot "$dir") != "$before" ]]; then
        fail "memory at $kib KiB: status $status, yet the files changed ($(head -c 200 "$work/err"))"
        memory_ok=false
        break
    fi
    # One message (the game's own report is on standard output), once the program has started
    # (below that the loader itself says so).
    if ((status == 1 || status == 2)) && (($(grep -c . "$work/err") != 1)); then
        fail "memory at $kib KiB: status $status, not one message: $(head -c 300 "$work/err" | tr '\n' '|')"
        memory_ok=false
        break
    fi
    rm -rf "$dir/cap"
    (cd "$dir" && precious_files)
    before=$(snapshot "$dir")
done
if $memory_ok; then
    passed=$((passed + 1))
    echo "ok   memory_limits"
fi

[[ -L $work/rows/replaced_through_link/link.gif ]] || fail "replaced_through_link: the link was replaced"
grep -qx 'key 300 space' "$work/rows/replaced_whole/precious.txt" || fail "replaced_whole: no recording"
[[ $(head -c 6 "$work/rows/replaced_through_link/precious.gif") == GIF89a ]] || fail "replaced_through_link: no GIF"

echo "command-line faults: $passed rows passed, $failures failed, $skipped skipped"
exit $((failures > 0))
