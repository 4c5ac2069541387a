#!/usr/bin/env bash
# Makes the README's pictures of the page (docs/pictures/start.png, the start prompt, and
# docs/pictures/phone-*.png): builds the page and takes them in Debian's Chromium, the phones'
# with a phone's emulation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web-build.sh
scripts/install-packages.sh chromium
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/phone_pictures.mjs docs/pictures
