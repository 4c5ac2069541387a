#!/usr/bin/env bash
# Installs what is missing, checks the sources' style (clang-format, shellcheck), then builds and
# runs every test: a Release build with the window's end-to-end and fault tests under Xvfb and whole
# runs under Valgrind, the SDL backend's portable build (without Linux's own calls) with its unit
# tests and a window run, the browser page's test in Chromium, a build with AddressSanitizer and
# UndefinedBehaviorSanitizer that runs the same tests but the Valgrind ones, a short fuzzing run,
# the Debian package's checks and install test, the source package's build in a fresh root with
# lintian, piuparts and autopkgtest, the Windows build's tests under Wine, and last a release made
# twice and compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything the steps below install, in one apt-get run.
scripts/install-packages.sh build game tests style page page-tests fuzz package package-tests \
    source-package-tests windows windows-tests release
jobs=$(nproc)

# The house style first, a step of seconds: every C++ file as .clang-format lays it out, every
# shell script clean under shellcheck.
scripts/check-style.sh

# The window tests drive a real X server with real timing; a machine loaded by other work can
# make one miss a picture, so they run fewer at a time and a failure is tried once more.
run_tests() {
    local build=$1
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --label-exclude "long|window|fresh"
    ctest --test-dir "$build" --output-on-failure --parallel 4 --label-regex window \
        --repeat until-pass:2
}

# The tests and benchmarks are off by default (the game alone needs neither GoogleTest nor
# Google Benchmark); the benchmarks are built where their libraries are installed.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DPLUMMET_TESTS=ON -DPLUMMET_BENCH=ON >/dev/null
cmake --build build/test --parallel "$jobs"
run_tests build/test

# The SDL backend without Linux's own calls (ppoll, prctl), as a macOS or BSD build makes it:
# built, its unit tests run, and its window played end to end.
cmake -S . -B build/portable -DCMAKE_BUILD_TYPE=Release -DPLUMMET_TESTS=ON \
    -DPLUMMET_SDL_LINUX_WAIT=OFF >/dev/null
cmake --build build/portable --parallel "$jobs" --target plummet plummet_tests
build/portable/tests/plummet_tests --gtest_brief=1
ctest --test-dir build/portable --output-on-failure -R '^window_end_to_end$' --repeat until-pass:2

# The browser page: its build, its test in Chromium against this build's headless capture, and
# its measurements.
scripts/web-test.sh build/test/plummet

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DPLUMMET_SANITIZE=ON -DPLUMMET_TESTS=ON \
    -DPLUMMET_BENCH=ON >/dev/null
cmake --build build/sanitize --parallel "$jobs"
run_tests build/sanitize

# A few seconds of each fuzz target (scripts/fuzz.sh runs longer on request).
scripts/fuzz.sh 10

# The Debian package: lintian, the metainfo, the manual page, and apt-get install, a run from
# PATH and the removal in a fresh Debian root.
scripts/deb-test.sh

# The source package: built, its binary built from the .dsc alone in a fresh root, lintian,
# piuparts and autopkgtest. A step this machine cannot do is named as skipped (status 77), and
# said again at the end.
skipped=""
deb_source_status=0
scripts/deb-source-test.sh || deb_source_status=$?
case $deb_source_status in
0) ;;
77) skipped="scripts/deb-source-test.sh skipped steps (named above)" ;;
*) exit "$deb_source_status" ;;
esac

# Windows: plummet.exe and the unit tests cross-built with mingw-w64 and run under Wine, the
# captures compared with the Release build's, and the window in Xvfb.
scripts/windows-test.sh build/test

# The release made twice, in other folders, dates, time zones, locales and umasks, compared byte
# for byte.
scripts/release-test.sh
if [[ -n $skipped ]]; then
    echo "All tests that ran passed; not all ran: $skipped."
else
    echo "All tests passed."
fi
