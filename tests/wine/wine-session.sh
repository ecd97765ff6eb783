#!/usr/bin/env bash
# The Wine tests' shared session: `start DIR MESSENGERS` finds out which Windows programs this machine can run
# (32-bit, 64-bit), makes a fresh Wine prefix in DIR/prefix, names a fake messenger from MESSENGERS (a folder
# with win32/ and win64/ builds of it) as the messenger in its registry, starts an X server (Xvfb, its display
# number in DIR/display) and keeps one wineserver running for all the tests; `stop DIR` ends both.
#
# What the tests read besides: DIR/bitnesses lists the bitnesses they can run here ("win32 win64", or one of
# them); for each one, DIR/loader-<bitness> names the Wine loader that runs its programs; for each one that
# cannot run, DIR/skip-<bitness> says why. When none can run (no wine, no Xvfb, no 32- or 64-bit programs on
# this machine, nothing built), DIR/skip says why and `start` still succeeds, so the tests skip with it.
# Every background process gets its output sent to DIR/session.log: CTest waits for the pipes it gave the
# test to close.
set -euo pipefail
action="$1"
dir="$2"
messengers="${3:-}"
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

skip() {
    echo "Wine tests skipped: $1" | tee "$dir/skip"
    exit 0
}

if [ "$action" = stop ]; then
    stop
    exit 0
fi

stop
rm -rf "$dir"
mkdir -p "$dir"
for tool in wineserver Xvfb; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh test installs it)"
done

# The loaders: Debian keeps both under /usr/lib/wine and its `wine` always picks the 32-bit one when wine32 is
# installed, so a machine whose kernel refuses 32-bit programs needs the 64-bit loader called by its path.
loader32=""
loader64=""
[ -x /usr/lib/wine/wine ] && loader32=/usr/lib/wine/wine
[ -z "$loader32" ] && command -v wine >/dev/null && loader32=$(command -v wine)
command -v wine64 >/dev/null && loader64=$(command -v wine64)
[ -z "$loader64" ] && [ -x /usr/lib/wine/wine64 ] && loader64=/usr/lib/wine/wine64

# Runs a loader's --version; on failure prints why, in words, with what the system said.
cannot_run() {
    local loader="$1" kind="$2" output
    if [ -z "$loader" ]; then
        echo "no Wine loader for $kind programs is installed"
        return 0
    fi
    if output=$(timeout 60 "$loader" --version 2>&1 </dev/null); then
        return 1
    fi
    output=$(printf '%s' "$output" | tr '\n' ' ' | cut -c1-200)
    if printf '%s' "$output" | grep -qi "exec format error"; then
        echo "this machine cannot run $kind programs ($loader: Exec format error)"
    else
        echo "$loader cannot run here: $output"
    fi
}

bitnesses=()
for bitness in win32 win64; do
    if [ "$bitness" = win32 ]; then loader="$loader32" kind=32-bit; else loader="$loader64" kind=64-bit; fi
    if ! [ -f "$messengers/$bitness/fake-messenger.exe" ]; then
        echo "the $kind Win32 programs were not built (no mingw-w64 compiler for them when the build was configured)" \
            >"$dir/skip-$bitness"
    elif reason=$(cannot_run "$loader" "$kind"); then
        echo "$reason" >"$dir/skip-$bitness"
    else
        bitnesses+=("$bitness")
        echo "$loader" >"$dir/loader-$bitness"
        continue
    fi
    echo "Wine tests, $bitness: skipped: $(cat "$dir/skip-$bitness")"
done
[ ${#bitnesses[@]} -gt 0 ] || skip "$(cat "$dir/skip-win32"); $(cat "$dir/skip-win64")"
echo "${bitnesses[*]}" >"$dir/bitnesses"

# A 64-bit prefix where 64-bit programs run (it runs 32-bit ones too, where the machine can), else a 32-bit one.
# The prefix's tools run through the loader of its own bitness.
if [ -f "$dir/loader-win64" ]; then
    export WINEARCH=win64
    loader="$loader64"
    # What Debian's `wine` does when it has only the 64-bit loader: Wine starts its own processes with it.
    [ -f "$dir/loader-win32" ] || export WINELOADER="$loader64"
else
    export WINEARCH=win32
    loader="$loader32"
fi
messenger="$messengers/${bitnesses[0]}/fake-messenger.exe"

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
WINEDLLOVERRIDES="mscoree,mshtml=" timeout 240 "$loader" wineboot --init </dev/null >>"$log" 2>&1
timeout 120 wineserver -w
timeout 60 "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >>"$log" 2>&1
timeout 60 "$loader" reg add 'HKCU\Software\America Online\AOL Instant Messenger (TM)\CurrentVersion\AppPath' \
    /ve /t REG_SZ /d "$(timeout 60 "$loader" winepath -w "$messenger" 2>>"$log")" /f </dev/null >>"$log" 2>&1
timeout 120 wineserver -w
# One persistent wineserver for all the tests: each Wine program then starts in well under a second. The first
# program of a server starts Wine's own services, which keep the standard handles they were given: start them
# here, on the log, or they would hold the pipes of the first test and CTest would wait for them.
wineserver -p </dev/null >>"$log" 2>&1
timeout 60 "$loader" reg query 'HKCU\Software\Wine\X11 Driver' /v Managed </dev/null >>"$log" 2>&1
echo "Wine session ready on display $DISPLAY after $(( ($(date +%s%N) - started) / 1000000 )) ms;" \
    "Wine tests run for: ${bitnesses[*]}"
