#!/usr/bin/env bash
# The command line of the real binary: help, version, wrong usage, bad scripts and replays, and
# outputs that cannot be written (exit 2, one message on standard error, nothing run or left
# written), scripted captures and GIF, a recording replayed, and the install.
# Usage: cli_tests.sh PLUMMET BUILD_DIR
set -uo pipefail
plummet=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect STATUS STDOUT_PATTERN STDERR_PATTERN -- ARGS...
expect() {
    local status=$1 out_pattern=$2 err_pattern=$3
    shift 4
    "$plummet" "$@" >"$work/out" 2>"$work/err" </dev/null
    local got=$?
    [[ $got -eq $status ]] || fail "plummet $*: exit $got, wanted $status ($(cat "$work/err"))"
    if [[ -n $out_pattern ]]; then
        grep -qE -- "$out_pattern" "$work/out" || fail "plummet $*: stdout lacks /$out_pattern/"
    else
        [[ ! -s $work/out ]] || fail "plummet $*: unexpected stdout: $(head -c 200 "$work/out")"
    fi
    if [[ -n $err_pattern ]]; then
        grep -qE -- "$err_pattern" "$work/err" || fail "plummet $*: stderr lacks /$err_pattern/: $(cat "$work/err")"
        [[ $(wc -l <"$work/err") -le 2 ]] || fail "plummet $*: more than one message"
    else
        [[ ! -s $work/err ]] || fail "plummet $*: unexpected stderr: $(cat "$work/err")"
    fi
}

# What the options mean and which go together is the unit tests' table (command_line_tests.cpp);
# here, what the program makes of it: the streams and the exit status.
expect 0 '^Usage: plummet' '' -- --help
expect 0 '^plummet [0-9]+\.[0-9]+\.[0-9]+$' '' -- --version
expect 2 '' "unknown option '--bogus'" -- --bogus
# The command line is refused before any file it names is looked at.
expect 2 '' '--replay plays in the window' -- --headless --script "$work/x" --replay "$work/x"
expect 2 '' "cannot read script '$work/missing.txt'" -- --headless --script "$work/missing.txt"
expect 2 '' "cannot read replay '$work/missing.txt'" -- --replay "$work/missing.txt"

# A folder is no script: it is refused, and nothing runs (no window is even tried).
mkdir "$work/folder"
expect 2 '' "cannot read script '$work/folder': Is a directory" -- --headless --script "$work/folder"
expect 2 '' "cannot read replay '$work/folder': Is a directory" -- --replay "$work/folder" --capture "$work/never"
[[ ! -e $work/never ]] || fail "a folder given as --replay made the capture folder"

printf 'start 12:00:00.00\nkey 100 space\nkey 200 spacebar\n' >"$work/bad.txt"
expect 2 '' "$work/bad.txt:3: unknown key name 'spacebar'" -- --headless --script "$work/bad.txt" --capture "$work/never"
[[ ! -e $work/never ]] || fail "a bad script made the capture folder"
printf 'key 10 space\nstart 25:00:00.00\n' >"$work/bad-time.txt"
expect 2 '' "bad-time.txt:2: malformed time of day" -- --headless --script "$work/bad-time.txt"
printf 'fly 10\n' >"$work/bad-directive.txt"
expect 2 '' "bad-directive.txt:1: unknown directive 'fly'" -- --headless --script "$work/bad-directive.txt"
printf 'key 1.5 space\nkey 1000000000001 space\n' >"$work/too-late.txt"
expect 2 '' "too-late.txt:2: the time '1000000000001' is too large" -- --headless --script "$work/too-late.txt"
# A replay with a bad line: named by file and line, and no window is opened for it.
expect 2 '' "bad.txt:3: unknown key name 'spacebar'" -- --replay "$work/bad.txt" --capture "$work/never"
[[ ! -e $work/never ]] || fail "a bad replay made the capture folder"

