#!/usr/bin/env bash
# Builds the Debian package build-package/vesperine_VERSION_ARCH.deb and prints its path (the
# build's own messages go to standard error).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" test >&2
build="$here/build-package"
cd "$here"
# Debian's compiler and linker flags with every hardening feature (without debug information:
# the package is stripped); the last commit's time as the release date, for the same package
# from the same sources.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_STRIP=-g
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVESPERINE_TESTS=OFF -DVESPERINE_WERROR=ON \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
ninja -C "$build" >&2
cd "$build"
rm -f vesperine_*.deb
cpack -G DEB >/dev/null
ls "$build"/vesperine_*.deb
