#!/usr/bin/env bash
# The set-up scripts: README and docs/HACKING.md quote scripts/packages.txt as it stands (and
# the check sees a README that does not); debian/control's Build-Depends are the list's build and
# game purposes; debian/changelog and debian/copyright are what scripts/deb-files.sh makes of
# data/; every script names purposes that the list has; and
# scripts/install-packages.sh, run against stand-ins of apt-get, dpkg-query, sudo, id and sleep
# that log what they are asked: only missing packages (a provided name counts as installed),
# DEBIAN_FRONTEND past sudo, one apt-get update while its stamp is fresh, and the wait for
# apt's lock.
# Usage: setup_tests.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
install=$source_dir/scripts/install-packages.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

echo "--- README and docs/HACKING.md quote scripts/packages.txt"
"$source_dir/scripts/readme-packages.sh" --check || fail "the documents do not quote the list"
# A README whose quote has drifted: a package left out of the source build's command.
sed 's/ libgif-dev / /' "$source_dir/README.md" >"$work/README.md"
cmp -s "$work/README.md" "$source_dir/README.md" && fail "README's command has no libgif-dev"
"$source_dir/scripts/readme-packages.sh" --check "$work/README.md" >"$work/out" 2>&1 &&
    fail "the check passes a README without libgif-dev"
grep -q '^+.*libgif-dev' "$work/out" || fail "the check does not show the difference: $(cat "$work/out")"

echo "--- debian/control builds with the packages of the purposes build and game"
# The Build-Depends' names, without versions, architectures and profiles; those of the tests
# carry <!nocheck>.
build_depends() {
    awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, "") } on && /^[A-Z]/ && !/^Build-Depends/ { on = 0 }
         on { print }' "$1" | tr ',' '\n' | sed 's/^[[:space:]]*//; /^$/d'
}
# Checks CONTROL against the list: every package of build and game is there (but build-essential,
# which a Debian build root always has), nothing else but debhelper-compat and, marked
# <!nocheck>, the packages that the purpose package adds for the unit tests. The list is read
# whole before it is searched: under pipefail a grep -q that stops at its match would end
# the script still writing with SIGPIPE, and the check would fail at random.
purpose_package=$("$install" --list package)
control_matches_list() {
    local control=$1 status=0 package
    local -A named=() allowed=([debhelper-compat]=1)
    while read -r package rest; do
        named[$package]=1
        if [[ $rest == *'<!nocheck>'* ]]; then
            grep -qx "$package" <<<"$purpose_package" ||
                { echo "$control: $package is marked <!nocheck> but is not of the purpose package"; status=1; }
            allowed[$package]=1
        fi
    done < <(build_depends "$control")
    for package in $("$install" --list build game); do
        [[ $package == build-essential ]] && continue
        allowed[$package]=1
        [[ -n ${named[$package]:-} ]] || { echo "$control: no Build-Depends on $package"; status=1; }
    done
    for package in "${!named[@]}"; do
        [[ -n ${allowed[$package]:-} ]] || { echo "$control: $package is of no purpose build, game or package"; status=1; }
    done
    return $status
}
control_matches_list "$source_dir/debian/control" || fail "debian/control's Build-Depends are not the list's"
# A Build-Depends left out, and one the list does not have: both seen.
sed '/^ *libpng-dev,$/d' "$source_dir/debian/control" >"$work/control"
cmp -s "$work/control" "$source_dir/debian/control" && fail "debian/control has no line libpng-dev,"
control_matches_list "$work/control" >"$work/out" && fail "the check passes a control without libpng-dev"
grep -q 'no Build-Depends on libpng-dev' "$work/out" || fail "the check does not name libpng-dev: $(cat "$work/out")"
sed 's/^\( *\)zlib1g-dev$/\1zlib1g-dev,\n\1libfoo-dev/' "$source_dir/debian/control" >"$work/control"
control_matches_list "$work/control" >"$work/out" && fail "the check passes a control with libfoo-dev"
grep -q 'libfoo-dev is of no purpose' "$work/out" || fail "the check does not name libfoo-dev: $(cat "$work/out")"