# Hostile and foreign bytes in a script or a replay: each named, in one short message of
# printable characters (escaped), whatever the file is and however large; nothing is written.
printf 'start 12:00:00.00\nkey 10 \033]0;pwned\007\033[2J\n' >"$work/escape.txt"
printf 'start 12:00:00.00\nkey 10 space\n' | iconv -t UTF-16 >"$work/utf16.txt"
printf '\357\273\277start 12:00:00.00\nkey 10 spacebar\n' >"$work/bom.txt"
printf 'start 12:00:00.00\rkey 10 space\r' >"$work/cr.txt"
printf 'start 12:00:00.00\nkey 10 sp\000ace\n' >"$work/nul.txt"
head -c 10000000 /dev/zero | tr '\0' q | sed 's/^/key 10 /' >"$work/word.txt"
truncate -s 65M "$work/huge.txt"
while IFS='|' read -r file message; do
    [[ $file == /* ]] || file=$work/$file
    for option in --script --replay; do
        args=("$option" "$file" --capture "$work/never")
        [[ $option == --script ]] && args=(--headless "${args[@]}")
        expect 2 '' "$message" -- "${args[@]}"
        LC_ALL=C grep -q '[[:cntrl:]]' "$work/err" && fail "plummet ${args[*]}: a control character on stderr"
        [[ $(wc -c <"$work/err") -lt 300 ]] || fail "plummet ${args[*]}: a message of $(wc -c <"$work/err") bytes"
        [[ ! -e $work/never ]] || fail "plummet ${args[*]}: made the capture folder"
    done
done <<'EOF2'
escape.txt|escape.txt:2: unknown key name '\\x1b\]0;pwned\\x07\\x1b\[2J'
utf16.txt|utf16.txt: the file is UTF-16: save it as UTF-8
bom.txt|bom.txt:2: unknown key name 'spacebar'
cr.txt|cr.txt:1: the lines end in CR alone
nul.txt|nul.txt:2: the line holds a NUL byte
word.txt|word.txt:1: the line is longer than 4096 bytes
huge.txt|huge.txt: the script is larger than 64 MiB
/dev/zero|/dev/zero:1: the line holds a NUL byte
EOF2
expect 2 '' "unknown option '--\\\\x1b\\[2J'" -- $'--\e[2J'
LC_ALL=C grep -q '[[:cntrl:]]' "$work/err" && fail "an option's bytes reached stderr as they are"

# A recording that cannot be written: one message, nothing run, nothing else written.
printf 'key 300 space\n' >"$work/ok.txt"
expect 2 '' "cannot write recording '$work/folder': Is a directory" -- --headless --script "$work/ok.txt" --record "$work/folder" --capture "$work/never"
expect 2 '' "cannot write recording '$work/no/such/x.txt': No such file" -- --record "$work/no/such/x.txt"
[[ ! -e $work/never ]] || fail "an unwritable recording made the capture folder"

printf '# no keys\n' >"$work/none.txt"
touch "$work/a-file"
expect 2 '' "cannot make capture folder '$work/a-file/frames'" -- --headless --script "$work/none.txt" --capture "$work/a-file/frames"
expect 2 '' "cannot make capture folder '$work/a-file/frames'" -- --headless --script "$work/ok.txt" --record "$work/new-recording.txt" --capture "$work/a-file/frames"
[[ ! -e $work/new-recording.txt ]] || fail "a capture folder that cannot be made left a recording"

# A GIF that cannot be written: nothing is run or left behind.
expect 0 '--gif FILE' '' -- --help  # this build has giflib
expect 2 '' "cannot write GIF '$work/no-folder/run.gif': No such file or directory" -- --headless --script "$work/none.txt" --gif "$work/no-folder/run.gif" --capture "$work/not-made"
[[ ! -e $work/not-made ]] || fail "a GIF that cannot be written let the capture folder be made"
expect 2 '' "cannot make capture folder '$work/a-file/frames'" -- --headless --script "$work/none.txt" --capture "$work/a-file/frames" --gif "$work/left.gif"
[[ ! -e $work/left.gif ]] || fail "a capture folder that cannot be made left the GIF behind"
expect 2 '' "bad.txt:3: unknown key name" -- --headless --script "$work/bad.txt" --gif "$work/bad.gif"
[[ ! -e $work/bad.gif ]] || fail "a bad script made the GIF"
# Writes that fail during the run: a full device, and the file size limit (with its signal
# ignored, the write fails instead), after which the partial GIF is removed.
expect 2 '' "cannot write GIF '/dev/full': No space left on device" -- --headless --script "$work/none.txt" --gif /dev/full
[[ -c /dev/full ]] || fail "/dev/full is gone"
(
    ulimit -f 64
    trap '' XFSZ
    exec "$plummet" --headless --script "$work/none.txt" --gif "$work/partial.gif"
) >"$work/out" 2>"$work/err" </dev/null
status=$?
[[ $status -eq 2 ]] || fail "a GIF over the file size limit: exit $status"
grep -q "cannot write GIF '$work/partial.gif': File too large" "$work/err" || fail "file size limit: $(cat "$work/err")"
[[ $(wc -l <"$work/err") -eq 1 ]] || fail "file size limit: more than one message"
[[ ! -e $work/partial.gif ]] || fail "the partial GIF was left behind"

printf 'start 08:30:00.00\nkey 300 space\nrepeat 4000 4400 100 right\n' >"$work/run.txt"
expect 0 '' '' -- --headless --script "$work/run.txt" --capture "$work/deep/frames"
[[ -f $work/deep/frames/000001.png && -f $work/deep/frames/frames.csv ]] || fail "capture wrote no frames"
rows=$(($(wc -l <"$work/deep/frames/frames.csv") - 1))
pngs=$(find "$work/deep/frames" -name '*.png' | wc -l)
[[ $rows -eq $pngs && $rows -gt 66 ]] || fail "capture: $rows rows for $pngs frames"
expect 0 '' '' -- --headless --script "$work/run.txt"
expect 0 '' '' -- --headless --script "$work/run.txt" --gif "$work/run.gif"
[[ $(head -c 6 "$work/run.gif") == GIF89a ]] || fail "--gif wrote no GIF"

# The same script gives the same frames.
"$plummet" --headless --script "$work/run.txt" --capture "$work/again" || fail "second capture"
cmp -s "$work/deep/frames/frames.csv" "$work/again/frames.csv" || fail "captures of one script differ"
cmp -s "$work/deep/frames/000100.png" "$work/again/000100.png" || fail "frame 100 differs between captures"

# Decimals: a key at a time with six decimals means that very nanosecond.
printf 'key 300.000001 space\n' >"$work/decimal.txt"
printf 'key 300 space\n' >"$work/whole.txt"
"$plummet" --headless --script "$work/decimal.txt" --capture "$work/decimal" || fail "decimal capture"
"$plummet" --headless --script "$work/whole.txt" --capture "$work/whole" || fail "whole capture"
[[ $(sed -n 3p "$work/decimal/frames.csv" | cut -d, -f2) == 300.000 ]] ||
    fail "the title picture's wait does not end at the key's 300.000001 ms: $(sed -n 3p "$work/decimal/frames.csv")"

# A run recorded as it plays (headless here) is a script that plays the same run: the same
# frames, the same rows. Keys past the run's end are left out by the run itself.
printf 'start 08:30:00.00\nkey 300.5 space\nrepeat 4000 4400 100 right\nkey 999999 c\n' >"$work/played.txt"
"$plummet" --headless --script "$work/played.txt" --record "$work/recorded.txt" --capture "$work/played" ||
    fail "recording a headless run"
grep -qx 'start 08:30:00.00' "$work/recorded.txt" || fail "the recording lacks its start: $(head -n 3 "$work/recorded.txt")"
grep -qx 'key 300.5 space' "$work/recorded.txt" || fail "the recording lacks the space at 300.5 ms"
grep -q ' c$' "$work/recorded.txt" && fail "the recording holds a key past the run's end"
"$plummet" --headless --script "$work/recorded.txt" --capture "$work/replayed" || fail "replaying the recording"
diff -r "$work/played" "$work/replayed" >/dev/null || fail "the recording does not replay the same frames"

# --verify: a line for each file on standard output; 0 when each shows what it says, 1 when one
# departs (from the frame named), 2 when one cannot be read.
expect 0 'recorded.txt: plays as recorded: crashed after [0-9.]+ s, [0-9]+ frames' '' -- --verify "$work/recorded.txt"
expect 0 'played.txt: carries no check' '' -- --verify "$work/played.txt"
sed 's/^key 300.5 space$/key 310.5 space/' "$work/recorded.txt" >"$work/moved.txt"
expect 1 'moved.txt: plays differently from frame [0-9]+: recorded by plummet [0-9.]+ as crashed' '' -- --verify "$work/recorded.txt" "$work/moved.txt"
expect 2 'recorded.txt: plays as recorded' "cannot read recording '$work/missing.txt'" -- --verify "$work/recorded.txt" "$work/missing.txt"
# --replays takes a jump's length from its recording's last line, without replaying it.
mkdir -p "$work/data/plummet/replays"
sed 's/^#! crashed after [0-9.]* ms/#! crashed after 754000.000 ms/' "$work/recorded.txt" \
    >"$work/data/plummet/replays/2026-12-25_14-03-10_crashed.txt"
XDG_DATA_HOME=$work/data "$plummet" --replays >"$work/out" 2>&1 || fail "--replays: $(cat "$work/out")"
grep -qE '^ +1  2026-12-25 14:03:10  crashed +12:34  ' "$work/out" ||
    fail "--replays does not take the length from the last line: $(cat "$work/out")"
expect 2 '' '--verify needs a file' -- --verify
expect 2 '' '--verify comes first' -- --once --verify "$work/recorded.txt"

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null || fail "cmake --install"
for f in games/plummet share/applications/plummet.desktop share/icons/hicolor/scalable/apps/plummet.svg \
    share/icons/hicolor/48x48/apps/plummet.png share/man/man6/plummet.6.gz \
    share/metainfo/io.github.plummet.plummet.metainfo.xml share/doc/plummet/copyright; do
    [[ -e $work/prefix/$f ]] || fail "install lacks $f"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/prefix/share/applications/plummet.desktop" || fail "desktop entry invalid"
fi

((failures == 0)) && echo "command line: all checks passed"
exit $((failures > 0))
