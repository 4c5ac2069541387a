#!/usr/bin/env bash
# plummet.exe as a file and on the command line under Wine: a console program of 64-bit
# Windows that imports nothing but Windows' own DLLs, with its icon, version and manifest
# (per-monitor DPI awareness) as resources; the zip holding it and the players' text; and the
# command line's help, version and usage errors.
# Usage: tests/windows_program_checks.sh PLUMMET_EXE ZIP VERSION PREFIX
set -uo pipefail
exe=$1 zip=$2 version=$3 prefix=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-exe.XXXXXX")
trap 'rm -rf "$work"' EXIT
wine="$(dirname "$0")/wine.sh"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a 64-bit Windows program"
grep -qE 'Subsystem\s+0+3\s+\(Windows CUI\)' <<<"$headers" || fail "not a console program"
imports=$(awk '/DLL Name:/ { print $3 }' <<<"$headers" | sort -u)
echo "imports: ${imports//$'\n'/ }"
# Windows' own DLLs; msvcrt.dll is the C runtime that every Windows has, shell32.dll takes
# the files dropped on the window. XInput is not among them: it is loaded when the window
# opens, so that a Windows without it still runs the game.
for dll in $imports; do
    case ${dll,,} in
        kernel32.dll | user32.dll | gdi32.dll | shell32.dll | winmm.dll | msvcrt.dll) ;;
        *) fail "imports $dll, which Windows does not have of its own" ;;
    esac
done

resources=$(wrestool -l "$exe")
echo "$resources"
grep -q -- '--type=14' <<<"$resources" || fail "no icon"
grep -q -- '--type=16' <<<"$resources" || fail "no version resource"
grep -q -- '--type=24' <<<"$resources" || fail "no manifest"
manifest=$(wrestool -x --raw --type=24 "$exe")
grep -q '<dpiAwareness[^>]*>PerMonitorV2' <<<"$manifest" || fail "the manifest lacks per-monitor DPI awareness"
grep -q '<dpiAware[^>]*>true/pm<' <<<"$manifest" || fail "the manifest lacks the older per-monitor DPI flag"
wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -d '\0' >"$work/version.txt"
grep -q "FileVersion.*$version" "$work/version.txt" || fail "the version resource lacks FileVersion $version"
wrestool -x --type=group_icon --output="$work/plummet.ico" "$exe" || fail "cannot read the icon"
sizes=$(icotool -l "$work/plummet.ico" 2>/dev/null | sed -E 's/.*--width=([0-9]+).*/\1/' | sort -n | tr '\n' ' ')
echo "icon sizes: $sizes"
for size in 16 32 48 256; do
    grep -qw "$size" <<<"$sizes" || fail "the icon has no $size x $size picture"
done

# The zip: one folder with plummet.exe, the same file, and README.txt.
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
listing=$(cd "$work/zip" && find . -type f | sort)
echo "zip: ${listing//$'\n'/ }"
folder=plummet-$version-windows-x86_64
[[ $listing == "./$folder/README.txt"$'\n'"./$folder/plummet.exe" ]] || fail "the zip holds $listing"
cmp -s "$exe" "$work/zip/$folder/plummet.exe" || fail "the zip's plummet.exe is not the one built"
grep -q 'Alt+Enter' "$work/zip/$folder/README.txt" || fail "README.txt lacks the controls"
grep -q -- '--scale sharp|nearest' "$work/zip/$folder/README.txt" || fail "README.txt lacks --scale"

# expect STATUS STDOUT_PATTERN STDERR_PATTERN -- ARGS...
expect() {
    local status=$1 out_pattern=$2 err_pattern=$3
    shift 4
    local got=0
    timeout 60 "$wine" "$prefix" "$exe" "$@" >"$work/out" 2>"$work/err" </dev/null || got=$?
    [[ $got -eq $status ]] || fail "plummet.exe $*: exit $got, wanted $status ($(cat "$work/err"))"
    if [[ -n $out_pattern ]]; then
        grep -qE -- "$out_pattern" <<<"$(tr -d '\r' <"$work/out")" || fail "plummet.exe $*: stdout lacks /$out_pattern/: $(cat "$work/out")"
    fi
    if [[ -n $err_pattern ]]; then
        grep -qE -- "$err_pattern" <<<"$(tr -d '\r' <"$work/err")" || fail "plummet.exe $*: stderr lacks /$err_pattern/: $(cat "$work/err")"
    fi
}
expect 0 "^plummet $version\$" '' -- --version
expect 0 'Space.*canopy' '' -- --help
expect 2 '' "unknown option '--bogus'" -- --bogus
expect 2 '' "cannot read script '$work/missing.txt'" -- --headless --script "$work/missing.txt"
printf 'key 10 space\n' >"$work/run.txt"
touch "$work/a-file"
expect 2 '' "cannot make capture folder" -- --headless --script "$work/run.txt" --capture "$work/a-file/frames"
expect 2 '' "--gif is not in this build" -- --headless --script "$work/run.txt" --gif "$work/run.gif"
[[ ! -e $work/run.gif ]] || fail "--gif wrote a file"
expect 0 '' '' -- --headless --script "$work/run.txt" --capture "$work/deep/er/frames"
[[ -f $work/deep/er/frames/000001.png ]] || fail "the capture did not make its folders"

((failures == 0)) && echo "PASS: plummet.exe, its resources, the zip and the command line"
exit $((failures > 0))
