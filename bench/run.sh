#!/usr/bin/env bash
# Measures the proxy side by side with no proxy, socat (a plain relay), Dante (SOCKS4) and microsocks (SOCKS5;
# it has no SOCKS4) in one run, REPS times (default 3) with the proxies interleaved, each started fresh for every
# repetition; then counts each proxy's system calls once and prints the tables and the proxy's targets.
#
#   bench/run.sh [BUILD_DIR]
#
# BUILD_DIR (default: build beside bench/) is a configured build folder, best with -DCMAKE_BUILD_TYPE=Release;
# the script builds the targets kestrelite and sockbench in it. The proxy runs from a temporary program folder
# of its own (a copy of the executable, a settings.pro with Port = $PORT, an empty HOME) with Qt's offscreen
# platform and no session bus, and is stopped with SIGTERM.
# Env: REPS (3), SYSCALLS (1; 0 skips the strace pass), PEERS (none socat danted microsocks kestrelite; add
# ots-relay for the proxy control alone, without the rest of the program),
# PORT (10805), OUT (records file), DEST, FLAP_DEST and CAPTURE_DEST (the test servers: 127.51.90.3:19090,
# 127.51.90.2:5190 and 127.51.90.1:5190, loopback addresses of their own, so that other programs that hold
# 127.0.0.1:5190 or 127.0.0.1:19090 on a shared machine do not get in the way).
# Needs: apt-get install dante-server microsocks socat strace (python3, standard library only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
export DEST=${DEST:-127.51.90.3:19090} FLAP_DEST=${FLAP_DEST:-127.51.90.2:5190}
export CAPTURE_DEST=${CAPTURE_DEST:-127.51.90.1:5190}
dest=$DEST flap_dest=$FLAP_DEST
port=${PORT:-10805}
reps=${REPS:-3}
read -r -a peers <<<"${PEERS:-none socat danted microsocks kestrelite}"
out=${OUT:-$build/bench/results/run-$(date +%Y%m%d-%H%M%S).jsonl}
work=$(mktemp -d -t proxybench.XXXXXX)
bench() { python3 "$here/proxybench.py" "$@"; }

grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  echo "warning: $build is not a Release build; its figures are not comparable" >&2
targets=(sockbench)
[[ " ${peers[*]} " == *" kestrelite "* ]] && targets+=(kestrelite)
[[ " ${peers[*]} " == *" ots-relay "* ]] && targets+=(ots_relay)
cmake --build "$build" --target "${targets[@]}" >&2
export SOCKBENCH=$build/bench/sockbench
mkdir -p "$(dirname "$out")"
ulimit -n "$(ulimit -Hn)"

started=()  # PIDs started here: the only processes this script ever stops
stop_started() { for p in "${started[@]}"; do bench stop "$p"; wait "$p" 2>/dev/null || true; done; started=(); }
trap stop_started EXIT

# launch NAME ADDR CMD...: start a proxy in the background and wait until it listens.
launch() {
  local name=$1 addr=$2; shift 2
  "$@" >"$work/$name.log" 2>&1 &
  started+=($!)
  bench wait-listen "$addr" || { echo "$name did not start; see $work/$name.log" >&2; exit 1; }
}

# A fresh program folder for the proxy: the executable, its quote lists and a settings.pro whose line 7 is the
# port (CR LF lines: ColorLinks, LinkColor, CenterProfile, RebuildHtml, Advertise, ReadID3, Port, RunAtStartup,
# QuoteList).
program_folder() {
  local dir=$work/kestrelite-$1
  mkdir -p "$dir/home"
  cp "$build/bin/kestrelite" "$dir/"
  if [ -d "$build/bin/quotes" ]; then cp -r "$build/bin/quotes" "$dir/"; fi
  printf '0\r\n16711680\r\n0\r\n0\r\n0\r\n0\r\n%s\r\n0\r\nSample.txt\r\n' "$port" >"$dir/settings.pro"
  echo "$dir"
}

# peer NAME: start it, leaving the arguments for proxybench.py in $args.
peer() {
  case $1 in
    none)       args=(--kind none) ;;
    socat)      launch socat 127.0.0.1:10803 socat TCP-LISTEN:10803,bind=127.0.0.1,reuseaddr,fork,backlog=1024 "TCP:$dest"
                args=(--kind plain --proxy 127.0.0.1:10803 --pid "${started[-1]}")
                launch socat-flap 127.0.0.1:10804 socat TCP-LISTEN:10804,bind=127.0.0.1,reuseaddr,fork,backlog=1024 "TCP:$flap_dest"
                args+=(--flap-proxy 127.0.0.1:10804 --flap-pid "${started[-1]}") ;;
    danted)     TMPDIR=$work launch danted 127.0.0.1:10801 danted -f "$here/danted.conf"
                args=(--kind socks4 --proxy 127.0.0.1:10801 --pid "${started[-1]}") ;;
    microsocks) launch microsocks 127.0.0.1:10802 microsocks -i 127.0.0.1 -p 10802
                args=(--kind socks5 --proxy 127.0.0.1:10802 --pid "${started[-1]}") ;;
    kestrelite) local dir
                dir=$(program_folder "$2")
                launch kestrelite "127.0.0.1:$port" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
                  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share" \
                  QT_QPA_PLATFORM=offscreen "$dir/kestrelite"
                args=(--kind socks4 --proxy "127.0.0.1:$port" --pid "${started[-1]}") ;;
    ots-relay)  launch ots-relay 127.0.0.1:10806 "$build/bench/ots_relay" 10806
                args=(--kind socks4 --proxy 127.0.0.1:10806 --pid "${started[-1]}") ;;
  esac
}

for rep in $(seq "$reps"); do
  for p in "${peers[@]}"; do
    peer "$p" "$rep"
    bench run --name "$p" "${args[@]}" --rep "$rep" --out "$out"
    stop_started
  done
done
if [ "${SYSCALLS:-1}" = 1 ]; then
  for p in "${peers[@]}"; do
    [ "$p" = none ] && continue
    peer "$p" syscalls
    bench syscalls --name "$p" "${args[@]}" --out "$out"
    stop_started
  done
fi
bench table "$out" --project kestrelite
echo "records: $out; proxy logs and program folders: $work" >&2
