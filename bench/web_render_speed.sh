#!/usr/bin/env bash
# The real-time factor of the WebAssembly render in Node and in Debian's Chromium (headless) beside
# the native songtool render: installs puppeteer-core (tests/web/package-lock.json) into WORK,
# serves DIST (a built web/dist) on a free port and runs web_render_speed.mjs against it.
# Usage: bench/web_render_speed.sh DIST SONGTOOL [PAIRS=5] [WORK=build-wasm/browser-bench]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dist=$1 songtool=$(readlink -f "$2") pairs=${3:-5} work=$(mkdir -p "${4:-build-wasm/browser-bench}" && readlink -f "${4:-build-wasm/browser-bench}")
web="$here/../tests/web"
if ! cmp -s "$web/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
    cp "$web/package.json" "$web/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
log="$work/server.log"
: >"$log"
python3 "$here/../scripts/web_server.py" "$dist" 0 >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q 'http://' "$log" && break; sleep 0.1; done
url=$(grep -o 'http://[^ ]*' "$log") || { cat "$log" >&2; exit 1; }
NODE_MODULES="$work/node_modules" node "$here/web_render_speed.mjs" "$url" "$dist" "$songtool" "$pairs"
