#!/usr/bin/env bash
# Checks that a release is reproducible: makes it twice with scripts/release.sh (of the working
# tree's tracked files, so uncommitted changes are checked too), in two folders of different
# depths, the second at a date 398 days and 13 hours later (faketime), in another time zone
# (UTC against UTC+14), locale (C.UTF-8 against fr_FR.UTF-8), umask (022 against 077) and HOME
# (with a git configuration that converts line ends and sets another umask for archives); then
# compares every artefact, and plummet.exe inside the zips, byte for byte, and shows diffoscope's
# account of each difference; then Debian's reprotest builds the package twice more with its own
# variations. First, that a tree with uncommitted changes is refused. Installs what is missing.
# Usage: scripts/release-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh release
work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A French locale (decimal comma, its own collation), compiled here rather than installed.
mkdir -p "$work/locale"
localedef -i fr_FR -f UTF-8 "$work/locale/fr_FR.UTF-8" 2>/dev/null || [[ -d $work/locale/fr_FR.UTF-8 ]]

# A tree with uncommitted changes is refused with one message and status 2, and nothing made:
# tried in a clone, with this tree's release.sh and a line added to its README.
git clone --quiet --no-hardlinks . "$work/clone"
cp scripts/release.sh "$work/clone/scripts/release.sh"
echo >>"$work/clone/README.md"
status=0
"$work/clone/scripts/release.sh" --out "$work/refused" >"$work/refused.out" 2>"$work/refused.err" ||
    status=$?
if ((status != 2)) || [[ -s $work/refused.out || $(wc -l <"$work/refused.err") -ne 1 || -e $work/refused ]] ||
    ! grep -q 'uncommitted changes' "$work/refused.err"; then
    echo "FAIL: a tree with uncommitted changes gave status $status, printed"
    cat "$work/refused.out" "$work/refused.err"
    exit 1
fi
echo "refused: $(cat "$work/refused.err")"

first=$work/first
second=$work/second/a/folder/further/down
mkdir -p "$first" "$second"
echo "=== the first build: now, UTC, C.UTF-8, umask 022, in $first"
start=$SECONDS
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8 TMPDIR=$first \
    scripts/release.sh --allow-dirty --out "$first/dist")
# The second build's HOME has a git configuration that would change the source archive: line
# ends converted, archives with another umask.
mkdir -p "$work/home"
printf '[core]\n\tautocrlf = true\n[tar]\n\tumask = 0077\n' >"$work/home/.gitconfig"
echo "=== the second build: 398 days later, UTC+14, fr_FR.UTF-8, umask 077, another HOME, in $second"
(umask 077 && HOME=$work/home TZ=Pacific/Kiritimati LOCPATH=$work/locale LC_ALL=fr_FR.UTF-8 \
    LANG=fr_FR.UTF-8 TMPDIR=$second faketime -f +34434000 \
    scripts/release.sh --allow-dirty --out "$second/dist")
echo "=== the two builds took $((SECONDS - start)) s"

status=0
names() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }
if [[ $(names "$first/dist") != "$(names "$second/dist")" ]]; then
    echo "FAIL: the builds made different files:"
    diff <(names "$first/dist") <(names "$second/dist")
    status=1
fi
compare() {
    local what=$1 one=$2 other=$3
    if cmp -s "$one" "$other"; then
        echo "same: $what ($(stat -c %s "$one") bytes, sha256 $(sha256sum <"$one" | cut -c1-64))"
    else
        echo "FAIL: $what differs between the builds; diffoscope says:"
        diffoscope --no-progress --text - "$one" "$other" | head -n 300 || true
        status=1
    fi
}
while read -r file; do
    compare "$file" "$first/dist/$file" "$second/dist/$file"
done < <(names "$first/dist")
for build in "$first" "$second"; do
    unzip -q "$build"/dist/plummet-*-windows-x86_64.zip -d "$build/zip"
done
compare plummet.exe "$first"/zip/*/plummet.exe "$second"/zip/*/plummet.exe

# Debian's reprotest on the package alone, built by scripts/deb-build.sh in the unpacked source
# with the commit's SOURCE_DATE_EPOCH and without its unit tests, as the release's, twice, with its own variations besides: the environment,
# the build path, the kernel's name and version, ASLR, the number of CPUs, the time, HOME, the
# locale, PATH, the time zone and the umask (other users and host names need root's set-up, the
# order of files FUSE). Its packages must be the release's.
echo "=== reprotest of the Debian package"
mkdir "$work/reprotest"
tar -xzf "$first"/dist/plummet-*[0-9].tar.gz -C "$work/reprotest"
commit_time=$(git log -1 --format=%ct HEAD)
(cd "$work"/reprotest/plummet-* && SOURCE_DATE_EPOCH=$commit_time \
    reprotest --vary=-user_group,-domain_host,-fileordering --min-cpus=4 \
    --store-dir="$work/reprotest/out" -c 'DEB_BUILD_OPTIONS=nocheck scripts/deb-build.sh' . \
    'build/deb/*.deb' 2>&1 |
    grep -v '^\[\|^perl: warning\|^	L\|^    are supported\|setlocale') || status=1
compare "the package from reprotest" "$first"/dist/plummet_*.deb \
    "$work"/reprotest/out/control/source-root/build/deb/plummet_*.deb
((status == 0)) || exit 1
echo "The release is reproducible."
