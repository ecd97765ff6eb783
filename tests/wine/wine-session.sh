#!/usr/bin/env bash
# The Wine tests' shared session: `start DIR MESSENGER` makes a fresh Wine prefix in DIR/prefix, names the
# fake messenger's executable MESSENGER as the messenger in its registry, starts an X server (Xvfb, its display
# number in DIR/display) and keeps one wineserver running for all the tests; `stop DIR` ends both. Without wine,
# Xvfb or a built MESSENGER, `start` writes the reason into DIR/skip and succeeds, so that the tests can skip
# with it. Every background process gets its output sent to DIR/session.log: CTest waits for the pipes it
# gave the test to close.
set -euo pipefail
action="$1"
dir="$2"
messenger="${3:-}"
prefix="$dir/prefix"
log="$dir/session.log"
export WINEPREFIX="$prefix" WINEDEBUG=-all

stop() {
    if [ -d "$prefix" ] && command -v wineserver >/dev/null; then
        timeout 30 wineserver -k >>"$log" 2>&1 || true
    fi
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
        rm -f "$dir/xvfb.pid"
    fi
}

if [ "$action" = stop ]; then
    stop
    exit 0
fi

stop
rm -rf "$dir"
mkdir -p "$dir"
for tool in wine wineserver wineboot Xvfb; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed (scripts/deps.sh installs it)" | tee "$dir/skip"
        exit 0
    fi
done

if [ ! -f "$messenger" ]; then
    echo "the Win32 programs were not built (no i686-w64-mingw32-g++ when the build was configured)" | tee "$dir/skip"
    exit 0
fi

started=$(date +%s%N)
# -displayfd: Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" </dev/null >>"$log" 2>&1 &
echo $! >"$dir/xvfb.pid"
for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
done
if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start; see $log"
    exit 1
fi
export DISPLAY=":$(cat "$dir/display")"

# No Mono or Gecko prompts; no window manager, so Wine must not wait for one on every hide or close.
WINEDLLOVERRIDES="mscoree,mshtml=" timeout 240 wineboot --init </dev/null >>"$log" 2>&1
timeout 120 wineserver -w
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >>"$log" 2>&1
timeout 60 wine reg add 'HKCU\Software\America Online\AOL Instant Messenger (TM)\CurrentVersion\AppPath' \
    /ve /t REG_SZ /d "$(timeout 60 winepath -w "$messenger" 2>>"$log")" /f </dev/null >>"$log" 2>&1
timeout 120 wineserver -w
# One persistent wineserver for all the tests: each Wine program then starts in well under a second. The first
# program of a server starts Wine's own services, which keep the standard handles they were given: start them
# here, on the log, or they would hold the pipes of the first test and CTest would wait for them.
wineserver -p </dev/null >>"$log" 2>&1
timeout 60 wine reg query 'HKCU\Software\Wine\X11 Driver' /v Managed </dev/null >>"$log" 2>&1
echo "Wine session ready on display $DISPLAY after $(( ($(date +%s%N) - started) / 1000000 )) ms"
