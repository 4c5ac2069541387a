#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64) in the given prefix, with Wine's own
# messages off. The program's exit status is Wine's.
# Usage: tests/wine.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install Wine's .NET and HTML engines, which the game needs neither of, and no
# menu entries or file associations in the user's desktop (winemenubuilder writes them to
# ~/.local/share and ~/.config whatever the prefix).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec /usr/lib/wine/wine64 "$@"
