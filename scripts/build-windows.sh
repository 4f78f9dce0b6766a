#!/usr/bin/env bash
# Builds the Windows programs, cross-compiled with mingw-w64: build-windows/vesperine.exe (the
# window) and build-windows/songtool.exe, stripped and linked statically, size first
# (VESPERINE_SMALL), the plug-in's CLAP and VST3 forms (for speed), and the zip that ships them
# with a read-me, build-windows/vesperine-VERSION-win64.zip. Prints the zip's path last.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" test
# The built-in song is compiled from YAML by a native tool.
host=$(bash "$here/scripts/host_tools.sh")
windows="$here/build-windows"
cmake -S "$here" -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVESPERINE_SMALL=ON -DVESPERINE_TESTS=OFF \
    -DVESPERINE_HOST_TOOLS="$host" >/dev/null
ninja -C "$windows"
cd "$windows"
rm -f vesperine-*-win64.zip
cpack -G ZIP >/dev/null
ls -l vesperine.exe songtool.exe
ls "$windows"/vesperine-*-win64.zip
