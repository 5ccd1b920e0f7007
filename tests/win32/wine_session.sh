#!/bin/sh
# Starts or stops the Wine server that the Win32 tests share. The prefix is made on first use;
# the server's output is detached, or it would hold the test runner's output open.
set -e
case "$1" in
start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i > /dev/null 2>&1 < /dev/null
    fi
    setsid wineserver -p > /dev/null 2>&1 < /dev/null &
    # The first program started waits for the server's socket; wait here instead.
    wine cmd /c exit 0 > /dev/null 2>&1 < /dev/null
    ;;
stop)
    wineserver -k > /dev/null 2>&1 < /dev/null || true
    ;;
esac
