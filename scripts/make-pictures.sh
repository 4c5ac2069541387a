#!/usr/bin/env bash
# Regenerates the README's pictures from docs/pictures/demo.txt: a headless capture of the
# whole run, from which one frame of each act is kept, shown at 4:3, and the whole run as an
# animated GIF. Running it again gives the same files byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build game pictures
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --parallel --target plummet
capture=$(mktemp -d)
trap 'rm -rf "$capture"' EXIT
build/release/plummet --headless --script docs/pictures/demo.txt --capture "$capture" \
    --gif docs/pictures/jump.gif
echo "docs/pictures/jump.gif: $(($(wc -l <"$capture/frames.csv") - 1)) frames"

# frame number of the Nth row of an act (and, for the descent, with the canopy open)
pick() {
    awk -F, -v act="$1" -v nth="$2" -v canopy="${3:-}" \
        '$3 == act && (canopy == "" || $12 == canopy) && ++n == nth { print $1; exit }' \
        "$capture/frames.csv"
}
keep() {
    local frame=$1 name=$2
    [[ -n $frame ]] || { echo "no frame for $name" >&2; exit 1; }
    # Without the time chunks that ImageMagick adds, so that the file depends on the frame alone.
    convert "$capture/$(printf '%06d' "$frame").png" -filter point -resize '640x480!' \
        -define png:exclude-chunks=date,time "docs/pictures/$name.png"
    echo "docs/pictures/$name.png: frame $frame"
}
keep "$(pick title 1)" title
keep "$(pick title 40)" aircraft
keep "$(pick descent 100)" descent
keep "$(pick descent 1 1)" canopy
keep "$(pick landing 40)" landing
keep "$(awk -F, '$3 == "end" { print $1 }' "$capture/frames.csv")" survived
