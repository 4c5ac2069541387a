#!/usr/bin/env bash
# Serves the built page (scripts/web-build.sh) on this machine only, for play in a browser:
# http://127.0.0.1:8000/ by default, or on the port given as the first argument.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
[[ -f web/dist/index.html ]] || {
    echo "web/dist is empty: run scripts/web-build.sh first" >&2
    exit 1
}
echo "Open http://127.0.0.1:$port/ to play; Ctrl+C stops the server."
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory web/dist
