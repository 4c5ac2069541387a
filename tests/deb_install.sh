#!/bin/sh
# Runs inside a fresh Debian root made by scripts/deb-test.sh: installs the package with apt,
# as a user would, runs the program from a user's PATH, then removes the package and checks
# that none of its files is left.
# Usage: tests/deb_install.sh /path/to/plummet_<version>_<arch>.deb
set -eu
package=$1
fail() {
    echo "FAIL: $*"
    exit 1
}

echo "--- apt-get install $package"
cd "$(dirname "$package")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./$(basename "$package")"
dpkg-query -W -f='${Status}\n' plummet | grep -qx 'install ok installed' || fail "plummet is not installed"
dpkg -L plummet >/tmp/plummet.files

echo "--- plummet --version from an ordinary user's PATH"
# A login shell of a user other than root takes the PATH of /etc/profile, which has /usr/games.
version=$(setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME=/tmp sh -l -c \
    'command -v plummet && plummet --version') || fail "plummet --version failed: $version"
echo "$version"
printf '%s\n' "$version" | head -n 1 | grep -qx /usr/games/plummet || fail "plummet is not /usr/games/plummet"
printf '%s\n' "$version" | tail -n 1 | grep -qE '^plummet [0-9]+\.[0-9]+\.[0-9]+$' || fail "no version"

echo "--- a whole headless game, as that user"
printf 'start 07:45:00.00\nkey 300 space\n' >/tmp/jump.txt
setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME=/tmp sh -l -c \
    'plummet --headless --script /tmp/jump.txt --capture /tmp/frames' || fail "the headless game failed"
echo "the headless game ended with status 0 after $(find /tmp/frames -name "*.png" | wc -l) frames"

echo "--- apt-get purge plummet"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q plummet
if dpkg-query -W -f='${Status}\n' plummet 2>/dev/null | grep -q installed; then
    fail "plummet is still known to dpkg: $(dpkg-query -W -f='${Status}' plummet)"
fi
left=0
while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then
        echo "left behind: $path"
        left=1
    fi
done </tmp/plummet.files
[ "$left" -eq 0 ] || fail "files of the package are left after its removal"
echo "removed: none of the package's $(wc -l </tmp/plummet.files) paths is left as a file"
