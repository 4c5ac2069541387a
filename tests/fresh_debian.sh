#!/usr/bin/env bash
# README's promise checked on a fresh Debian 12: a root made by mmdebstrap (--variant=apt, with
# git, ca-certificates and systemd-sysv, from this machine's apt sources and with its extra CA
# certificates, as a fresh machine on this network has them), into which the current commit is
# cloned; then, in a terminal (script), scripts/play.sh until its window shows on an X server of
# this machine (Xvfb), where the window is closed as a window manager would, and scripts/test.sh.
# Each phase is timed, with the count of installed packages after it; the table ends the output
# and is kept in build/fresh-debian/MODE.txt. Needs root (mmdebstrap, chroot) and about 10 GB
# of disk.
#
# Modes, each in a fresh root of its own (default: root sudo):
#   root        as root: scripts/play.sh, then scripts/test.sh
#   sudo        as a user with sudo (no password asked): scripts/play.sh
#   sudo-test   as a user with sudo: scripts/play.sh, then scripts/test.sh
#   play        as root: scripts/play.sh only
# Usage: tests/fresh_debian.sh [--keep] [MODE...]     (--keep leaves the roots in build/fresh-debian)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
keep=false
if [[ ${1:-} == --keep ]]; then
    keep=true
    shift
fi
modes=("$@")
((${#modes[@]})) || modes=(root sudo)
for mode in "${modes[@]}"; do
    [[ $mode =~ ^(root|sudo|sudo-test|play)$ ]] || {
        echo "usage: $0 [--keep] [root|sudo|sudo-test|play]..." >&2
        exit 2
    }
done
[[ $(id -u) -eq 0 ]] || {
    echo "$0 makes Debian roots and enters them with chroot: run it as root (sudo $0)" >&2
    exit 2
}
[[ -z $(git status --porcelain --untracked-files=no) ]] ||
    echo "Note: the tree has uncommitted changes; the check clones the commit, without them."
scripts/install-packages.sh fresh-root
play_timeout_s=3600
test_timeout_s=7200

work_root=$source_dir/build/fresh-debian
mkdir -p "$work_root"
work=$(mktemp -d "$work_root/run.XXXXXX")
xvfb_pid=""
# The roots' mounts live in namespaces of their own, gone with their processes; a root is
# removed only when nothing is mounted under it. The logs stay.
remove_root() {
    $keep || grep -q "^$1/" <<<"$(findmnt -rn -o TARGET)" || rm -rf "$1"
}
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
    for mode in "${modes[@]}"; do remove_root "$work/$mode"; done
    rm -f "$work/plummet.bundle"
}
trap cleanup EXIT

# The commit, as a bundle that a clone inside the root reads.
git bundle create "$work/plummet.bundle" HEAD 2>/dev/null
commit=$(git rev-parse --short HEAD)

# The host's X server, which the roots' programs reach through its abstract socket.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
display=:$(head -n 1 "$work/display")
[[ $display =~ ^:[0-9]+$ ]] || {
    echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"
    exit 1
}
c++ -O1 -o "$work/close_window" tests/close_window.cpp -lX11

# The root's apt sources are this machine's; its suite is this machine's.
# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -s $list ]] && sources+=("$list")
done
((${#sources[@]})) || {
    echo "FAIL: no apt sources on this machine"
    exit 1
}
extra_certificates=(/usr/local/share/ca-certificates/*.crt)
[[ -e ${extra_certificates[0]} ]] || extra_certificates=()

# Runs a command in ROOT with /proc, /sys, /dev and a /dev/shm of its own, in mount and PID
# namespaces of its own, so that its mounts and every process it leaves end with it.
in_root() {
    local root=$1
    shift
    # shellcheck disable=SC2016 # the inner shell expands them
    unshare --mount --pid --fork --kill-child -- bash -c '
        set -e
        root=$1
        shift
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
        exec chroot "$root" "$@"' in_root "$root" "$@"
}

package_count() {
    # shellcheck disable=SC2016 # dpkg-query's field
    chroot "$1" dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'
}

report=()
# Prints and keeps a row of the table: phase, seconds, packages installed after it.
row() {
    local line
    line=$(printf '%-34s %8s s %6s packages' "$1" "$2" "$3")
    echo "--- $line"
    report+=("$line")
}

# Runs scripts/play.sh as USER (root or player) in a terminal; once a window of class plummet shows
# (its title changes with what it shows, in UTF-8 that xdotool's name search does not read),
# takes its picture and closes it, and checks that play.sh then ends with status 0.
play() {
    local root=$1 user=$2 log=$3 start=$SECONDS window="" status=0
    local command="cd ~/plummet && DISPLAY=$display script -qec scripts/play.sh /dev/null"
    in_root "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=xterm \
        su - "$user" -c "$command" </dev/null >"$log" 2>&1 &
    local pid=$!
    while ((SECONDS - start < play_timeout_s)) && kill -0 "$pid" 2>/dev/null; do
        window=$(DISPLAY=$display xdotool search --onlyvisible --class '^plummet$' 2>/dev/null |
            head -n 1 || true)
        [[ -n $window ]] && break
        sleep 0.5
    done
    if [[ -z $window ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" || true
        echo "FAIL: no plummet window within $((SECONDS - start)) s; the end of the log:"
        tail -n 40 "$log"
        return 1
    fi
    window_s=$((SECONDS - start))
    sleep 2 # the title picture
    DISPLAY=$display import -window "$window" "$log.png" 2>/dev/null || true
    DISPLAY=$display "$work/close_window" "$window"
    wait "$pid" || status=$?
    ((status == 0)) || {
        echo "FAIL: scripts/play.sh ended with status $status after its window was closed:"
        tail -n 40 "$log"
        return 1
    }
    echo "the window showed after $window_s s (picture: $log.png), closed, and play.sh ended with 0"
}

# Runs scripts/test.sh as USER (whose home is HOME) in a terminal, with the time limit CI has;
# then lists what it wrote in the home outside the clone, and in the clone outside build/.
run_tests() {
    local root=$1 user=$2 home=$3 log=$4 status=0 written
    touch "$root/tmp/before-test"
    in_root "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=xterm \
        timeout "$test_timeout_s" su - "$user" -c "cd ~/plummet && script -qec scripts/test.sh /dev/null" \
        </dev/null >"$log" 2>&1 || status=$?
    tail -n 3 "$log"
    ((status == 0)) || {
        echo "FAIL: scripts/test.sh ended with status $status; the end of its log, $log:"
        grep -a -E 'FAIL|Error|error:|failed' "$log" | tail -n 30
        return 1
    }
    echo "written in the source tree outside build/ (ignored by git):"
    chroot "$root" su - "$user" -c "cd ~/plummet && git status --porcelain --ignored" | grep -v ' build/$'

    written=$(find "$root$home" -newer "$root/tmp/before-test" -not -path "$root$home/plummet" \
        -not -path "$root$home/plummet/*" -exec ls -ld --full-time {} + | sed "s|$root/|/|")
    [[ -z $written ]] || {
        echo "FAIL: scripts/test.sh wrote in $home:"
        echo "$written"
        return 1
    }
    echo "scripts/test.sh wrote nothing in $home outside the clone"
}

status=0
for mode in "${modes[@]}"; do
    echo "=== $mode: a fresh Debian $suite root, commit $commit"
    report=()
    rm -f "$work_root/$mode.txt"
    root=$work/$mode
    log=$work/logs/$mode
    mkdir -p "$work/logs"
    user=root
    [[ $mode == sudo* ]] && user=player
    # systemd-sysv as the init that every installed Debian 12 has: installed first by the test
    # command's packages (through the desktop's session bus), its postinst would make root's
    # ~/.ssh then (systemd-tmpfiles, provision.conf) and the check would count it against
    # scripts/test.sh.
    include=git,ca-certificates,systemd-sysv
    [[ $user == player ]] && include+=,sudo
    hooks=()
    if ((${#extra_certificates[@]})); then
        for certificate in "${extra_certificates[@]}"; do
            hooks+=(--customize-hook="copy-in $certificate /usr/local/share/ca-certificates")
        done
        # shellcheck disable=SC2016 # mmdebstrap's hook expands $1 to the root
        hooks+=(--customize-hook='chroot "$1" update-ca-certificates >/dev/null')
    fi
    start=$SECONDS
    mmdebstrap --variant=apt --include="$include" --quiet "${hooks[@]}" "$suite" "$root" \
        "${sources[@]}" >"$log-mmdebstrap.log" 2>&1 || {
        echo "FAIL: mmdebstrap: $(tail -n 20 "$log-mmdebstrap.log")"
        status=1
        continue
    }
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    home=/root
    if [[ $user == player ]]; then
        chroot "$root" useradd --create-home --shell /bin/bash --groups sudo player
        echo 'player ALL=(ALL:ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/player"
        home=/home/player
    fi
    cp "$work/plummet.bundle" "$root/tmp/"
    chmod 644 "$root/tmp/plummet.bundle"
    in_root "$root" su - "$user" -c "git clone --quiet /tmp/plummet.bundle $home/plummet" \
        >"$log-clone.log" 2>&1 || {
        echo "FAIL: git clone: $(cat "$log-clone.log")"
        status=1
        continue
    }
    row "mmdebstrap and clone ($user)" $((SECONDS - start)) "$(package_count "$root")"

    start=$SECONDS
    if play "$root" "$user" "$log-play.log"; then
        row "scripts/play.sh to its window" "$window_s" "$(package_count "$root")"
        row "scripts/play.sh in all" $((SECONDS - start)) "$(package_count "$root")"
    else
        status=1
        continue
    fi
    if [[ $mode == root || $mode == sudo-test ]]; then
        start=$SECONDS
        if run_tests "$root" "$user" "$home" "$log-test.log"; then
            row "scripts/test.sh" $((SECONDS - start)) "$(package_count "$root")"
        else
            row "scripts/test.sh (FAILED)" $((SECONDS - start)) "$(package_count "$root")"
            status=1
        fi
    fi
    printf '%s\n' "commit $commit, mode $mode, $(nproc) cores" "${report[@]}" >"$work_root/$mode.txt"
    echo "=== $mode: the table is in $work_root/$mode.txt"
    remove_root "$root"
done
for mode in "${modes[@]}"; do
    [[ -f $work_root/$mode.txt ]] && cat "$work_root/$mode.txt"
done
if ((status == 0)); then
    echo "README's commands kept their promise in every fresh root (logs in $work/logs)."
else
    echo "FAIL: see the logs in $work/logs"
fi
exit $status
