#!/usr/bin/env bash
# Serves the built page (scripts/web-build.sh) on this machine only, for play in a browser:
# http://127.0.0.1:8000/ by default, or on the port given as the first argument. The address is
# announced only once the port is bound; a port in use gets a plain message and exit status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
if [[ ! $port =~ ^[0-9]+$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    echo "usage: $0 [PORT]   (PORT from 1 to 65535, default 8000)" >&2
    exit 2
fi
[[ -f web/dist/index.html ]] || {
    echo "web/dist is empty: run scripts/web-build.sh first" >&2
    exit 1
}
exec python3 - "$((10#$port))" web/dist <<'PYTHON'
import functools
import http.server
import sys

port, folder = int(sys.argv[1]), sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as error:
    print(f"Cannot serve on port {port}: {error.strerror}. Give another port: "
          f"scripts/web-serve.sh PORT", file=sys.stderr)
    sys.exit(1)
print(f"Open http://127.0.0.1:{port}/ to play; Ctrl+C stops the server.", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
finally:
    server.server_close()
PYTHON
