#!/usr/bin/env bash
# Installs what is missing, builds the game (Release) and starts it. Arguments go to plummet.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build game
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --parallel --target plummet
exec build/release/plummet "$@"