echo "--- debian/changelog and debian/copyright are made from data/"
"$source_dir/scripts/deb-files.sh" --check >/dev/null || fail "debian/ is not what scripts/deb-files.sh makes"
# In a copy whose data/changelog has a new entry, the check fails and the script brings it in.
mkdir -p "$work/tree/scripts" "$work/tree/data" "$work/tree/debian"
cp "$source_dir/scripts/deb-files.sh" "$work/tree/scripts/"
cp "$source_dir/data/changelog" "$source_dir/data/copyright" "$work/tree/data/"
cp "$source_dir/debian/changelog" "$source_dir/debian/copyright" "$work/tree/debian/"
{ printf 'plummet (9.9.9) unstable; urgency=medium\n\n  * Next.\n\n'
  printf ' -- A <a@b.example>  Fri, 01 Jan 2027 10:00:00 +0000\n\n'
  cat "$source_dir/data/changelog"; } >"$work/tree/data/changelog"
"$work/tree/scripts/deb-files.sh" --check >"$work/out" 2>&1 && fail "the check passes a changelog left behind"
"$work/tree/scripts/deb-files.sh" >/dev/null || fail "scripts/deb-files.sh failed"
head -n 1 "$work/tree/debian/changelog" | grep -qxF 'plummet (9.9.9-1) unstable; urgency=medium' ||
    fail "the new entry is not revision 1: $(head -n 1 "$work/tree/debian/changelog")"
"$work/tree/scripts/deb-files.sh" --check >/dev/null || fail "the check fails what the script made"

