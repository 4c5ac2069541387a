#!/usr/bin/env bash
# The build-time tools: make_font is quiet about the glyphs the VGA font lacks unless asked
# (--verbose), and make_icon turns a PNG's pixels into 0xAARRGGBB words in order and refuses
# what is not a square PNG.
# Usage: tools_tests.sh MAKE_FONT MAKE_ICON FONT_FILE
set -uo pipefail
make_font=$1
make_icon=$2
font=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$make_font" "$font" "$work/font.cpp" 2>"$work/err" || fail "make_font: exit $?"
grep -q 'kGlyphRows\[256\]\[14\]' "$work/font.cpp" || fail "make_font wrote no glyph table"
[[ ! -s $work/err ]] || fail "make_font prints without --verbose: $(cat "$work/err")"
"$make_font" --verbose "$font" "$work/font2.cpp" 2>"$work/err" || fail "make_font --verbose: exit $?"
grep -q '^make_font: note: .*U+FFFD: 16 17 158 169 236 239 240 252$' "$work/err" ||
    fail "make_font --verbose does not list the replaced glyphs: $(cat "$work/err")"
cmp -s "$work/font.cpp" "$work/font2.cpp" || fail "--verbose changes the glyph table"

# 2 x 2: red, green / blue, transparent.
convert -size 1x1 \( xc:red xc:lime +append \) \( xc:blue xc:none +append \) -append \
    "PNG32:$work/square.png"
"$make_icon" "$work/square.png" "$work/icon.cpp" some/icon.h kIcon || fail "make_icon: exit $?"
grep -q '^#include "some/icon.h"$' "$work/icon.cpp" || fail "make_icon: no include of the header"
grep -q '^const uint32_t kIcon\[2 \* 2\] = {$' "$work/icon.cpp" || fail "make_icon: no table of 2 * 2"
words=$(grep -oE '0x[0-9A-F]{8}' "$work/icon.cpp" | tr '\n' ' ')
[[ $words == "0xFFFF0000 0xFF00FF00 0xFF0000FF 0x00000000 " ]] ||
    fail "make_icon: the words are $words"

convert -size 3x2 xc:red "PNG32:$work/oblong.png"
printf 'not a picture' >"$work/text.png"
for bad in oblong text; do
    "$make_icon" "$work/$bad.png" "$work/$bad.cpp" h.h kIcon 2>"$work/err" && fail "make_icon takes $bad.png"
    grep -q '^make_icon: ' "$work/err" || fail "make_icon: no message for $bad.png"
    [[ ! -e $work/$bad.cpp ]] || fail "make_icon wrote a table for $bad.png"
done

((failures == 0)) && echo "build tools: all checks passed"
exit $((failures > 0))
