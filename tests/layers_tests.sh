#!/usr/bin/env bash
# The layers check (scripts/check-layers.sh) on a small tree of stand-in sources under the
# project's own table: the tree as the table allows it passes, and each case of the table below,
# one fault added to it, fails with its message. The circles' cases run without the table's
# known circles, which name files the small tree does not have.
# Usage: layers_tests.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
check=$source_dir/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# FILE [INCLUDES...]: a stand-in source that includes each name ("x" as "x", <x> as <x>).
source_file() {
    local file=$1 name
    shift
    mkdir -p "$(dirname "$tree/$file")"
    : >"$tree/$file"
    for name in "$@"; do
        case $name in
            '<'*) echo "#include $name" ;;
            *) echo "#include \"$name\"" ;;
        esac >>"$tree/$file"
    done
}

# The tree every case starts from: each folder includes what the table lets it, a new backend
# (platform/null) needs no line of its own, and each window system's header is in its backend.
make_tree() {
    tree=$work/tree
    rm -rf "$tree"
    mkdir -p "$tree/scripts"
    grep -v '^known-circle' "$source_dir/scripts/layers.txt" >"$tree/scripts/layers.txt"
    source_file runtime/frame.h '<cstdint>'
    source_file runtime/frame.cpp runtime/frame.h
    source_file runtime/platform.h runtime/frame.h
    source_file game/descent.h runtime/frame.h
    source_file game/descent.cpp game/descent.h runtime/platform.h
    source_file message/printable.h '<string>'
    source_file script/script.h message/printable.h runtime/frame.h
    source_file platform/window_core/precise_wait.h runtime/platform.h
    source_file platform/scaling/scaled.h runtime/frame.h
    source_file platform/controls/held.h runtime/platform.h
    source_file platform/sdl/sdl_platform.cpp '<SDL.h>' '<SDL_syswm.h>' runtime/platform.h \
        platform/window_core/precise_wait.h platform/scaling/scaled.h platform/controls/held.h
    source_file platform/web/web_platform.cpp '<emscripten.h>' platform/controls/held.h
    source_file platform/win32/win32_platform.cpp '<windows.h>' '<shellapi.h>' runtime/platform.h
    source_file platform/null/null_platform.cpp runtime/platform.h platform/window_core/precise_wait.h
    source_file app/command.cpp game/descent.h script/script.h message/printable.h \
        platform/sdl/sdl_platform.cpp platform/window_core/precise_wait.h
    source_file tests/sdl_keys_tests.cpp '<SDL.h>' '<X11/Xlib.h>' app/command.cpp
    source_file bench/window_bench.cpp '<SDL.h>' platform/scaling/scaled.h
    source_file fuzz/run_fuzz.cpp tests/sdl_keys_tests.cpp
    source_file tools/make_font.cpp runtime/frame.h
}

make_tree
if "$check" "$tree" >"$work/out" 2>&1; then
    grep -q '^layers: 19 C++ files include only what' "$work/out" ||
        fail "the allowed tree: no summary of its 19 files: $(cat "$work/out")"
else
    fail "the allowed tree fails: $(cat "$work/out")"
fi

