#!/usr/bin/env bash
# Builds everything with warnings as errors and the sanitizers, then runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"
build="$here/build-test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESPERINE_WERROR=ON -DVESPERINE_SANITIZE=ON
ninja -C "$build"
cd "$build"
ctest --output-on-failure -j2
