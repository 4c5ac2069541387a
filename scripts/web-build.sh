#!/usr/bin/env bash
# Builds the browser page into web/dist: index.html, plummet.js and plummet.wasm, the web app
# manifest with its icons (drawn from data/plummet.svg by rsvg-convert), the tab's icon, the
# apple-touch-icon and the link preview's picture, and the service worker, whose cache is named
# after the version and the build's files. The page holds the game's title picture, the first
# frame of a headless run of the native program (PLUMMET_NATIVE, or built here); its scripts, style
# and markup are shortened (scripts/web-page.mjs), and so is the worker's script
# (scripts/web-shorten.mjs). Installs Debian's emscripten and librsvg2-bin if they are
# missing. The glyph table is made by a native make_font first, since that tool must run on the
# build machine.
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
# The link preview's picture needs the page's address where it is published: give it as
# PLUMMET_PAGE_URL (ending in /); without it the preview names the picture relative to the page.
page_url=${PLUMMET_PAGE_URL:-}
if [[ -n $page_url && ! $page_url =~ ^https?://[^[:space:]\"\'\<\>|]+/$ ]]; then
    echo "PLUMMET_PAGE_URL must be an http(s) address ending in /, not: $page_url" >&2
    exit 2
fi
# The title picture: the first frame that the game shows, as the native program captures it.
native_plummet=${PLUMMET_NATIVE:-}
if [[ -z $native_plummet ]]; then
    cmake -S . -B "$native/cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$native/cmake" --parallel "$(nproc)" --target plummet
    native_plummet=$native/cmake/plummet
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'start 12:00:00.00\n' >"$work/script"
"$native_plummet" --headless --script "$work/script" --capture "$work/frames"
rm -rf web/dist
mkdir -p web/dist
node scripts/web-page.mjs web/index.html web/dist/index.html "$version" "$page_url" "$work/frames/000001.png"
cp web/manifest.json build/web/plummet.js build/web/plummet.wasm web/dist/
node scripts/web-shorten.mjs web/dist/plummet.js
cp data/plummet.svg web/dist/icon.svg
cp docs/pictures/canopy.png web/dist/preview.png
for size in 192 512; do
    rsvg-convert --width $size --height $size --output web/dist/icon-$size.png data/plummet.svg
done
rsvg-convert --width 180 --height 180 --output web/dist/apple-touch-icon.png data/plummet.svg
# A new build is a new cache: the worker is named after the files it keeps.
build=$(cd web/dist && cat index.html plummet.js plummet.wasm manifest.json icon.svg | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/; s/@BUILD@/$build/" web/sw.js >web/dist/sw.js
# Compressed once, for servers that send such files as they are (web-serve.sh's nginx).
(cd web/dist && gzip -9 -k -n -f index.html plummet.js plummet.wasm manifest.json icon.svg sw.js)
echo "The page is in web/dist (scripts/web-serve.sh serves it)."
