#!/usr/bin/env bash
# Makes the README's pictures of the page (docs/pictures/start.png, the start prompt,
# docs/pictures/replay.png, a replay with its controls, and docs/pictures/phone-*.png): builds
# the page and takes them in Debian's Chromium, the phones' with a phone's emulation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web-build.sh
scripts/install-packages.sh page-tests
tests/web/npm_ci.sh
node tests/web/phone_pictures.mjs docs/pictures
