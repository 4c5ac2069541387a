#!/usr/bin/env bash
# Builds plummet.exe for 64-bit Windows with Debian's mingw-w64 cross compiler in build/windows,
# and the zip for players beside it (plummet-VERSION-windows-x86_64.zip: plummet.exe and
# README.txt). Installs what is missing. The program needs nothing but Windows' own DLLs. The
# glyph table is made by a native make_font first, since that tool must run on this machine.
# With --tests the unit tests are cross-built too (scripts/windows-test.sh runs them under Wine).
# Usage: scripts/windows-build.sh [--tests]
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
[[ ${1:-} == --tests ]] && tests=ON
purposes=(build windows)
[[ $tests == ON ]] && purposes+=(windows-tests)
scripts/install-packages.sh "${purposes[@]}"

native=build/windows-tools
scripts/make-font-data.sh "$native"

cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPLUMMET_FONT_DATA="$PWD/$native/font_data.cpp" \
    -DPLUMMET_TESTS=$tests >/dev/null
cmake --build build/windows --parallel "$(nproc)"
echo "Built build/windows/plummet.exe and $(ls build/windows/plummet-*-windows-x86_64.zip)"
