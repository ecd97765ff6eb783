#!/usr/bin/env bash
# The 100-byte round trip through the proxy while many other connections through it stay open and silent: the
# cost of an event should not grow with the connections that wait. Starts the program (or, with PROXY=ots-relay,
# the proxy control alone) from a temporary program folder as run.sh does, and an echo server of sockbench; then,
# for each count in IDLE, opens that many connections through the proxy (each checked with a 1-byte echo), times
# ROUNDS round trips on one more, and closes them all. Prints sockbench's JSON line per count ("idle" is the number
# held open) and stops what it started.
#
#   bench/idle_latency.sh [BUILD_DIR]
#
# Env: PROXY (kestrelite or ots-relay), PORT (10808), IDLE ("0 1000 2000 4000"; the proxy carries at most 4,096
# connections), ROUNDS (20000), REPS (1: the counts run REPS times, interleaved), DEST (127.51.90.3:19091).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
proxy=${PROXY:-kestrelite}
port=${PORT:-10808}
dest=${DEST:-127.51.90.3:19091}
rounds=${ROUNDS:-20000}
reps=${REPS:-1}
read -r -a counts <<<"${IDLE:-0 1000 2000 4000}"
bench() { python3 "$here/proxybench.py" "$@"; }
. "$here/start_proxy.sh"

[ "$proxy" = kestrelite ] && target=kestrelite || target=ots_relay
cmake --build "$build" --target sockbench "$target" >&2
ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d -t idlelatency.XXXXXX)

started=()
stop_started() { for p in "${started[@]}"; do bench stop "$p"; wait "$p" 2>/dev/null || true; done; }
trap stop_started EXIT

"$build/bench/sockbench" server echo "$dest" >"$work/echo.log" 2>&1 &
started+=($!)
start_proxy "$work" "$build" "$proxy" "$port"
started+=($!)
bench wait-listen "$dest" || { echo "the echo server did not start; see $work/echo.log" >&2; exit 1; }
bench wait-listen "127.0.0.1:$port" || { echo "the proxy did not start; see $work/proxy.log" >&2; exit 1; }
for rep in $(seq "$reps"); do
  for idle in "${counts[@]}"; do
    "$build/bench/sockbench" client lat socks4 "127.0.0.1:$port" "$dest" "$rounds" 100 20 "$idle"
    sleep 1 # the closed ones leave the proxy
  done
done
