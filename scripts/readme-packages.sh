#!/usr/bin/env bash
# Writes the documents' quotes of scripts/packages.txt from that file: in README the apt-get
# command that installs what the game's build needs, in docs/HACKING.md the table of the packages
# by purpose. With --check it changes nothing and fails, showing the difference, when a quote is
# not the file's.
# Usage: scripts/readme-packages.sh [--check] [README [HACKING]]
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [[ ${1:-} == --check ]]; then
    check=true
    shift
fi
readme=${1:-README.md}
hacking=${2:-docs/HACKING.md}
list_file=scripts/packages.txt

# The table: a row a purpose, with the comment lines above its line as what it is for.
table() {
    echo '| purpose | what for | packages |'
    echo '|---|---|---|'
    awk '
        /^#/ { sub(/^# ?/, ""); about = about (about == "" ? "" : " ") $0; next }
        /^[a-z][a-z0-9-]*:/ {
            purpose = $1; sub(/:$/, "", purpose)
            packages = ""
            for (i = 2; i <= NF; i++) packages = packages (i == 2 ? "" : " ") "`" $i "`"
            printf "| `%s` | %s | %s |\n", purpose, about, packages
        }
        { about = "" }
    ' "$list_file"
}

# The command for the game's build, wrapped as a shell line continued with backslashes.
source_command() {
    scripts/install-packages.sh --list build game | awk '
        BEGIN { line = "    apt-get install --no-install-recommends" }
        {
            if (length(line) + 1 + length($0) > 94) { print line " \\"; line = "       " }
            line = line " " $0
        }
        END { print line }
    '
}

# Prints INPUT with the block between <!-- NAME: begin --> and <!-- NAME: end --> replaced by
# the lines of FILE.
replace_block() {
    local name=$1 file=$2 input=$3
    if ! grep -qx "<!-- $name: begin -->" "$input" || ! grep -qx "<!-- $name: end -->" "$input"; then
        echo "$input has no block <!-- $name: begin --> ... <!-- $name: end -->" >&2
        exit 1
    fi
    awk -v begin="<!-- $name: begin -->" -v end="<!-- $name: end -->" -v file="$file" '
        $0 == begin { print; while ((getline line < file) > 0) print line; skip = 1; next }
        $0 == end { skip = 0 }
        !skip { print }
    ' "$input"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table >"$work/table"
source_command >"$work/source"

# Writes DOCUMENT with its block NAME quoting the lines of FILE, or with --check compares.
quote() {
    local document=$1 name=$2 file=$3
    replace_block "$name" "$file" "$document" >"$work/document" || return 1
    if $check; then
        diff -u --label "$document" --label "$document as $0 writes it" "$document" \
            "$work/document" || {
            echo "FAIL: $document does not quote $list_file: run $0" >&2
            return 1
        }
        echo "$document quotes $list_file as it stands"
    elif ! cmp -s "$work/document" "$document"; then
        # Replaced whole: a temporary file beside it, then renamed over it. (Called in a test of
        # its status, the function runs without set -e: each step is checked.)
        local next
        next=$(mktemp "$document.XXXXXX") || return 1
        if ! { cat "$work/document" >"$next" && chmod --reference="$document" "$next" &&
            mv "$next" "$document"; }; then
            rm -f "$next"
            return 1
        fi
        echo "wrote $document"
    fi
}

status=0
quote "$readme" 'packages.txt build game' "$work/source" || status=1
quote "$hacking" packages.txt "$work/table" || status=1
exit $status
