#!/bin/sh
# Starts and stops what the Wine tests share, as ctest fixtures: one virtual
# X display and one Wine server for the whole run. Wine's desktop process
# belongs to the prefix, not to one test, and stays connected to the display
# it started on, so the display must outlive every test. A server left to
# exit by itself shuts down whenever no Wine process happens to run for a
# few seconds, and kills a process that starts meanwhile; a persistent one
# runs until the end.
#
#   display.sh start DIR [WINE64]
#                          starts Xvfb (its display number in DIR/display),
#                          creates the prefix DIR/prefix if needed and starts
#                          its server persistently; with WINE64 (Wine's 64-bit
#                          loader) the same for the 64-bit prefix DIR/prefix64
#   display.sh stop DIR    stops the prefixes' servers and processes and the display
set -u
action=$1
dir=$2
wine64=${3:-}
mkdir -p "$dir"
case "$action" in
start)
    rm -f "$dir/display" "$dir/display.tmp" "$dir/xvfb.pid"
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "no Xvfb: the Wine tests will say so"
        exit 0
    fi
    # -displayfd: Xvfb picks a free display and writes its number once it
    # accepts connections.
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$dir/display.tmp" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/xvfb.pid"
    i=0
    while [ ! -s "$dir/display.tmp" ] && [ $i -lt 100 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if [ ! -s "$dir/display.tmp" ]; then
        echo "Xvfb did not start"
        exit 1
    fi
    mv "$dir/display.tmp" "$dir/display"
    echo "Xvfb on :$(cat "$dir/display")"
    if command -v wineboot >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1; then
        export WINEPREFIX="$dir/prefix" WINEDEBUG=-all DISPLAY=":$(cat "$dir/display")"
        # No Mono or Gecko installer: nothing here needs them.
        export WINEDLLOVERRIDES="mscoree=;mshtml="
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            wineboot --init </dev/null >/dev/null 2>&1
            # The registry is on disk once the server has gone.
            wineserver -w
        fi
        wineserver -p </dev/null >/dev/null 2>&1
        echo "Wine prefix $WINEPREFIX, server running"
        if [ -n "$wine64" ] && [ -x "$wine64" ]; then
            export WINEPREFIX="$dir/prefix64" WINELOADER="$wine64" WINEARCH=win64
            if [ ! -f "$WINEPREFIX/system.reg" ]; then
                "$wine64" wineboot --init </dev/null >/dev/null 2>&1
                wineserver -w
            fi
            wineserver -p </dev/null >/dev/null 2>&1
            echo "Wine prefix $WINEPREFIX (64-bit), server running"
        fi
    fi
    ;;
stop)
    if command -v wineserver >/dev/null 2>&1; then
        for prefix in "$dir/prefix" "$dir/prefix64"; do
            [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
        done
    fi
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null
    fi
    rm -f "$dir/display" "$dir/xvfb.pid"
    ;;
*)
    echo "usage: display.sh start|stop DIR" >&2
    exit 2
    ;;
esac
exit 0
