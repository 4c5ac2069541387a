#!/usr/bin/env bash
# Builds the browser page into web/dist: index.html, plummet.js and plummet.wasm, the web app
# manifest with its icons (drawn from data/plummet.svg by rsvg-convert) and the service worker,
# whose cache is named after the version and the build's files. Installs Debian's emscripten
# and librsvg2-bin if they are missing. The glyph table is made by a native make_font first,
# since that tool must run on the build machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build page
# Debian's emscripten finds its JavaScript modules only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs

native=build/native-for-web
scripts/make-font-data.sh "$native"

emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release \
    -DPLUMMET_FONT_DATA="$PWD/$native/font_data.cpp" >/dev/null
cmake --build build/web --parallel "$(nproc)"

# The version, the project's in CMakeLists.txt, is shown in the page and names the worker's cache.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/web/CMakeCache.txt)
[[ -n $version ]] || { echo "web-build: no project version in build/web/CMakeCache.txt" >&2; exit 1; }
mkdir -p web/dist
sed "s/@VERSION@/$version/" web/index.html >web/dist/index.html
cp web/manifest.json build/web/plummet.js build/web/plummet.wasm web/dist/
for size in 192 512; do
    rsvg-convert --width $size --height $size --output web/dist/icon-$size.png data/plummet.svg
done
# A new build is a new cache: the worker is named after the files it keeps.
build=$(cd web/dist && cat index.html plummet.js plummet.wasm manifest.json | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/; s/@BUILD@/$build/" web/sw.js >web/dist/sw.js
echo "The page is in web/dist (scripts/web-serve.sh serves it)."
