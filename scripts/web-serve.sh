#!/usr/bin/env bash
# Serves the built page (scripts/web-build.sh) on this machine only, for play in a browser:
# http://127.0.0.1:8000/ by default, or on the port given as the first argument. The server is
# Debian's nginx (installed if missing), run as this user's process from a configuration made
# in a temporary folder: it sends the files compressed (the build's .gz files, or gzip on the
# fly) with validators and cache headers. The address is announced only once the port is bound;
# a port in use gets a plain message and exit status 1. Ctrl+C stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
if [[ ! $port =~ ^[0-9]+$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    echo "usage: $0 [PORT]   (PORT from 1 to 65535, default 8000)" >&2
    exit 2
fi
port=$((10#$port))
[[ -f web/dist/index.html ]] || {
    echo "web/dist is empty: run scripts/web-build.sh first" >&2
    exit 1
}
scripts/install-packages.sh serve
nginx=$(command -v nginx || echo /usr/sbin/nginx)
root=$PWD/web/dist
# Another server on the port would answer in nginx's stead.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "Cannot serve on port $port: it is in use. Give another port: scripts/web-serve.sh PORT" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/plummet-serve.XXXXXX")
server_pid=
# shellcheck disable=SC2317 # called by the trap
stop() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 0' INT TERM

# Workers run as this user, or as nobody when this is root (nginx's own rule); either reads
# web/dist. Everything nginx writes stays in the temporary folder.
cat >"$work/nginx.conf" <<NGINX
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    charset utf-8;
    charset_types text/html text/css text/javascript application/javascript application/json
                  image/svg+xml;
    access_log off;
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    server_tokens off;
    sendfile on;
    # The build's files compressed once at gzip -9 (web-build.sh), anything else on the fly.
    gzip_static on;
    gzip on;
    gzip_vary on;
    gzip_min_length 256;
    gzip_types text/css text/javascript application/javascript application/json
               application/wasm image/svg+xml;
    server {
        listen 127.0.0.1:$port;
        root $root;
        index index.html;
        # The game's files keep their names from build to build: always revalidated (ETag and
        # Last-Modified answer 304 when unchanged); the service worker keeps them offline.
        location / {
            add_header X-Content-Type-Options nosniff always;
            add_header Cache-Control "no-cache" always;
            try_files \$uri \$uri/ =404;
        }
        # Pictures that only installing the page or a link's preview fetches: a day.
        location ~ \.png\$ {
            add_header X-Content-Type-Options nosniff always;
            add_header Cache-Control "public, max-age=86400" always;
        }
    }
}
NGINX

"$nginx" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>"$work/stderr.log" &
server_pid=$!
# Bound, or failed: nginx either answers on the port or ends with its reason.
for _ in $(seq 100); do
    if ! kill -0 "$server_pid" 2>/dev/null; then
        wait "$server_pid" 2>/dev/null || true
        server_pid=
        if grep -q 'Address already in use' "$work/stderr.log" "$work/error.log" 2>/dev/null; then
            echo "Cannot serve on port $port: it is in use. Give another port: scripts/web-serve.sh PORT" >&2
        else
            echo "Cannot serve on port $port:" >&2
            cat "$work/stderr.log" "$work/error.log" >&2 2>/dev/null || true
        fi
        exit 1
    fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "Open http://127.0.0.1:$port/ to play; Ctrl+C stops the server."
        wait "$server_pid" || true
        server_pid=
        exit 0
    fi
    sleep 0.05
done
echo "Cannot serve on port $port: nginx did not answer (see $work/error.log)" >&2
exit 1