echo "--- every script names purposes of the list"
calls=0
while IFS= read -r line; do
    words=${line#*install-packages.sh }
    [[ $words == *'$'* ]] && continue # the script builds its list; checked when it runs
    read -r -a purposes <<<"${words%%[;|&]*}"
    "$install" --list "${purposes[@]}" >/dev/null 2>"$work/err" ||
        fail "'$line': $(cat "$work/err")"
    calls=$((calls + 1))
done < <(cd "$source_dir" && awk '/\\$/ { sub(/\\$/, ""); printf "%s", $0; next } { print }' \
    scripts/*.sh bench/*.sh tests/*.sh | grep -o 'scripts/install-packages\.sh [^#]*' |
    grep -v -e '--list' -e 'PURPOSE')
((calls >= 10)) || fail "found only $calls calls of install-packages.sh in the scripts"
"$install" --list no-such-purpose >/dev/null 2>&1 && fail "an unknown purpose is accepted"
"$install" --list 'game;x' >/dev/null 2>&1 && fail "a purpose with a ; is accepted"

echo "--- install-packages.sh against stand-ins"
stubs=$work/bin
mkdir -p "$stubs"
# dpkg-query lists $work/installed ("ii |name|provides" lines); apt-get logs its arguments and
# DEBIAN_FRONTEND, and fails on the lock while $work/lock_tries is above 0; sudo logs and runs.
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/sh
cat "$STUBS_STATE/installed"
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >>"$STUBS_STATE/log"
tries=$(cat "$STUBS_STATE/lock_tries" 2>/dev/null || echo 0)
if [ "$tries" -gt 0 ]; then
    echo $((tries - 1)) >"$STUBS_STATE/lock_tries"
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)" >&2
    exit 100
fi
if [ -e "$STUBS_STATE/fail_install_once" ] && [ "$1" = install ]; then
    rm "$STUBS_STATE/fail_install_once"
    echo "E: Failed to fetch http://deb.example/pool/x.deb  404  Not Found" >&2
    exit 100
fi
exit 0
EOF
cat >"$stubs/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$STUBS_STATE/log"
exec "$@"
EOF
cat >"$stubs/id" <<'EOF'
#!/bin/sh
echo "$STUBS_UID"
EOF
cat >"$stubs/sleep" <<'EOF'
#!/bin/sh
echo "sleep $*" >>"$STUBS_STATE/log"
EOF
chmod +x "$stubs"/*
export STUBS_STATE=$work/state
mkdir -p "$STUBS_STATE/tmp"

# run UID INSTALLED_LINES LOCK_TRIES PURPOSE...: a fresh log; the stamp's folder is kept.
run() {
    local uid=$1 installed=$2 lock_tries=$3
    shift 3
    printf '%b' "$installed" >"$STUBS_STATE/installed"
    echo "$lock_tries" >"$STUBS_STATE/lock_tries"
    : >"$STUBS_STATE/log"
    STUBS_UID=$uid TMPDIR=$STUBS_STATE/tmp PATH=$stubs:$PATH "$install" "$@" >"$work/out" 2>&1
}
log_has() { grep -qxF -- "$1" "$STUBS_STATE/log"; }
log_count() { grep -c -- "$1" "$STUBS_STATE/log"; }

# Everything installed, npm by a Node that provides it: nothing to do, not a word.
all_installed='ii |chromium|\nii |nodejs|nodejs-dev, npm (= 9.2.0), nodejs-doc\n'
run 0 "$all_installed" 0 page-tests || fail "all installed: exit $?"
[[ ! -s $STUBS_STATE/log && ! -s $work/out ]] ||
    fail "all installed, yet: $(cat "$STUBS_STATE/log" "$work/out")"
# A package removed but its configuration left (rc) is missing.
run 0 'rc |chromium|\nii |npm|\n' 0 page-tests || fail "rc chromium: exit $?"
log_has 'apt-get install -y -qq --no-install-recommends chromium [DEBIAN_FRONTEND=noninteractive]' ||
    fail "chromium in rc state not installed: $(cat "$STUBS_STATE/log")"

# As root, no stamp: one update, then the missing packages only, asking nothing.
rm -f "$STUBS_STATE"/tmp/plummet-apt-updated-*
run 0 'ii |chromium|\n' 0 page-tests || fail "root: exit $?"
log_has 'apt-get update -qq [DEBIAN_FRONTEND=noninteractive]' || fail "root: no update: $(cat "$STUBS_STATE/log")"
log_has 'apt-get install -y -qq --no-install-recommends npm [DEBIAN_FRONTEND=noninteractive]' ||
    fail "root: not only npm installed: $(cat "$STUBS_STATE/log")"
[[ $(log_count '^sudo') -eq 0 ]] || fail "root used sudo"
# The stamp is fresh: the next script of the run does not update again.
run 0 'ii |chromium|\n' 0 page-tests || fail "root again: exit $?"
[[ $(log_count 'update') -eq 0 ]] || fail "a second update within the run"
# A stale stamp: updated first.
touch -d '2 hours ago' "$STUBS_STATE/tmp/plummet-apt-updated-0"
run 0 'ii |chromium|\n' 0 page-tests || fail "stale stamp: exit $?"
[[ $(log_count 'update') -eq 1 ]] || fail "a stale stamp did not update"
# A fresh stamp, but the install fails (lists gone stale on the mirror): update and try again.
touch "$STUBS_STATE/fail_install_once"
run 0 'ii |chromium|\n' 0 page-tests || fail "failed install: exit $?"
[[ $(log_count 'update') -eq 1 && $(log_count 'install') -eq 2 ]] ||
    fail "a failed install was not followed by update and a second try: $(cat "$STUBS_STATE/log")"

# A user: sudo runs env, which sets DEBIAN_FRONTEND after sudo's env_reset.
run 1000 'ii |chromium|\n' 0 page-tests || fail "sudo: exit $?"
log_has 'sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq' ||
    fail "sudo: update not through sudo env: $(cat "$STUBS_STATE/log")"
log_has 'sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm' ||
    fail "sudo: install not through sudo env: $(cat "$STUBS_STATE/log")"

# Another apt holds the lock for three tries: one line says so, then the install goes through.
run 0 'ii |chromium|\n' 3 page-tests || fail "lock: exit $?"
[[ $(grep -c 'waiting for it to finish (up to 5 minutes)' "$work/out") -eq 1 ]] ||
    fail "lock: no single line about the wait: $(cat "$work/out")"
[[ $(log_count '^apt-get install') -eq 4 ]] || fail "lock: not four tries: $(cat "$STUBS_STATE/log")"
# Held for good: given up after five minutes of waits, with apt's message and a failure.
run 0 'ii |chromium|\n' 1000 page-tests && fail "a lock held for good: exit 0"
grep -q 'Could not get lock' "$work/out" || fail "lock held: apt's message not shown"
waits=$(log_count '^sleep 5')
((waits >= 60 && waits <= 61)) || fail "lock held: $waits waits of 5 s, not five minutes' worth"

# Wrong use: nothing run.
run 0 '' 0 nonsense && fail "an unknown purpose: exit 0"
[[ ! -s $STUBS_STATE/log ]] || fail "an unknown purpose ran $(cat "$STUBS_STATE/log")"
run 0 '' 0 && fail "no purpose: exit 0"

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
echo "The set-up scripts passed."
