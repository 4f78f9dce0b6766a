#!/usr/bin/env bash
# The page in Debian's Chromium: installs puppeteer-core (tests/web/package-lock.json) into
# WORK, serves DIST on a free port and runs browser_test.mjs against it; SONGTOOL (native) makes
# the MIDI file and the reference renders of the files the page compiles.
# Usage: browser_test.sh DIST DIGESTS WORK SONGTOOL   (the screenshot is WORK/playing.png)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dist=$1 digests=$2 work=$3 songtool=$(readlink -f "$4")
. "$here/serve_page.sh"
page_setup "$dist" "$work"
NODE_MODULES="$work/node_modules" node "$here/browser_test.mjs" "$url" "$digests" "$work/playing.png" \
    "$songtool" "$here/../.."
