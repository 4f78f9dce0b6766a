#!/usr/bin/env bash
# Builds the web page into web/dist/, a folder that any static host serves as it is, and serves
# it on http://localhost:8000 (PORT=... for another port) until interrupted.
#   web.sh          build and serve
#   web.sh --build  build only
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" test
# The built-in song is compiled from YAML by a native tool.
host=$(bash "$here/scripts/host_tools.sh")
wasm="$here/build-wasm"
emcmake cmake -S "$here" -B "$wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVESPERINE_HOST_TOOLS="$host" >/dev/null
ninja -C "$wasm" web_page
rm -rf "$here/web/dist"
cp -r "$wasm/dist" "$here/web/dist"
ls -l "$here/web/dist"
[ "${1:-}" = --build ] && exit 0
exec python3 "$here/scripts/web_server.py" "$here/web/dist" "${PORT:-8000}"
