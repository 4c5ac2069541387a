#!/usr/bin/env bash
# Compiles the console font's glyphs into DIR/font_data.cpp with a native make_font (built in
# DIR when missing or older than its sources), for the cross builds, which cannot run their own.
# Needs a native C++ compiler, zlib1g-dev and console-setup-linux.
# Usage: scripts/make-font-data.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
native=$1
font_file=/usr/share/consolefonts/Uni2-VGA14.psf.gz
mkdir -p "$native"
if [[ ! -x $native/make_font || tools/make_font.cpp -nt $native/make_font || runtime/cp437.h -nt $native/make_font ]]; then
    c++ -std=c++20 -O2 -Wall -Wextra -I. -o "$native/make_font" tools/make_font.cpp -lz
fi
if [[ ! -f $native/font_data.cpp || $native/make_font -nt $native/font_data.cpp ]]; then
    "$native/make_font" "$font_file" "$native/font_data.cpp"
fi