# name | the fault: FILE [INCLUDES...] (one file replaced or added) | what the message says
# clang-format off
cases=(
    "upward|runtime/frame.cpp runtime/frame.h game/descent.h|runtime/frame.cpp:2: includes game/descent.h: runtime/ may include only runtime/"
    "upward_to_app|game/descent.cpp app/command.cpp|game/descent.cpp:1: includes app/command.cpp: game/ may include only game/ runtime"
    "sideways|game/descent.cpp script/script.h|game/descent.cpp:1: includes script/script.h: game/ may include only"
    "message_on_script|message/printable.h script/script.h|message/printable.h:1: includes script/script.h: message/ may include only message/ runtime"
    "backend_on_backend|platform/sdl/sdl_platform.cpp platform/web/web_platform.cpp|includes platform/web/web_platform.cpp: platform/sdl/ may include only"
    "shared_on_backend|platform/scaling/scaled.h platform/sdl/sdl_platform.cpp|includes platform/sdl/sdl_platform.cpp: platform/scaling/ may include only"
    "shared_on_shared|platform/controls/held.h platform/scaling/scaled.h|includes platform/scaling/scaled.h: platform/controls/ may include only"
    "new_folder|files/posix_files.cpp runtime/frame.h|files/posix_files.cpp: its folder is not in scripts/layers.txt: add a line"
    "file_in_platform|platform/loose.cpp runtime/frame.h|platform/loose.cpp: its folder is not in scripts/layers.txt"
    "relative|runtime/frame.cpp ../game/descent.h|includes \"../game/descent.h\", which is no file of the tree: name it from the top"
    "sdl_in_app|app/window.cpp <SDL.h>|app/window.cpp:1: includes <SDL.h>, a window system header that only platform/sdl may include"
    "sdl_in_shared|platform/window_core/wait.cpp <SDL2/SDL_events.h>|includes <SDL2/SDL_events.h>, a window system header that only platform/sdl"
    "windows_in_runtime|runtime/program.cpp <Windows.h>|runtime/program.cpp:1: includes <Windows.h>, a window system header that only platform/win32"
    "emscripten_in_sdl|platform/sdl/sdl_wait.cpp <emscripten/html5.h>|includes <emscripten/html5.h>, a window system header that only platform/web"
    "win32_in_sdl|platform/sdl/sdl_wait.cpp <xinput.h>|includes <xinput.h>, a window system header that only platform/win32"
    "circle|app/command.h app/front_end.h|a circle of includes: app/command.h:1 includes app/front_end.h, app/front_end.h:1 includes app/command.h"
    "three_file_circle|runtime/display.h runtime/platform.h|a circle of includes: runtime/platform.h:1 includes runtime/frame.h, runtime/frame.h:1 includes runtime/display.h, runtime/display.h:1 includes runtime/platform.h"
)
# clang-format on
for case in "${cases[@]}"; do
    IFS='|' read -r name fault message <<<"$case"
    make_tree
    read -ra words <<<"$fault"
    source_file "${words[@]}"
    # The circles' second sides.
    case $name in
        circle) source_file app/front_end.h app/command.h ;;
        three_file_circle) source_file runtime/frame.h runtime/display.h ;;
    esac
    if "$check" "$tree" >"$work/out" 2>&1; then
        fail "$name: the check passes"
    elif ! grep -qF -- "$message" "$work/out"; then
        fail "$name: not the message \"$message\": $(cat "$work/out")"
    elif [[ $(grep -c . "$work/out") -ne 2 ]]; then
        fail "$name: more than its one finding: $(cat "$work/out")"
    fi
done

# A known circle is named and passes; a known circle that has gone fails, so its line goes.
make_tree
source_file app/command.h app/front_end.h
source_file app/front_end.h app/command.h
echo 'known-circle app/front_end app/command' >>"$tree/scripts/layers.txt"
"$check" "$tree" >"$work/out" 2>&1 || fail "a known circle fails: $(cat "$work/out")"
grep -q '^known circle of includes, to be removed (scripts/layers.txt): ' "$work/out" ||
    fail "a known circle is not named: $(cat "$work/out")"
source_file app/front_end.h
"$check" "$tree" >"$work/out" 2>&1 && fail "a known circle that has gone passes"
grep -q 'the circle app/command app/front_end is gone: remove its line' "$work/out" ||
    fail "no message for the circle that has gone: $(cat "$work/out")"

# A line the table does not know.
make_tree
echo 'layer' >>"$tree/scripts/layers.txt"
"$check" "$tree" >"$work/out" 2>&1 && fail "a table with a bad line passes"
grep -q 'not a line of the table: layer' "$work/out" || fail "no message for the bad line: $(cat "$work/out")"

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "The layers check passed the allowed tree and failed each fault."
