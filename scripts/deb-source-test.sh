#!/usr/bin/env bash
# Checks the Debian source package (debian/): builds it with dpkg-buildpackage -S from the
# working tree's tracked files, copied into build/deb-source (dpkg-buildpackage writes into the
# folder above the source); builds the binary package from that .dsc alone in a fresh Debian
# root made by mmdebstrap (apt-get build-dep takes only the declared Build-Depends, so a missing
# one fails the build); runs lintian --pedantic on both (no error or warning; every tag shown)
# and hardening-check on the program; piuparts on the binary (install, removal, purge) from a
# base made by mmdebstrap; and autopkgtest's debian/tests on the binary, in
# autopkgtest-virt-unshare where this user has subordinate ids, else on the null testbed inside
# a fresh root. The roots come from this machine's apt sources. A step the machine cannot do
# (not root, no sudo, no user namespaces) is named as skipped, with the reason, and the script
# then ends with status 77.
# Usage: scripts/deb-source-test.sh [--keep]   (--keep leaves build/deb-source as it ends)
set -euo pipefail
cd "$(dirname "$0")/.."
keep=false
if [[ ${1:-} == --keep ]]; then
    keep=true
elif (($#)); then
    echo "usage: $0 [--keep]" >&2
    exit 2
fi
scripts/install-packages.sh package source-package-tests
fail() {
    echo "FAIL: $*"
    exit 1
}
skipped=()
skip() {
    echo "SKIPPED: $1 ($2)"
    skipped+=("$1: $2")
}
step_start=$SECONDS
timings=()
timed() {
    timings+=("$(printf '%-28s %4d s' "$1" $((SECONDS - step_start)))")
    step_start=$SECONDS
}

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
work=$PWD/build/deb-source
rm -rf "$work"
mkdir -p "$work"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/plummet-deb-source.XXXXXX")
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    rm -rf "$tmp"
    $keep || rm -rf "$work/plummet-$upstream" "$work/roots"
}
trap cleanup EXIT

# The roots hold Debian's essential packages and apt (and for the build, build-essential), from
# this machine's apt sources, so a dependency missing from them shows.
# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -s $list ]] && sources+=("$list")
done
((${#sources[@]})) || fail "no apt sources on this machine"
# mmdebstrap as root needs nothing more; as a user it needs user namespaces and subordinate ids.
as_root=()
if [[ $(id -u) -ne 0 ]]; then
    if sudo -n true 2>/dev/null; then
        as_root=(sudo)
    else
        as_root=(unavailable)
    fi
fi

echo "--- the source package plummet_$version"
# The upstream archive: the working tree's tracked files (as scripts/release.sh --allow-dirty
# takes them), without debian/, sorted, owned by root, dated by the changelog's entry.
date_s=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
git ls-files -z | while IFS= read -r -d '' file; do
    [[ -e $file && $file != debian/* ]] && printf '%s\0' "$file"
done >"$tmp/files"
tar --create --null --files-from="$tmp/files" --transform "s|^|plummet-$upstream/|" \
    --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$date_s" \
    --mode=u=rwX,go=rX | gzip -9n >"$work/plummet_$upstream.orig.tar.gz"
tar -xzf "$work/plummet_$upstream.orig.tar.gz" -C "$work"
git ls-files -z debian | tar --create --null --files-from=- | tar -x -C "$work/plummet-$upstream"
(cd "$work/plummet-$upstream" && dpkg-buildpackage --build=source --no-sign --no-check-builddeps) \
    >"$work/source-build.log" 2>&1 || {
    tail -n 30 "$work/source-build.log"
    fail "dpkg-buildpackage -S failed (log: $work/source-build.log)"
}
dsc=$work/plummet_$version.dsc
[[ -f $dsc ]] || fail "dpkg-buildpackage -S made no $dsc"
grep -A 9 '^Files:' "$dsc"
timed "the source package"

# Every tag is shown, the overridden ones (O:) with their reasons; an error or a warning fails.
lintian_clean() {
    local what=$1 status=0
    echo "--- lintian --pedantic $(basename "$what")"
    lintian --info --display-info --pedantic --show-overrides --fail-on none "$what" \
        >"$tmp/lintian.txt" 2>&1 || status=$?
    grep -v '^running with root privileges' "$tmp/lintian.txt" || echo "lintian: no tags"
    ((status == 0)) || fail "lintian could not check $(basename "$what") (exit status $status)"
    ! grep -q '^[EW]: ' "$tmp/lintian.txt" || fail "lintian found errors or warnings in $(basename "$what")"
}
lintian_clean "$dsc"
timed "lintian of the source"

echo "--- the binary package, built from the .dsc alone in a fresh Debian $suite root"
# As a user of its own (the rules need no root); the source package goes in, the built files
# come out into build/deb-source/out.
out=$work/out
mkdir -p "$out"
cat >"$tmp/build.sh" <<EOF
#!/bin/sh
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get build-dep -y -q --no-install-recommends /build/plummet_$version.dsc
useradd --create-home builder
chown -R builder /build
su builder -c 'cd /build && dpkg-source -x plummet_$version.dsc src && cd src &&
    DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage --build=binary --no-sign'
EOF
if [[ ${as_root[0]:-} == unavailable ]]; then
    skip "the build in a fresh root" "not root, and sudo asks a password"
else
    # shellcheck disable=SC2016 # the hooks' $1 is the root, expanded by mmdebstrap
    "${as_root[@]}" mmdebstrap --variant=buildd --quiet \
        --customize-hook='mkdir "$1/build"' \
        --customize-hook="copy-in $dsc $work/plummet_$upstream.orig.tar.gz $work/plummet_$version.debian.tar.xz $tmp/build.sh /build" \
        --customize-hook='chroot "$1" sh /build/build.sh' \
        --customize-hook="sync-out /build $out" \
        "$suite" /dev/null "${sources[@]}" >"$work/binary-build.log" 2>&1 || {
        tail -n 40 "$work/binary-build.log"
        fail "the binary package did not build from the .dsc in a fresh root (log: $work/binary-build.log)"
    }
    grep -E '^(Test project|[0-9]+% tests passed|Total Test time)' "$work/binary-build.log" || true
    ls "$out"/*.deb
fi
timed "the build in a fresh root"
deb=$out/plummet_${version}_$arch.deb
if [[ -f $deb ]]; then
    lintian_clean "$deb"
    # The program has every hardening feature that this Debian's dpkg-buildflags gives
    # (bookworm's has no control-flow protection; the stack clash check only reports).
    echo "--- hardening-check /usr/games/plummet"
    dpkg-deb -x "$deb" "$tmp/package"
    hardening-check --nocfprotection "$tmp/package/usr/games/plummet" ||
        fail "the program lacks a hardening feature"
    timed "lintian of the binary"
fi

# A root for piuparts and autopkgtest: the minimal Debian base, as a tarball.
base=$work/roots/base-$suite.tar.gz
if [[ -f $deb ]]; then
    mkdir -p "$work/roots"
    "${as_root[@]}" mmdebstrap --variant=minbase --quiet "$suite" "$base" "${sources[@]}" \
        >"$work/base.log" 2>&1 || fail "mmdebstrap could not make the base: $(tail -n 20 "$work/base.log")"
    timed "the base tarball"
fi

echo "--- piuparts $(basename "$deb")"
if [[ ! -f $deb ]]; then
    skip piuparts "no binary package was built"
elif [[ ${as_root[0]:-} == unavailable ]]; then
    skip piuparts "piuparts enters its roots with chroot, as root only, and sudo asks a password"
else
    # The base keeps this machine's sources; nothing older of plummet is in them to upgrade
    # from, so piuparts installs, removes and purges it, checking what is left.
    "${as_root[@]}" piuparts --basetgz="$base" --keep-sources-list --distribution="$suite" \
        --tmpdir="$work/roots" --warn-on-debsums-errors "$deb" >"$work/piuparts.log" 2>&1 || {
        grep -E 'FAIL|ERROR' "$work/piuparts.log" | tail -n 20
        fail "piuparts failed (log: $work/piuparts.log)"
    }
    tail -n 2 "$work/piuparts.log"
fi
timed piuparts

echo "--- autopkgtest of $(basename "$deb"), debian/tests"
# In autopkgtest-virt-unshare's root where this user may map ids (subordinate ids in /etc/subuid);
# else, as root, in a fresh root of mmdebstrap's with autopkgtest run there on the null testbed.
autopkgtest_status=0
autopkgtest_ran=true
if [[ ! -f $deb ]]; then
    autopkgtest_ran=false
    skip autopkgtest "no binary package was built"
elif unshare --map-auto --map-root-user true 2>/dev/null; then
    echo "(autopkgtest-virt-unshare)"
    autopkgtest --output-dir="$work/autopkgtest" "$deb" "$work/plummet-$upstream/" \
        -- unshare --release "$suite" --tarball "$base" >"$work/autopkgtest.log" 2>&1 ||
        autopkgtest_status=$?
elif [[ ${as_root[0]:-} != unavailable ]]; then
    echo "(no subordinate ids for autopkgtest-virt-unshare: autopkgtest-virt-null in a fresh root)"
    mkdir -p "$work/autopkgtest"
    # shellcheck disable=SC2016 # the hooks' $1 is the root, expanded by mmdebstrap
    "${as_root[@]}" mmdebstrap --variant=apt --include=autopkgtest --quiet \
        --customize-hook='mkdir -p "$1/tmp/test/out"' \
        --customize-hook="copy-in $deb $work/plummet-$upstream /tmp/test" \
        --customize-hook="chroot \"\$1\" sh -c 'autopkgtest --output-dir=/tmp/test/out/results /tmp/test/$(basename "$deb") /tmp/test/plummet-$upstream/ -- null; echo \$? >/tmp/test/out/status'" \
        --customize-hook="sync-out /tmp/test/out $work/autopkgtest" \
        "$suite" /dev/null "${sources[@]}" >"$work/autopkgtest.log" 2>&1 || autopkgtest_status=$?
    ((autopkgtest_status != 0)) || autopkgtest_status=$(cat "$work/autopkgtest/status" 2>/dev/null || echo 99)
else
    autopkgtest_ran=false
    skip autopkgtest "no subordinate ids for autopkgtest-virt-unshare, and not root for a root of its own"
fi
if $autopkgtest_ran; then
    # Each test's line of the summary; 0 only: every test ran and passed.
    grep -E '^[a-z][a-z0-9-]* +(PASS|FAIL|SKIP|FLAKY)' "$work/autopkgtest.log" || true
    ((autopkgtest_status == 0)) || {
        tail -n 40 "$work/autopkgtest.log"
        fail "autopkgtest ended with status $autopkgtest_status (log: $work/autopkgtest.log)"
    }
fi
timed autopkgtest

echo "--- times"
printf '%s\n' "${timings[@]}"
if ((${#skipped[@]})); then
    echo "The source package passed the steps that ran; skipped:"
    printf '  %s\n' "${skipped[@]}"
    exit 77
fi
echo "The Debian source package passed."
