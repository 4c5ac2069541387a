#!/usr/bin/env bash
# Installs what the benchmarks need, builds them in build/bench (Release) and runs them: the
# drawing and presenting benchmarks beside SDL2_gfx and SDL_FillRect, then the measurement of
# whole runs in the real window under Xvfb and of its key-to-present latency. Extra arguments go
# to the benchmark program.
# "windows" measures plummet.exe's window under Wine instead (scripts/windows-build.sh builds it).
#
# Usage: bench/run.sh [micro|window|all|windows] [benchmark flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
[[ $# -gt 0 ]] && shift
case $what in
    micro | window | all) ;;
    windows)
        scripts/windows-build.sh
        scripts/install-packages.sh bench windows-tests
        prefix=$PWD/build/windows/wineprefix-bench
        tests/wine_prefix.sh setup "$prefix"
        status=0
        python3 bench/measure_window.py build/windows/plummet.exe --wine "$prefix" || status=$?
        python3 bench/measure_latency.py build/windows/plummet.exe --wine "$prefix" || status=$?
        tests/wine_prefix.sh stop "$prefix"
        exit $status
        ;;
    *)
        echo "usage: $0 [micro|window|all|windows] [benchmark flags...]" >&2
        exit 2
        ;;
esac
scripts/install-packages.sh build game bench

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DPLUMMET_BENCH=ON >/dev/null
cmake --build build/bench --parallel "$(nproc)"

if [[ $what != window ]]; then
    # One core (the last, often the quietest), nine repetitions, medians.
    taskset -c "$(($(nproc) - 1))" build/bench/bench/plummet_bench --benchmark_repetitions=9 \
        --benchmark_report_aggregates_only=true "$@"
fi
if [[ $what != micro ]]; then
    echo
    echo "Measuring whole runs in the real window under Xvfb (a few minutes; progress below)."
    python3 bench/measure_window.py build/bench/plummet
    echo
    echo "Measuring key-to-present latency in the window (about a minute)."
    python3 bench/measure_latency.py build/bench/plummet
fi
