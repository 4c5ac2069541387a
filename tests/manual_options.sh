#!/usr/bin/env bash
# The manual page and `plummet --help` list the same options: every option of --help's
# "Options:" is in the page's OPTIONS section, as man shows it, and the other way round.
# Usage: tests/manual_options.sh PLUMMET MANUAL_PAGE
set -uo pipefail
plummet=$1 page=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The options that lead a line ("-h, --help  show this help"; "--record FILE ..."), one a line.
leading_options() {
    awk -v indent="$1" '
        substr($0, 1, indent) ~ /^ *$/ && substr($0, indent + 1, 1) == "-" {
            for (i = 1; i <= NF && $i ~ /^-/; i++) { sub(/,$/, "", $i); print $i }
        }'
}

"$plummet" --help >"$work/help.txt" || { echo "FAIL: plummet --help"; exit 1; }
sed -n '/^Options:$/,/^$/p' "$work/help.txt" | leading_options 2 | sort -u >"$work/help-options"
LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
    { echo "FAIL: man -l $page"; exit 1; }
sed -n '/^OPTIONS$/,/^[A-Z]/p' "$work/page.txt" | leading_options 7 | sort -u >"$work/page-options"

echo "--help: $(tr '\n' ' ' <"$work/help-options")"
echo "manual: $(tr '\n' ' ' <"$work/page-options")"
[[ -s $work/help-options ]] || { echo "FAIL: no options read from --help"; exit 1; }
[[ -s $work/page-options ]] || { echo "FAIL: no options read from the manual's OPTIONS"; exit 1; }
status=0
missing=$(comm -23 "$work/help-options" "$work/page-options")
extra=$(comm -13 "$work/help-options" "$work/page-options")
if [[ -n $missing ]]; then
    echo "FAIL: the manual does not document $(tr '\n' ' ' <<<"$missing"), which --help lists"
    status=1
fi
if [[ -n $extra ]]; then
    echo "FAIL: --help does not list $(tr '\n' ' ' <<<"$extra"), which the manual documents"
    status=1
fi
((status == 0)) && echo "PASS: the manual and --help list the same options"
exit $status
