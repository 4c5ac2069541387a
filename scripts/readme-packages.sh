#!/usr/bin/env bash
# Writes README's quotes of scripts/packages.txt from that file: the table of the packages by
# purpose, and the apt-get command that installs what the game's build needs. With --check it
# changes nothing and fails, showing the difference, when README's quotes are not the file's.
# Usage: scripts/readme-packages.sh [--check] [README]
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [[ ${1:-} == --check ]]; then
    check=true
    shift
fi
readme=${1:-README.md}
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

# Prints README with the block between <!-- NAME: begin --> and <!-- NAME: end --> replaced by
# the lines of FILE.
replace_block() {
    local name=$1 file=$2 input=$3
    if ! grep -qx "<!-- $name: begin -->" "$input" || ! grep -qx "<!-- $name: end -->" "$input"; then
        echo "$readme has no block <!-- $name: begin --> ... <!-- $name: end -->" >&2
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
replace_block packages.txt "$work/table" "$readme" >"$work/step"
replace_block 'packages.txt build game' "$work/source" "$work/step" >"$work/readme"

if $check; then
    diff -u --label "$readme" --label "$readme as $0 writes it" "$readme" "$work/readme" || {
        echo "FAIL: $readme does not quote $list_file: run $0" >&2
        exit 1
    }
    echo "$readme quotes $list_file as it stands"
elif ! cmp -s "$work/readme" "$readme"; then
    # Replaced whole: a temporary file beside it, then renamed over it.
    next=$(mktemp "$readme.XXXXXX")
    cat "$work/readme" >"$next"
    chmod --reference="$readme" "$next"
    mv "$next" "$readme"
    echo "wrote $readme"
fi
