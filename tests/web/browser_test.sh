#!/usr/bin/env bash
# The page in Debian's Chromium: installs puppeteer-core (tests/web/package-lock.json) into
# WORK, serves DIST on a free port and runs browser_test.mjs against it; SONGTOOL (native) makes
# the MIDI file and the reference renders of the files the page compiles.
# Usage: browser_test.sh DIST DIGESTS WORK SONGTOOL   (the screenshot is WORK/playing.png)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dist=$1 digests=$2 work=$3 songtool=$(readlink -f "$4")
command -v npm >/dev/null || { echo "FAIL: npm is missing (scripts/deps.sh test)" >&2; exit 1; }
[ -x /usr/bin/chromium ] || { echo "FAIL: chromium is missing (scripts/deps.sh test)" >&2; exit 1; }
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
log="$work/server.log"
# Emptied here: the server's own redirection may come after the first look for its address.
: >"$log"
python3 "$here/../../scripts/web_server.py" "$dist" 0 >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q 'http://' "$log" && break; sleep 0.1; done
url=$(grep -o 'http://[^ ]*' "$log") || { cat "$log" >&2; exit 1; }
NODE_MODULES="$work/node_modules" node "$here/browser_test.mjs" "$url" "$digests" "$work/playing.png" \
    "$songtool" "$here/../.."
