#!/usr/bin/env bash
# Writes debian/changelog and debian/copyright from data/, where the game keeps them: the
# changelog with each version as Debian revision 1 of that upstream version (same text, same
# dates), the copyright as it is. With --check it changes nothing and fails, showing the
# difference, when a written file is not what this script makes.
# Usage: scripts/deb-files.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [[ ${1:-} == --check ]]; then
    check=true
elif (($#)); then
    echo "usage: $0 [--check]" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An entry's first line names an upstream version; the package is its first Debian revision.
sed -E 's/^(plummet \(([0-9]+\.)*[0-9]+)\) /\1-1) /' data/changelog >"$work/changelog"
cp data/copyright "$work/copyright"

status=0
for name in changelog copyright; do
    if $check; then
        diff -u --label "debian/$name" --label "debian/$name as $0 writes it" \
            "debian/$name" "$work/$name" || {
            echo "FAIL: debian/$name is not made from data/$name: run $0" >&2
            status=1
        }
    elif ! cmp -s "$work/$name" "debian/$name"; then
        # Replaced whole: written beside it, then renamed over it.
        next=$(mktemp "debian/$name.XXXXXX")
        chmod 644 "$next"
        cat "$work/$name" >"$next"
        mv "$next" "debian/$name"
        echo "wrote debian/$name"
    fi
done
exit $status
