# The page in Debian's Chromium, as the browser test and the browser benchmark drive it; sourced.
# page_setup DIST WORK: installs puppeteer-core (this folder's package-lock.json) into WORK
# unless it is there, and serves DIST on a free port until the calling script ends; sets $url.
page_setup() {
    local dist=$1 work=$2 web log
    web=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    command -v npm >/dev/null || { echo "FAIL: npm is missing (scripts/deps.sh test)" >&2; exit 1; }
    [ -x /usr/bin/chromium ] || { echo "FAIL: chromium is missing (scripts/deps.sh test)" >&2; exit 1; }
    mkdir -p "$work"
    if ! cmp -s "$web/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
        cp "$web/package.json" "$web/package-lock.json" "$work/"
        (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
    fi
    log="$work/server.log"
    # Emptied here: the server's own redirection may come after the first look for its address.
    : >"$log"
    python3 "$web/../../scripts/web_server.py" "$dist" 0 >"$log" 2>&1 &
    page_server=$!
    trap 'kill $page_server 2>/dev/null || true' EXIT
    for _ in $(seq 50); do grep -q 'http://' "$log" && break; sleep 0.1; done
    url=$(grep -o 'http://[^ ]*' "$log") || { cat "$log" >&2; exit 1; }
}
