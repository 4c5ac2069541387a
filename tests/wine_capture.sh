#!/usr/bin/env bash
# A headless capture by plummet.exe under Wine against the native Linux program's capture of the
# same script: the same exit status, the same frames.csv and every PNG the same file, byte for
# byte.
# Usage: tests/wine_capture.sh PREFIX PLUMMET_EXE NATIVE_PLUMMET SCRIPT
set -euo pipefail
prefix=$1 exe=$2 native=$3 script=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-wine-capture.XXXXXX")
trap 'rm -rf "$work"' EXIT
wine="$(dirname "$0")/wine.sh"

linux_status=0
"$native" --headless --script "$script" --capture "$work/linux" || linux_status=$?
windows_status=0
timeout 120 "$wine" "$prefix" "$exe" --headless --script "$script" --capture "$work/windows" \
    >"$work/stdout" 2>"$work/stderr" || windows_status=$?
echo "$(basename "$script"): exit status $linux_status on Linux, $windows_status under Wine"
((linux_status == windows_status)) || {
    echo "FAIL: the exit statuses differ; stderr: $(cat "$work/stderr")"
    exit 1
}

linux_files=$(cd "$work/linux" && ls)
windows_files=$(cd "$work/windows" && ls)
[[ $linux_files == "$windows_files" ]] || {
    echo "FAIL: the captures hold different files:"
    diff <(echo "$linux_files") <(echo "$windows_files") | head -20
    exit 1
}
cmp "$work/linux/frames.csv" "$work/windows/frames.csv" || {
    echo "FAIL: frames.csv differs"
    diff "$work/linux/frames.csv" "$work/windows/frames.csv" | head -10
    exit 1
}
pngs=0
for file in "$work/linux"/*.png; do
    name=$(basename "$file")
    cmp -s "$file" "$work/windows/$name" || {
        echo "FAIL: $name differs"
        command -v compare >/dev/null &&
            echo "  differing pixels: $(compare -metric AE "$file" "$work/windows/$name" null: 2>&1)"
        exit 1
    }
    pngs=$((pngs + 1))
done
((pngs > 0)) || {
    echo "FAIL: no frames were captured"
    exit 1
}
echo "PASS: frames.csv ($(($(wc -l <"$work/linux/frames.csv") - 1)) rows) and $pngs PNG files are byte-identical"
