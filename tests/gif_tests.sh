#!/usr/bin/env bash
# The GIF of a whole headless run read back by ImageMagick, a decoder apart from the encoder
# that wrote it: one image per shown frame on a 640 x 350 screen, each frame's delay from the
# times in frames.csv, the last held 3 s, looping, and the pixels of the first images laid over
# each other against the capture PNGs of the same run.
# Usage: gif_tests.sh PLUMMET SCRIPT
set -uo pipefail
plummet=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$plummet" --headless --script "$script" --capture "$work/frames" --gif "$work/run.gif" ||
    fail "the run with --capture and --gif: exit $?"
rows=$(($(wc -l <"$work/frames/frames.csv") - 1))

# One line an image: the screen's size, the image's delay in hundredths and its disposal.
identify -format '%W %H %T %D\n' "$work/run.gif" >"$work/images" || fail "identify"
images=$(wc -l <"$work/images")
[[ $images -eq $rows ]] || fail "$images images for $rows shown frames"
awk '$1 != 640 || $2 != 350 { exit 1 }' "$work/images" || fail "an image's screen is not 640x350"
awk '$4 != "None" { exit 1 }' "$work/images" || fail "an image is disposed of before the next"

# A frame is shown from its time to the next frame's; the times are rounded to hundredths, so
# the rounding carries from frame to frame.
awk -F, 'NR > 1 { us = int($2 * 1000 + 0.5); cs[NR - 1] = int((us + 5000) / 10000); n = NR - 1 }
         END { for (i = 1; i < n; i++) print cs[i + 1] - cs[i]; print 300 }' \
    "$work/frames/frames.csv" >"$work/want-delays"
cut -d' ' -f3 "$work/images" | cmp -s - "$work/want-delays" ||
    fail "delays differ from the frames' times: $(cut -d' ' -f3 "$work/images" | diff - "$work/want-delays" | head -5)"

grep -qE '^ *Iterations: 0$' <<<"$(identify -verbose "$work/run.gif[0]")" || fail "the GIF does not loop for ever"

# The first image is the first frame.
differing=$(compare -metric AE "$work/run.gif[0]" "$work/frames/000001.png" null: 2>&1)
[[ $differing == 0 ]] || fail "first image against 000001.png: $differing pixels differ"

# The first 80 images laid over each other (the title, the sky's palette, the first descent
# frames) against the frames' PNGs, as raw RGB.
first=80
convert "$work/run.gif[0-$((first - 1))]" -coalesce rgb:"$work/gif.rgb" || fail "coalesce"
mapfile -t pngs < <(find "$work/frames" -name '*.png' | sort | head -n "$first")
convert "${pngs[@]}" rgb:"$work/png.rgb" || fail "PNGs to RGB"
[[ $(stat -c %s "$work/gif.rgb") -eq $((first * 640 * 350 * 3)) ]] || fail "coalesced size"
cmp -s "$work/gif.rgb" "$work/png.rgb" || fail "the first $first coalesced images differ from the PNGs"

((failures == 0)) && echo "GIF read back: all checks passed"
exit $((failures > 0))
