#!/usr/bin/env bash
# Builds the program and the soak client in BUILD_DIR, then runs the soak against that program.
# Usage: bench/soak.sh [BUILD_DIR [CLIENTS [SECONDS]]]   (defaults: build-soak, 200 clients, 600 seconds)
# Set KESTRELITE_PROGRAM to soak another build of the program instead of the one built here.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-soak}"
clients="${2:-200}"
seconds="${3:-600}"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(soak)
[ -n "${KESTRELITE_PROGRAM:-}" ] || targets+=(kestrelite)
cmake --build "$build" --target "${targets[@]}" -j2
# Two sockets per client in the proxy, one per client and one per server connection here.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
exec "$build/bench/soak" "${KESTRELITE_PROGRAM:-$build/bin/kestrelite}" "$clients" "$seconds"
