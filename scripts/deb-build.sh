#!/usr/bin/env bash
# Builds the Debian package build/deb/plummet_<version>_<arch>.deb from debian/ with
# dpkg-buildpackage: debhelper's CMake build with Debian's flags and every hardening feature,
# the unit tests (unless DEB_BUILD_OPTIONS has nocheck), the program stripped (its symbols in
# plummet-dbgsym beside it) and the dependencies found by dpkg-shlibdeps. dpkg-buildpackage
# writes into the folder above the source, so the build is made in a copy of the source in
# build/deb/plummet. Installs what is missing; prints the package's path last.
# Install it with: sudo apt-get install ./build/deb/plummet_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build game package

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
build=build/deb
rm -rf "$build"
mkdir -p "$build/plummet"
# The source: a checkout's tracked files (those not deleted), or the whole of an unpacked
# release archive.
if [[ -e .git ]] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z | while IFS= read -r -d '' file; do
        [[ -e $file || -L $file ]] && printf '%s\0' "$file"
    done | tar --create --null --files-from=- | tar --extract --directory "$build/plummet"
else
    tar --create --exclude=./build --exclude=./dist . | tar --extract --directory "$build/plummet"
fi
# As many jobs as cores, unless the caller's DEB_BUILD_OPTIONS says.
if [[ " ${DEB_BUILD_OPTIONS:-} " != *" parallel="* ]]; then
    DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
    export DEB_BUILD_OPTIONS
fi
(cd "$build/plummet" && dpkg-buildpackage --build=binary --no-sign) >"$build/build.log" 2>&1 || {
    tail -n 40 "$build/build.log" >&2
    echo "dpkg-buildpackage failed (log: $build/build.log)" >&2
    exit 1
}
package=$build/plummet_${version}_$(dpkg --print-architecture).deb
[[ -f $package ]] || {
    echo "dpkg-buildpackage made no $package" >&2
    exit 1
}
echo "$package"
