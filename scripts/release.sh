#!/usr/bin/env bash
# Makes a release of the current commit in dist/: the source (plummet-VERSION.tar.gz, made by
# git archive), the Debian package, the Windows zip, the page (plummet-VERSION-web.tar.gz, the
# files of web/dist) and SHA256SUMS over them. Everything is built from the source archive,
# unpacked in a temporary folder, by scripts/deb-build.sh, windows-build.sh and web-build.sh,
# with SOURCE_DATE_EPOCH set to the commit's time, so that the same commit gives the same bytes
# whoever builds it, wherever and whenever (scripts/release-test.sh checks it). Installs what is
# missing. Refuses a tree with uncommitted changes unless given --allow-dirty, which releases the
# working tree's tracked files as they are (untracked files are left out).
# Usage: scripts/release.sh [--allow-dirty] [--out DIR]
set -euo pipefail
usage() {
    echo "usage: scripts/release.sh [--allow-dirty] [--out DIR]" >&2
    exit 2
}
allow_dirty=no
out=$(dirname "$0")/../dist
while (($#)); do
    case $1 in
    --allow-dirty) allow_dirty=yes ;;
    --out)
        (($# >= 2)) || usage
        out=$2
        shift
        ;;
    *) usage ;;
    esac
    shift
done
[[ $out == /* ]] || out=$PWD/$out
cd "$(dirname "$0")/.."

scripts/install-packages.sh release

git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
    echo "release: $PWD is not a git checkout" >&2
    exit 2
}
if [[ -n $(git status --porcelain) ]] && [[ $allow_dirty == no ]]; then
    echo "release: the tree has uncommitted changes (see git status): commit them, or give" \
        "--allow-dirty to release the working tree's tracked files" >&2
    exit 2
fi

# The time of every file in the artefacts, and of the package: the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
commit=$(git rev-parse HEAD)
changes=$(git stash create)
if [[ -n $changes ]]; then
    # The working tree's tracked files as a commit of their own (not on any branch), with fixed
    # names and dates, so that the same changes give the same source archive.
    commit=$(GIT_AUTHOR_NAME=plummet GIT_AUTHOR_EMAIL=release@localhost \
        GIT_COMMITTER_NAME=plummet GIT_COMMITTER_EMAIL=release@localhost \
        GIT_AUTHOR_DATE="@$SOURCE_DATE_EPOCH +0000" GIT_COMMITTER_DATE="@$SOURCE_DATE_EPOCH +0000" \
        git commit-tree "$changes^{tree}" -p HEAD -m "The working tree of $commit")
    echo "release: releasing the working tree's uncommitted changes on $(git rev-parse --short HEAD)"
fi
version=$(git show "$commit:CMakeLists.txt" | sed -n 's/^project(plummet VERSION \([0-9][0-9.]*\)[ )].*/\1/p')
[[ -n $version ]] || {
    echo "release: no project(plummet VERSION ...) in CMakeLists.txt" >&2
    exit 1
}
name=plummet-$version

work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
staged=$work/dist
mkdir "$staged"

# The source: git's own tar (entries sorted, owner root, each file's time the commit's, the
# commit's id in its header), with file modes as a umask of 022 gives them and no line endings
# changed, whatever the builder's git configuration says.
echo "--- $name.tar.gz"
git -c tar.umask=0022 -c core.autocrlf=false archive --format=tar --prefix="$name/" "$commit" |
    gzip -9n >"$staged/$name.tar.gz"
tar -xzf "$staged/$name.tar.gz" -C "$work"
source=$work/$name

# The three builds, each by its own script, in the unpacked source.
echo "--- the Debian package"
# The package's unit tests are a build of their own that leaves the package as it is; the
# release leaves them to the test command (scripts/test.sh runs them, and the package's build).
deb=$source/$(DEB_BUILD_OPTIONS=nocheck "$source/scripts/deb-build.sh" | tail -n 1)
echo "--- the Windows zip"
"$source/scripts/windows-build.sh"
echo "--- the page"
"$source/scripts/web-build.sh"
cp "$deb" "$source/build/windows/$name-windows-x86_64.zip" "$staged/"

# The page's files in a folder of its own, sorted, owned by root, dated by the commit, with the
# modes a umask of 022 gives.
tar --create --directory "$source/web" --transform "s|^dist|$name-web|" --sort=name --format=gnu \
    --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --mode=u=rwX,go=rX dist |
    gzip -9n >"$staged/$name-web.tar.gz"

# In byte order of the names: a shell's * follows the locale's collation.
(cd "$staged" && printf '%s\n' * | LC_ALL=C sort | xargs -d '\n' sha256sum --) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$staged/"
"$source/tests/release_versions.sh" "$staged" "$version"

# dist/ is replaced whole by the new release.
mkdir -p "$(dirname "$out")"
fresh=$(mktemp -d "$(dirname "$out")/.dist.XXXXXX")
chmod 755 "$fresh"
cp "$staged"/* "$fresh/"
chmod 644 "$fresh"/*
old=
if [[ -e $out ]]; then
    old=$(mktemp -d "$(dirname "$out")/.dist-old.XXXXXX")
    mv "$out" "$old/"
fi
mv "$fresh" "$out"
[[ -z $old ]] || rm -rf "$old"
echo "--- $out"
(cd "$out" && cat SHA256SUMS)
