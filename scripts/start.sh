#!/usr/bin/env bash
# Builds the program and starts its window; "Render Wave" writes into the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" run
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERINE_TESTS=OFF >/dev/null
ninja -C "$here/build" vesperine songtool
exec "$here/build/vesperine"
