#!/usr/bin/env bash
# Builds plummet.exe and its unit tests for Windows (scripts/windows-build.sh --tests) and runs
# the Windows tests under Wine (Debian's wine64) in a fresh prefix in build/windows: the unit
# tests, the program file and the zip, the headless captures of docs/pictures/demo.txt and
# tests/scripts/flood_across_midnight.txt byte for byte against the native Linux program's, and
# the real window in Xvfb. Give the native build folder (with plummet, tests/close_window and
# tests/scaled_picture) as the first argument, or one is built here.
# Usage: scripts/windows-test.sh [native-build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows-build.sh --tests
scripts/install-packages.sh windows-tests
native=${1:-}
if [[ -z $native ]]; then
    scripts/install-packages.sh build game tests
    native=build/native-for-windows
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DPLUMMET_TESTS=ON >/dev/null
    cmake --build "$native" --parallel "$(nproc)" --target plummet close_window scaled_picture
fi
native=$(cd "$native" && pwd)
cmake -S . -B build/windows -DPLUMMET_NATIVE_BUILD="$native" >/dev/null
# The window test follows a real X server and Wine with real timing: a failure is tried once more.
ctest --test-dir build/windows --output-on-failure --label-regex wine --timeout 600 \
    --repeat until-pass:2
