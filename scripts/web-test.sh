#!/usr/bin/env bash
# Builds the page and runs the browser tests in Debian's Chromium (playwright-core from npm):
# the page and its keys, a jump shared as a link and replayed, a replay's controls, the touch
# buttons on an emulated phone and a scripted gamepad, the installable offline page, axe-core in
# each of the page's states, the latency trace; then measures the page (tests/web/measure.mjs:
# sizes, start-up times on localhost and on a slow mobile line, the browser's idle cost;
# tests/web/measure_replay.mjs: the time from a move of a replay's slider to its frame;
# tests/web/measure_latency.mjs: the time from a key to the frame that shows it). The page test
# compares the canvas with the native build's headless capture: give the native plummet program
# as the first argument, or it is built here.
# Usage: scripts/web-test.sh [path-to-native-plummet]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-}
if [[ -z $native ]]; then
    scripts/install-packages.sh build game
    cmake -S . -B build/native-for-web/cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/native-for-web/cmake --parallel "$(nproc)" --target plummet
    native=build/native-for-web/cmake/plummet
fi
PLUMMET_NATIVE=$native scripts/web-build.sh
scripts/install-packages.sh page-tests
tests/web/npm_ci.sh
# One file at a time (each drives its own Chromium, whose timing matters to the game), each in a
# node --test of its own, which Node 18 runs as Node 20 does.
status=0
for test in page share controls replay offline access latency; do
    PLUMMET_NATIVE=$native node --test "tests/web/$test.test.mjs" || status=1
done
((status == 0)) || {
    echo "FAIL: the browser tests" >&2
    exit 1
}
node tests/web/measure.mjs
node tests/web/measure_replay.mjs
node tests/web/measure_latency.mjs
