#!/usr/bin/env bash
# Builds the native tools that the cross builds (Windows, WebAssembly) run during their build,
# into build-host/: make_builtin_song, which compiles the built-in song from its YAML source.
# Prints the folder's path last (ninja's messages go to standard error).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
host="$here/build-host"
cmake -S "$here" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERINE_TESTS=OFF \
    -DVESPERINE_APP=OFF -DVESPERINE_ALSA=OFF -DVESPERINE_PLUGIN=OFF >/dev/null
ninja -C "$host" make_builtin_song >&2
echo "$host"
