#!/usr/bin/env bash
# Builds the Debian package (scripts/deb-build.sh) and checks it: lintian --pedantic (no tag
# above info; every tag is shown), the AppStream metainfo (tests/metainfo_check.sh: appstreamcli
# validate --no-net and what software centres list, also with the screenshots), the
# desktop entry (not a word from desktop-file-validate), the icons' sizes, the manual page (man
# -l, and man 6 plummet from the package's files); then installs it with apt-get into a fresh
# Debian root made by mmdebstrap from this machine's apt sources, runs it from a user's PATH and
# removes it again (tests/deb_install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh package-tests
# Without the unit tests, which scripts/deb-source-test.sh runs in the package's build: the
# package is the same either way.
package=$(DEB_BUILD_OPTIONS=nocheck scripts/deb-build.sh | tail -n 1)
[[ -f $package ]] || {
    echo "FAIL: no package from scripts/deb-build.sh" >&2
    exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

echo "--- lintian $package"
status=0
lintian --info --display-info --pedantic --fail-on error,warning "$package" >"$work/lintian.txt" 2>&1 ||
    status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || echo "lintian: no tags"
((status == 0)) || fail "lintian found errors or warnings (exit status $status)"

files=$work/files
dpkg-deb -x "$package" "$files"
echo "--- the package's files"
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $3, $6 }'
for path in usr/games/plummet usr/share/applications/plummet.desktop \
    usr/share/icons/hicolor/scalable/apps/plummet.svg usr/share/man/man6/plummet.6.gz \
    usr/share/mime/packages/plummet.xml \
    usr/share/doc/plummet/copyright usr/share/doc/plummet/changelog.gz; do
    [[ -f $files/$path ]] || fail "the package has no /$path"
done
# The test build's hooks stay out of the game's own build.
grep -q PLUMMET_VIRTUAL_GAMEPAD "$files/usr/games/plummet" &&
    fail "the packaged program has the test build's virtual gamepad"
echo "Depends: $(dpkg-deb -f "$package" Depends)"
grep -q 'libsdl2-2.0-0' <<<"$(dpkg-deb -f "$package" Depends)" || fail "no dependency on SDL2"

echo "--- the metainfo: appstreamcli validate --no-net --pedantic, and what software centres list"
metainfo=("$files"/usr/share/metainfo/*.metainfo.xml)
[[ -f ${metainfo[0]} ]] || fail "the package has no metainfo in /usr/share/metainfo"
tests/metainfo_check.sh "${metainfo[0]}" || fail "the metainfo is not complete"
# With the screenshots of a build that says where README's pictures are published.
cmake -S . -B build/deb-screenshots -DPLUMMET_SCREENSHOTS_URL=https://example.org/plummet/pictures/ \
    >/dev/null
tests/metainfo_check.sh "build/deb-screenshots/data/$(basename "${metainfo[0]}")" --screenshots 3 ||
    fail "the metainfo with screenshots is not complete"

echo "--- desktop-file-validate"
# Clean: no error, and no warning or hint either (those leave the status 0).
desktop_report=$(desktop-file-validate "$files/usr/share/applications/plummet.desktop" 2>&1) ||
    fail "bad desktop entry: $desktop_report"
[[ -z $desktop_report ]] || fail "desktop-file-validate says: $desktop_report"
echo "the desktop entry is valid"

echo "--- the icons"
icons=0
for png in "$files"/usr/share/icons/hicolor/*x*/apps/plummet.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    size=$(identify -format '%wx%h' "$png")
    echo "$folder: $size"
    [[ $size == "$folder" ]] || fail "$png is $size, not $folder"
    icons=$((icons + 1))
done
((icons >= 2)) || fail "fewer than two PNG sizes"

echo "--- man -l"
page=$files/usr/share/man/man6/plummet.6.gz
rendered=$work/man.txt
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$rendered" 2>"$work/man-warnings.txt"
[[ ! -s $work/man-warnings.txt ]] || fail "man warns: $(cat "$work/man-warnings.txt")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS CONTROLS SCRIPTS FILES 'EXIT STATUS'; do
    grep -qx "$section" "$rendered" || fail "the manual page has no $section section"
done
grep -q -- '--headless' "$rendered" || fail "the manual page does not show the options"
# man 6 plummet finds the page where the package puts it.
LC_ALL=C.UTF-8 MANWIDTH=80 man -M "$files/usr/share/man" 6 plummet | cmp -s - "$rendered" ||
    fail "man 6 plummet does not show the page"
echo "the page renders without warnings, with every section; man 6 plummet finds it"

echo "--- apt-get install in a fresh Debian root"
# The root holds Debian's essential packages and apt, from this machine's apt sources; the
# package's dependencies come from the same sources, so a missing one shows.
# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -s $list ]] && sources+=("$list")
done
((${#sources[@]})) || fail "no apt sources on this machine"
# Root's own mode: without root, mmdebstrap needs user namespaces and subordinate ids, which a
# fresh machine's user (or a chroot) may lack; a user with sudo makes the root through it.
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
"${as_root[@]}" mmdebstrap --variant=apt --quiet \
    --customize-hook="copy-in tests/deb_install.sh $package /tmp" \
    --customize-hook="chroot \"\$1\" sh /tmp/deb_install.sh /tmp/$(basename "$package")" \
    "$suite" /dev/null "${sources[@]}" || fail "the package did not install, run or remove cleanly"
echo "The Debian package passed."
