#!/usr/bin/env bash
# The real-time factor of the WebAssembly render in Node and in Debian's Chromium (headless) beside
# the native songtool render: installs puppeteer-core (tests/web/package-lock.json) into WORK,
# serves DIST (a built web/dist) on a free port and runs web_render_speed.mjs against it.
# Usage: bench/web_render_speed.sh DIST SONGTOOL [PAIRS=5] [WORK=build-wasm/browser-bench]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dist=$1 songtool=$(readlink -f "$2") pairs=${3:-5} work=$(mkdir -p "${4:-build-wasm/browser-bench}" && readlink -f "${4:-build-wasm/browser-bench}")
. "$here/../tests/web/serve_page.sh"
page_setup "$dist" "$work"
NODE_MODULES="$work/node_modules" node "$here/web_render_speed.mjs" "$url" "$dist" "$songtool" "$pairs"
