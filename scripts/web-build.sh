#!/usr/bin/env bash
# Builds the browser page into web/dist: index.html, plummet.js and plummet.wasm. Installs
# Debian's emscripten if it is missing. The glyph table is made by a native make_font first,
# since that tool must run on the build machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build-essential cmake zlib1g-dev console-setup-linux emscripten
# Debian's emscripten finds its JavaScript modules only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs

native=build/native-for-web
scripts/make-font-data.sh "$native"

emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release \
    -DPLUMMET_FONT_DATA="$PWD/$native/font_data.cpp" >/dev/null
cmake --build build/web --parallel "$(nproc)"

mkdir -p web/dist
cp web/index.html build/web/plummet.js build/web/plummet.wasm web/dist/
echo "The page is in web/dist (scripts/web-serve.sh serves it)."
