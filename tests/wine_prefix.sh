#!/bin/sh
# Starts or ends the Wine prefix the Windows tests run in. Made once (10 to 20 s), then kept alive
# by a persistent server, so that each program starts in a fraction of a second.
# Usage: wine_prefix.sh start|stop PREFIX
# Needs: wine wine64
set -u
action=$1
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case $action in
start)
    mkdir -p "$WINEPREFIX" || exit 1
    # The server and the services wineboot starts outlive this script: none of them may hold
    # the test runner's output open, so all of theirs goes to files.
    wineserver -p </dev/null >/dev/null 2>&1
    if [ -f "$WINEPREFIX/system.reg" ]; then boot=; else boot=--init; fi
    wine wineboot $boot </dev/null >"$WINEPREFIX.log" 2>&1 || {
        echo "FAIL: wineboot $boot; see $WINEPREFIX.log" >&2
        exit 1
    }
    echo "Wine prefix $WINEPREFIX ready"
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1
    echo "Wine server of $WINEPREFIX ended"
    ;;
*)
    echo "usage: wine_prefix.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
