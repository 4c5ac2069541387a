#!/usr/bin/env bash
# Checks that every artefact of a release says the version it is named after: the archives'
# names and top folders, the package's Version field, the program's --version, the changelog,
# metainfo and manual page in the package, README.txt, plummet.exe's version resource and
# manifest in the zip, the version shown in the page and its service worker's cache name, and
# that SHA256SUMS matches the files. Run by scripts/release.sh on what it has made.
# Usage: tests/release_versions.sh DIST VERSION
set -euo pipefail
dist=$1
version=$2
name=plummet-$version
work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-versions.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect WHAT WANTED GOT
expect() {
    [[ $3 == "$2" ]] || fail "$1 is '$3', not '$2'"
}
escaped=${version//./\\.}

# The archives' names.
deb=("$dist"/plummet_"$version"-*_*.deb)
for file in "$dist/$name.tar.gz" "${deb[0]}" "$dist/$name-windows-x86_64.zip" \
    "$dist/$name-web.tar.gz" "$dist/SHA256SUMS"; do
    [[ -f $file ]] || fail "no $(basename "$file") in $dist"
done
((failures == 0)) || exit 1
(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"
listed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')
present=$(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
    tr '\n' ' ')
expect "the files SHA256SUMS lists" "$present" "$listed"

# Each archive holds one folder named after the release.
expect "the source's folders" "$name/" "$(tar -tzf "$dist/$name.tar.gz" | cut -d/ -f1 | sort -u)/"
expect "the page's folders" "$name-web/" "$(tar -tzf "$dist/$name-web.tar.gz" | cut -d/ -f1 | sort -u)/"
expect "the zip's folders" "$name-windows-x86_64/" \
    "$(unzip -Z1 "$dist/$name-windows-x86_64.zip" | cut -d/ -f1 | sort -u)/"

# The source's one version.
tar -xzf "$dist/$name.tar.gz" -C "$work" "$name/CMakeLists.txt"
grep -q "^project(plummet VERSION ${escaped}[ )]" "$work/$name/CMakeLists.txt" ||
    fail "the source's CMakeLists.txt is not of version $version"

# The package.
# Version X.Y.Z-N: the game's version, and the package's revision of it.
package_version=$(dpkg-deb -f "${deb[0]}" Version)
expect "the package's upstream version" "$version" "${package_version%-*}"
[[ $package_version =~ -[0-9]+$ ]] || fail "the package's Version $package_version has no revision"
files=$work/deb
dpkg-deb -x "${deb[0]}" "$files"
expect "plummet --version" "plummet $version" "$("$files/usr/games/plummet" --version)"
expect "the changelog's first line" "plummet ($version) " \
    "$(zcat "$files/usr/share/doc/plummet/changelog.gz" | head -n 1 | grep -o '^plummet ([^)]*) ')"
expect "the package's changelog's first line" "plummet ($package_version) " \
    "$(zcat "$files/usr/share/doc/plummet/changelog.Debian.gz" | head -n 1 | grep -o '^plummet ([^)]*) ')"
grep -q "<release version=\"$escaped\"" "$files"/usr/share/metainfo/*.metainfo.xml ||
    fail "the metainfo has no release $version"
grep -q " \"plummet $escaped\" " <<<"$(zcat "$files/usr/share/man/man6/plummet.6.gz" | sed -n 1p)" ||
    fail "the manual page's header does not say plummet $version"

# The zip: README.txt, and the version resource and manifest inside plummet.exe.
unzip -q "$dist/$name-windows-x86_64.zip" -d "$work/zip"
windows=$work/zip/$name-windows-x86_64
expect "README.txt's first line" "plummet $version for Windows" "$(head -n 1 "$windows/README.txt" | tr -d '\r')"
wrestool --extract --raw --type=16 "$windows/plummet.exe" >"$work/version.res"
strings -e l "$work/version.res" >"$work/version.txt"
for field in FileVersion ProductVersion; do
    expect "plummet.exe's $field" "$version" "$(grep -A1 -x "$field" "$work/version.txt" | tail -n 1)"
done
# The fixed part of the resource: its file and product versions, each as four 16-bit numbers.
IFS=. read -r major minor patch <<<"$version"
numbers=$(od -An -tu2 -v "$work/version.res" | tr -s ' \n' ' ')
[[ $numbers == *" 1213 65263 0 1 $minor $major 0 $patch $minor $major 0 $patch "* ]] ||
    fail "plummet.exe's fixed version is not $major.$minor.$patch.0"
grep -q "version=\"$escaped\.0\"" <<<"$(wrestool --extract --raw --type=24 "$windows/plummet.exe")" ||
    fail "plummet.exe's manifest is not of version $version.0"

# The page: the version shown, and the worker's cache.
tar -xzf "$dist/$name-web.tar.gz" -C "$work"
grep -q ">plummet $escaped<" "$work/$name-web/index.html" || fail "the page does not show plummet $version"
grep -q "^const kCache = 'plummet-$escaped-[0-9a-f]\{16\}';" "$work/$name-web/sw.js" ||
    fail "the service worker's cache is not named after version $version"

((failures == 0)) || exit 1
echo "Every artefact says version $version."
