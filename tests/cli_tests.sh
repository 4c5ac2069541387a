#!/usr/bin/env bash
# The command line of the real binary: help, version, wrong usage, bad scripts and outputs that
# cannot be written (exit 2, one message on standard error, nothing run or left written), a
# scripted capture and GIF, and the install.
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

expect 0 'Space.*canopy' '' -- --help
expect 0 'Left/Right' '' -- --help
expect 0 '^  c +cut an open canopy away \(lower case only' '' -- --help
expect 0 '^plummet [0-9]+\.[0-9]+\.[0-9]+$' '' -- --version
expect 2 '' "unknown option '--bogus'" -- --bogus
expect 2 '' '--headless needs --script' -- --headless
expect 2 '' '--capture needs --headless' -- --capture "$work/c"
expect 2 '' '--script needs a file' -- --headless --script
expect 2 '' "cannot read script '$work/missing.txt'" -- --headless --script "$work/missing.txt"

printf 'start 12:00:00.00\nkey 100 space\nkey 200 spacebar\n' >"$work/bad.txt"
expect 2 '' "$work/bad.txt:3: unknown key name 'spacebar'" -- --headless --script "$work/bad.txt" --capture "$work/never"
[[ ! -e $work/never ]] || fail "a bad script made the capture folder"
printf 'key 10 space\nstart 25:00:00.00\n' >"$work/bad-time.txt"
expect 2 '' "bad-time.txt:2: malformed time of day" -- --headless --script "$work/bad-time.txt"
printf 'fly 10\n' >"$work/bad-directive.txt"
expect 2 '' "bad-directive.txt:1: unknown directive 'fly'" -- --headless --script "$work/bad-directive.txt"

printf '# no keys\n' >"$work/none.txt"
touch "$work/a-file"
expect 2 '' "cannot make capture folder '$work/a-file/frames'" -- --headless --script "$work/none.txt" --capture "$work/a-file/frames"

# A GIF that cannot be written: nothing is run or left behind.
expect 0 '--gif FILE' '' -- --help
expect 2 '' '--gif needs a file' -- --headless --script "$work/none.txt" --gif
expect 2 '' '--gif needs --headless' -- --gif "$work/window.gif"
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
