#!/usr/bin/env bash
# The type of file of kept jumps, as installed: CMake puts the shared-mime-info XML and the
# desktop entry where a package has them; update-mime-database takes the XML; GIO (as file
# managers do) then knows kept jumps by the end of their names and a recording without an
# extension by its first line, while other .txt files stay plain text; and the desktop entry
# opens the type with the file given to plummet.
# Usage: tests/mime_type.sh BUILD_FOLDER
set -uo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-mime.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
type=application/x-plummet-replay

DESTDIR=$work/root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
share=$work/root/usr/share
xml=$share/mime/packages/plummet.xml
desktop=$share/applications/plummet.desktop
[[ -f $xml ]] || fail "nothing installed as /usr/share/mime/packages/plummet.xml"
[[ -f $desktop ]] || fail "no desktop entry installed"

desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry does not open $type"
# %f: one file, given as a path (a file manager passes each file to a program of its own).
grep -qx 'Exec=plummet %f' "$desktop" || fail "the desktop entry's Exec does not take a file: $(grep ^Exec "$desktop")"

# A data folder with the system's types and ours, as update-mime-database makes it in /usr/share.
data=$work/data
mkdir -p "$data/mime/packages" "$data/applications"
cp /usr/share/mime/packages/freedesktop.org.xml "$xml" "$data/mime/packages/"
cp "$desktop" "$data/applications/"
export XDG_DATA_DIRS=$data XDG_DATA_HOME=$work/home XDG_CONFIG_HOME=$work/config
export XDG_CONFIG_DIRS=$work/config-dirs
# What Debian's triggers of shared-mime-info and desktop-file-utils run when a package is
# installed.
update-mime-database "$data/mime" || fail "update-mime-database refused the XML"
update-desktop-database "$data/applications" || fail "update-desktop-database refused the entry"
# GIO offers only applications whose program is on the PATH.
export PATH=$work/root/usr/games:$PATH

files=$work/files
mkdir "$files"
# file name, its content (r: a recording's first lines; otherwise the text), the type wanted
cases=(
    "2026-12-25_14-03-10_landed.txt|r|$type"
    "2026-12-25_14-03-10-2_crashed.txt|r|$type"
    "2026-12-25_14-03-10_quit.txt|r|$type"
    "renamed_landed.txt|hello|$type"
    "jump|r|$type"
    "notes.txt|hello|text/plain"
    "my-recording.txt|r|text/plain"
    "build_error.txt|r|text/plain"
    "2026-12-25_14-03-10_unfinished.txt|r|text/plain"
    "started|start the car|text/plain"
    "landed.txt|hello|text/plain"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name content wanted <<<"$case"
    if [[ $content == r ]]; then
        printf 'start 14:03:10.25\nkey 16000 space\n' >"$files/$name"
    else
        printf '%s\n' "$content" >"$files/$name"
    fi
    got=$(gio info -a standard::content-type "$files/$name" 2>&1 | awk '/standard::content-type:/ { print $2 }')
    if [[ $got == "$wanted" ]]; then
        echo "ok: $name is $got"
    else
        fail "$name is '$got', wanted $wanted"
    fi
done

# GIO opens the type with plummet.
gio mime "$type" >"$work/gio-mime.txt" 2>&1
grep -q "^Default application for .$type.: plummet.desktop" "$work/gio-mime.txt" ||
    fail "GIO does not open $type with plummet: $(cat "$work/gio-mime.txt")"

((failures == 0)) && echo "PASS: kept jumps are $type, opened by plummet's desktop entry"
exit $((failures > 0))
