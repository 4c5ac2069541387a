#!/bin/sh
# Packs files into a zip under one folder, the same bytes from the same files wherever, whenever
# and by whomever it is made: entries in byte order of their names, no folder entries, no extra
# fields (Unix owners, times in UTC), modes 755 for programs (.exe) and 644 for the rest, and
# every time SOURCE_DATE_EPOCH's when it is set, written as UTC (a zip's times are local).
# Needs Info-ZIP's zip. Usage: tools/pack_zip.sh ZIP FOLDER FILE...
set -eu
zip=$1
folder=$2
shift 2
stage=$(mktemp -d "$(dirname "$zip")/.pack_zip.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$folder"
for file in "$@"; do
    entry=$stage/$folder/$(basename "$file")
    cp "$file" "$entry"
    case $entry in
    *.exe) chmod 755 "$entry" ;;
    *) chmod 644 "$entry" ;;
    esac
    [ -z "${SOURCE_DATE_EPOCH:-}" ] || touch -d "@$SOURCE_DATE_EPOCH" "$entry"
done
(cd "$stage" && find "$folder" -type f | LC_ALL=C sort | TZ=UTC0 zip -q -X -D -9 -@ packed.zip)
mv "$stage/packed.zip" "$zip"
