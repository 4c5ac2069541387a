#!/usr/bin/env bash
# Makes a fresh Wine prefix and starts its server (setup), or stops the server (stop). Wine's
# first start in a new prefix takes a while (wineboot builds the registry and the system
# folders); it is done here once, with a time limit, so that the tests do not each pay for it.
# Usage: tests/wine_prefix.sh setup|stop PREFIX
set -euo pipefail
action=$1
export WINEPREFIX=$2
wineserver=/usr/lib/wine/wineserver
case $action in
    setup)
        [[ -x /usr/lib/wine/wine64 ]] || {
            echo "FAIL: /usr/lib/wine/wine64 is missing (Debian's wine64)" >&2
            exit 1
        }
        "$wineserver" -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
        # No display: wineboot shows nothing, and a window test starts its own X server.
        if ! DISPLAY='' timeout 300 "$(dirname "$0")/wine.sh" "$WINEPREFIX" wineboot -i \
            >"$WINEPREFIX.log" 2>&1; then
            echo "FAIL: wineboot did not make $WINEPREFIX:" >&2
            cat "$WINEPREFIX.log" >&2
            exit 1
        fi
        timeout 60 "$wineserver" -w || true
        echo "Wine prefix ready: $WINEPREFIX ($(/usr/lib/wine/wine64 --version))"
        ;;
    stop)
        "$wineserver" -k 2>/dev/null || true
        timeout 30 "$wineserver" -w 2>/dev/null || true
        echo "Wine server stopped"
        ;;
    *)
        echo "usage: $0 setup|stop PREFIX" >&2
        exit 2
        ;;
esac
