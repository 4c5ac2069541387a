#!/usr/bin/env bash
# Checks the include graph of the C++ sources against the layers of scripts/layers.txt: an
# include that points up or sideways, a C++ file in a folder the table does not name, a window
# system's header outside its backend, and a circle of includes between files all fail it.
# Usage: scripts/check-layers.sh [TREE]   (the tree this script is in by default)
set -euo pipefail
tree=${1:-$(dirname "$0")/..}
cd "$tree"
table=scripts/layers.txt
[[ -f $table ]] || {
    echo "$0: no $table in $PWD" >&2
    exit 2
}

# The files of the tree: git's list in a checkout, else every file outside the builds.
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$(pwd -P)" ]]; then
    mapfile -t files < <(git ls-files)
else
    mapfile -t files < <(find . -path './build*' -prune -o -path '*/node_modules' -prune -o \
        -path ./web/dist -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort)
fi
sources=()
for file in "${files[@]}"; do
    [[ -f $file ]] || continue  # deleted in the working tree
    case $file in
        *.cpp | *.h | *.cc | *.hpp | *.c) sources+=("$file") ;;
    esac
done
((${#sources[@]})) || {
    echo "$0: no C++ files in $PWD" >&2
    exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '%s\n' "${sources[@]}" >"$work/files"
# Every include line as FILE:LINE:TEXT (grep prints nothing for a file without one).
grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${sources[@]}" >"$work/includes" ||
    true

awk -v table="$table" '
function fail(message) {
    print message >"/dev/stderr"
    failures++
}
# The folder a path belongs to: the longest folder of the table that holds it, else the
# backend folder platform/NAME of a "platform/*" line; "" when the table names none.
function folder_of(path,    parts, count, i, prefix, best) {
    count = split(path, parts, "/")
    best = ""
    prefix = ""
    for (i = 1; i < count; i++) {
        prefix = (i == 1) ? parts[1] : prefix "/" parts[i]
        if (prefix in allowed)
            best = prefix
    }
    if (best == "" && count > 2 && ((parts[1] "/*") in allowed))
        best = parts[1] "/" parts[2]
    return best
}
function line_of(folder) {
    return (folder in allowed) ? folder : substr(folder, 1, index(folder, "/")) "*"
}
function may_include(from, to,    list, count, i, entry) {
    if (from == to)
        return 1
    count = split(allowed[line_of(from)], list, " ")
    for (i = 1; i <= count; i++) {
        entry = list[i]
        if (entry == "*" || entry == to)
            return 1
        if (entry ~ /\/\*$/ &&
            substr(to, 1, length(entry) - 1) == substr(entry, 1, length(entry) - 1))
            return 1
    }
    return 0
}
# A shell pattern (* and ?) as an anchored regular expression.
function pattern_regex(pattern,    regex) {
    regex = tolower(pattern)
    gsub(/[.+^$(){}|\[\]\\]/, "\\\\&", regex)
    gsub(/\*/, ".*", regex)
    gsub(/\?/, ".", regex)
    return "^" regex "$"
}
function node_of(path) {
    sub(/\.(cpp|h|cc|hpp|c)$/, "", path)
    return path
}
# The nodes of a list, sorted, as one string: the name of a circle, whichever node it is found from.
function sorted_nodes(list,    parts, count, i, j, swap, name) {
    count = split(list, parts, " ")
    for (i = 2; i <= count; i++)
        for (j = i; j > 1 && parts[j - 1] > parts[j]; j--) {
            swap = parts[j]
            parts[j] = parts[j - 1]
            parts[j - 1] = swap
        }
    name = ""
    for (i = 1; i <= count; i++)
        name = name (i > 1 ? " " : "") parts[i]
    return name
}
# Depth-first search from a node; a node met again while still on the path closes a circle.
function visit(node,    i, next_node, j, members, steps, name) {
    state[node] = 1
    stack[++depth] = node
    for (i = 1; i <= degree[node]; i++) {
        next_node = edge[node, i]
        if (state[next_node] == 1) {
            for (j = depth; j >= 1 && stack[j] != next_node; j--)
                ;
            members = ""
            steps = ""
            for (; j <= depth; j++) {
                members = members " " stack[j]
                steps = steps ", " witness[stack[j], j < depth ? stack[j + 1] : next_node]
            }
            name = sorted_nodes(members)
            if (name in known_circle) {
                known_seen[name] = 1
                print "known circle of includes, to be removed (" table "): " substr(steps, 3)
            } else {
                fail("a circle of includes: " substr(steps, 3) ": move what they share into a " \
                     "file of its own, or pass it in")
            }
        } else if (state[next_node] == 0) {
            visit(next_node)
        }
    }
    depth--
    state[node] = 2
}
FILENAME == table {
    sub(/#.*/, "")
    if (NF == 0)
        next
    if ($1 == "layer" && NF >= 2) {
        list = ""
        for (i = 3; i <= NF; i++)
            list = list " " $i
        allowed[$2] = list
    } else if ($1 == "header" && NF >= 3) {
        headers++
        header_regex[headers] = pattern_regex($2)
        header_pattern[headers] = $2
        list = ""
        for (i = 3; i <= NF; i++)
            list = list " " $i
        header_folders[headers] = list " "
    } else if ($1 == "known-circle" && NF >= 3) {
        list = ""
        for (i = 2; i <= NF; i++)
            list = list " " $i
        known_circle[sorted_nodes(list)] = FNR
    } else {
        fail(table ":" FNR ": not a line of the table: " $0)
    }
    next
}
FILENAME ~ /\/files$/ {
    in_tree[$0] = 1
    folder = folder_of($0)
    if (folder == "")
        fail($0 ": its folder is not in " table ": add a line for it there (the folders its " \
             "files may include), and its place in docs/HACKING.md, The layers")
    next
}
{
    # FILE:LINE:TEXT
    file = $0
    sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest
    sub(/:.*/, "", line)
    text = substr(rest, length(line) + 2)
    sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", text)
    quoted = substr(text, 1, 1) == "\""
    target = substr(text, 2)
    sub(/[">].*/, "", target)
    from = folder_of(file)
    if (from == "")
        next  # reported above
    where = file ":" line ": "
    if (target in in_tree) {
        to = folder_of(target)
        if (!may_include(from, to)) {
            fail(where "includes " target ": " from "/ may include only " from "/" \
                 allowed[line_of(from)] " (" table ")")
            next  # its circles would only repeat it
        }
        node = node_of(file)
        next_node = node_of(target)
        if (node != next_node && !((node, next_node) in witness)) {
            witness[node, next_node] = file ":" line " includes " target
            edge[node, ++degree[node]] = next_node
            if (!(node in seen_node)) {
                seen_node[node] = 1
                nodes[++node_count] = node  # in the order of the files, so the report repeats
            }
        }
        next
    }
    if (quoted) {
        fail(where "includes \"" target "\", which is no file of the tree: name it from the " \
             "top of the tree (\"runtime/frame.h\"), a system header with <>")
        next
    }
    if (allowed[line_of(from)] ~ / \*( |$)/)
        next
    for (i = 1; i <= headers; i++) {
        if (tolower(target) ~ header_regex[i]) {
            if (index(header_folders[i], " " from " ") == 0)
                fail(where "includes <" target ">, a window system header that only" \
                     header_folders[i] "may include (" table "): keep it in the backend")
            break
        }
    }
}
END {
    for (i = 1; i <= node_count; i++)
        if (state[nodes[i]] == 0)
            visit(nodes[i])
    for (name in known_circle)
        if (!(name in known_seen))
            fail(table ":" known_circle[name] ": the circle " name " is gone: remove its line")
    exit failures > 0
}
' "$table" "$work/files" "$work/includes" || {
    echo "FAIL: the includes break the layers of $table (docs/HACKING.md, The layers)" >&2
    exit 1
}
echo "layers: ${#sources[@]} C++ files include only what $table allows, in no circle it does not name"
