#!/usr/bin/env bash
# Installs the Debian packages of the given purposes (scripts/packages.txt) that are missing, with
# apt-get as root or through sudo, asking no question. The package lists are brought up to date
# once a run: a stamp in TMPDIR (/tmp) younger than an hour says a script of this run has done
# it (an install that fails on lists older than that updates them and tries again). Another apt
# or dpkg at work (a desktop's automatic updates) is waited for, up to five minutes, with a line
# saying so.
#
# Usage: scripts/install-packages.sh PURPOSE...          install what is missing
#        scripts/install-packages.sh --list PURPOSE...   print the packages, one a line
set -euo pipefail
list_file=$(dirname "$0")/packages.txt
lock_wait_s=300
update_fresh_min=60

usage() {
    echo "usage: $0 [--list] PURPOSE...   (purposes: $(sed -n 's/^\([a-z-]*\):.*/\1/p' "$list_file" | tr '\n' ' '))" >&2
    exit 2
}

list_only=false
if [[ ${1:-} == --list ]]; then
    list_only=true
    shift
fi
(($#)) || usage
packages=()
for purpose in "$@"; do
    [[ $purpose =~ ^[a-z][a-z0-9-]*$ ]] || usage
    line=$(grep -m 1 "^$purpose:" "$list_file") || {
        echo "$0: no purpose '$purpose' in $list_file" >&2
        usage
    }
    read -r -a words <<<"${line#*:}"
    packages+=("${words[@]}")
done
# Each package once, in the order first named.
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk 'NF && !seen[$0]++')
if $list_only; then
    ((${#packages[@]} == 0)) || printf '%s\n' "${packages[@]}"
    exit 0
fi

# Installed packages, and the names they provide (a Node from elsewhere may provide npm).
declare -A installed=()
while IFS='|' read -r status name provides; do
    [[ $status == ii* ]] || continue
    installed[$name]=1
    IFS=',' read -r -a provided <<<"$provides"
    for entry in "${provided[@]}"; do
        read -r entry _ <<<"$entry"
        [[ -n $entry ]] && installed[$entry]=1
    done
done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n')
missing=()
for package in "${packages[@]}"; do
    [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0
echo "Installing: ${missing[*]}"

# As root directly, else through sudo; env carries the variable past sudo's env_reset, so that
# no package (keyboard-configuration) stops to ask.
as_root=(env)
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || {
        echo "Installing needs root: run this as root, or install sudo and give yourself its use." >&2
        exit 1
    }
    as_root=(sudo env)
fi
as_root+=(DEBIAN_FRONTEND=noninteractive)

# Runs apt-get with the arguments, trying again while another apt or dpkg holds its lock.
apt_get() {
    local errors waited_s=0 status
    errors=$(mktemp "${TMPDIR:-/tmp}/plummet-apt.XXXXXX")
    while true; do
        status=0
        "${as_root[@]}" apt-get "$@" 2>"$errors" || status=$?
        cat "$errors" >&2
        if ((status == 0)) || ! grep -q 'Could not get lock' "$errors"; then
            rm -f "$errors"
            return $status
        fi
        if ((waited_s >= lock_wait_s)); then
            rm -f "$errors"
            echo "The lock was not given up in $((lock_wait_s / 60)) minutes." >&2
            exit 1
        fi
        ((waited_s > 0)) ||
            echo "Another apt or dpkg is at work: waiting for it to finish (up to $((lock_wait_s / 60)) minutes)..." >&2
        sleep 5
        waited_s=$((waited_s + 5))
    done
}

stamp=${TMPDIR:-/tmp}/plummet-apt-updated-$(id -u)
update() {
    apt_get update -qq
    touch "$stamp"
}
install() {
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
}
# A stamp that is a link or another user's is not ours to trust.
if [[ -f $stamp && ! -L $stamp && -O $stamp && -n $(find "$stamp" -mmin -$update_fresh_min) ]]; then
    install || {
        echo "Updating the package lists and trying again." >&2
        update
        install
    }
else
    update
    install
fi
