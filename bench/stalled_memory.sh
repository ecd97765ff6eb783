#!/usr/bin/env bash
# Memory of the proxy with many stalled connections (servers that never read), and after they close: starts the
# program (or, with PROXY=ots-relay, the proxy control alone) from a temporary program folder, runs
# stalled_memory against it, and stops it with SIGTERM. Prints stalled_memory's JSON lines.
#
#   bench/stalled_memory.sh [BUILD_DIR [CONNECTIONS [AFTER_SECONDS]]]      (defaults: build, 1000, 3)
#
# Env: PROXY (kestrelite or ots-relay), PORT (10807), CLIENT (a stalled_memory binary to use instead of the
# build's own, e.g. to measure an older build with the same client).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
connections=${2:-1000}
after=${3:-3}
proxy=${PROXY:-kestrelite}
port=${PORT:-10807}
bench() { python3 "$here/proxybench.py" "$@"; }
. "$here/start_proxy.sh"

targets=()
[ -z "${CLIENT:-}" ] && targets+=(stalled_memory)
[ "$proxy" = kestrelite ] && targets+=(kestrelite) || targets+=(ots_relay)
cmake --build "$build" --target "${targets[@]}" >&2
client=${CLIENT:-$build/bench/stalled_memory}
ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d -t stalledmemory.XXXXXX)

start_proxy "$work" "$build" "$proxy" "$port"
pid=$!
trap 'bench stop "$pid"; wait "$pid" 2>/dev/null || true' EXIT
bench wait-listen "127.0.0.1:$port" || { echo "the proxy did not start; see $work/proxy.log" >&2; exit 1; }
sleep 1 # let start-up settle before the idle figure
"$client" "$port" "$pid" "$connections" "$after"
