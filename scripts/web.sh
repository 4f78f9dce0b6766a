#!/usr/bin/env bash
# Builds the web page into web/dist/, a folder that any static host serves as it is, and serves
# it on http://localhost:8000 (PORT=... for another port) until interrupted.
#   web.sh          build and serve
#   web.sh --build  build only
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" test
# The built-in song is compiled from YAML by a native tool.
host="$here/build-host"
cmake -S "$here" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESPERINE_TESTS=OFF \
    -DVESPERINE_APP=OFF -DVESPERINE_ALSA=OFF >/dev/null
ninja -C "$host" make_builtin_song
wasm="$here/build-wasm"
emcmake cmake -S "$here" -B "$wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVESPERINE_HOST_TOOLS="$host" >/dev/null
ninja -C "$wasm" web_page
rm -rf "$here/web/dist"
cp -r "$wasm/dist" "$here/web/dist"
ls -l "$here/web/dist"
[ "${1:-}" = --build ] && exit 0
exec python3 "$here/scripts/web_server.py" "$here/web/dist" "${PORT:-8000}"
