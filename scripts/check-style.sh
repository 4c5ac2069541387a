#!/usr/bin/env bash
# Checks the house style of the sources and changes nothing: every C++ file against
# .clang-format (clang-format 14: other versions format some lines differently), every shell
# script with shellcheck, and the includes against the layers (scripts/check-layers.sh). Prints
# what differs and fails. With --fix it formats the C++ files in place instead; shellcheck's
# and the layers' findings are fixed by hand.
# Usage: scripts/check-style.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format-14}

fix=false
case ${1:-} in
    --fix) fix=true ;;
    '') ;;
    *)
        echo "usage: $0 [--fix]" >&2
        exit 2
        ;;
esac
for tool in "$clang_format" shellcheck; do
    command -v "$tool" >/dev/null || {
        echo "$0: $tool is missing: it is in the purpose 'style' of scripts/packages.txt" >&2
        exit 2
    }
done

# The files of the source tree: git's list in a checkout, else every file outside the builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files)
else
    mapfile -t files < <(find . -path './build*' -prune -o -path ./node_modules -prune -o \
        -path ./web/dist -prune -o -type f -print | sed 's|^\./||' | sort)
fi
cpp=()
shell=()
for file in "${files[@]}"; do
    [[ -f $file ]] || continue  # deleted in the working tree
    case ${file##*/} in
        *.cpp | *.h) cpp+=("$file") ;;
        *.sh) shell+=("$file") ;;
        *.*) ;;
        # A file without an extension is a shell script when its first line says so (.ci/run).
        *) head -n 1 "$file" | grep -Eq '^#!.*[/ ](ba)?sh$' && shell+=("$file") ;;
    esac
done

if $fix; then
    "$clang_format" -i "${cpp[@]}"
    echo "formatted ${#cpp[@]} C++ files"
    exit 0
fi

failed=false
# --dry-run names each line that formatting would change.
if ! "$clang_format" --dry-run --Werror "${cpp[@]}"; then
    echo "FAIL: C++ files differ from .clang-format: $0 --fix formats them" >&2
    failed=true
fi
# From / by full path, so that a "shellcheck source=" path that holds only from the top of the
# tree fails here as it does in an editor; paths after source-path=SCRIPTDIR hold from anywhere.
root=$PWD
if ! (cd / && shellcheck --external-sources "${shell[@]/#/$root/}"); then
    echo "FAIL: shellcheck's findings above" >&2
    failed=true
fi
# The include graph against the layers of scripts/layers.txt.
scripts/check-layers.sh || failed=true
$failed && exit 1
echo "style: ${#cpp[@]} C++ files formatted as .clang-format says, ${#shell[@]} shell scripts clean"
