#!/usr/bin/env bash
# Builds everything with warnings as errors and the sanitizers and runs every test; then the
# fuzzers, the threaded tests under ThreadSanitizer, the Debian package, the WebAssembly page
# in Node and Chromium, and the Windows programs, cross-built and tested under Wine, and their
# zip.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" test
build="$here/build-test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESPERINE_WERROR=ON -DVESPERINE_SANITIZE=ON
ninja -C "$build"
(cd "$build" && ctest --output-on-failure -j2)

# The fuzzers, each for a minute (scripts/fuzz.sh 600 runs them longer).
bash "$here/scripts/fuzz.sh" 60

# The tests where the stream's worker meets the transport and the window's commands, under
# ThreadSanitizer.
tsan="$here/build-tsan"
cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_WERROR=ON \
    -DVESPERINE_TSAN=ON -DVESPERINE_APP=OFF -DVESPERINE_ALSA=OFF >/dev/null
ninja -C "$tsan" vesperine_tests
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j2)

# The Debian package: built, checked, and (as root) installed, used and removed again.
deb=$(bash "$here/scripts/package.sh" | tail -n 1)
bash "$here/tests/packaging/package_test.sh" "$deb"

# The WebAssembly modules and the page, built with Emscripten: their renders against the native
# one in Node, and the page in headless Chromium.
web="$here/build-test-wasm"
emcmake cmake -S "$here" -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERINE_WERROR=ON \
    -DVESPERINE_HOST_TOOLS="$build" >/dev/null
ninja -C "$web"
(cd "$web" && ctest --output-on-failure)

# The Windows programs, cross-built as they are shipped (size first) and run under Wine,
# compared with the build above.
windows="$here/build-test-windows"
cmake -S "$here" -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERINE_SMALL=ON -DVESPERINE_WERROR=ON \
    -DVESPERINE_HOST_TOOLS="$build"
ninja -C "$windows"
cd "$windows"
ctest --output-on-failure -j2

# The Windows zip, made by CPack from the install rules: its files, and its songtool.exe under Wine.
rm -f vesperine-*-win64.zip
cpack -G ZIP >/dev/null
bash "$here/tests/packaging/zip_test.sh" "$windows"/vesperine-*-win64.zip "$windows/wine-prefix"
