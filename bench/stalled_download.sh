#!/usr/bin/env bash
# A fresh download through the proxy while stalled connections hold its queue budget, against the same download
# with none: starts the program (or, with PROXY=ots-relay, the proxy control alone) from a temporary program
# folder, runs stalled_download against it, and stops it with SIGTERM. Prints stalled_download's JSON lines and
# ends with its status (1 when a download or the stalled connections' drain came up short).
#
#   bench/stalled_download.sh [BUILD_DIR [STALLED [SIZE_MIB [REPEATS]]]]      (defaults: build, 150, 100, 3)
#
# Env: PROXY (kestrelite or ots-relay), PORT (10808), CLIENT (a stalled_download binary to use instead of the
# build's own, e.g. to measure an older build with the same client).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
stalled=${2:-150}
size=${3:-100}
repeats=${4:-3}
proxy=${PROXY:-kestrelite}
port=${PORT:-10808}
bench() { python3 "$here/proxybench.py" "$@"; }
. "$here/start_proxy.sh"

targets=()
[ -z "${CLIENT:-}" ] && targets+=(stalled_download)
[ "$proxy" = kestrelite ] && targets+=(kestrelite) || targets+=(ots_relay)
cmake --build "$build" --target "${targets[@]}" >&2
client=${CLIENT:-$build/bench/stalled_download}
ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d -t stalleddownload.XXXXXX)

start_proxy "$work" "$build" "$proxy" "$port"
pid=$!
trap 'bench stop "$pid"; wait "$pid" 2>/dev/null || true' EXIT
bench wait-listen "127.0.0.1:$port" || { echo "the proxy did not start; see $work/proxy.log" >&2; exit 1; }
sleep 1 # let start-up settle
"$client" "$port" "$pid" "$stalled" "$size" "$repeats"
