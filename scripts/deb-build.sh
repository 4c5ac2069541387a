#!/usr/bin/env bash
# Builds the Debian package build/deb/plummet_<version>_<arch>.deb: installs what is missing,
# builds the game (Release) with Debian's hardening flags and packs it with `cpack -G DEB`,
# which takes the dependencies from dpkg-shlibdeps. Prints the package's path last.
# Install it with: sudo apt-get install ./build/deb/plummet_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build game package

# Debian's build flags with every hardening feature (stack protector, fortified functions,
# read-only relocations bound at start); the paths of this folder are kept out of the program.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
build=build/deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/plummet_*.deb
# The members of the package's ar archive take the modes of the files cpack writes for them.
(cd "$build" && umask 022 && cpack -G DEB >/dev/null)
package=$(ls "$build"/plummet_*.deb)
echo "$package"
