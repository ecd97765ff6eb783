#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each, two at a time, and prints each one's executions
# and outcome. Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# The build dir is one configured with -DKESTRELITE_FUZZ=ON and clang. Findings (crash-*, leak-*, timeout-*)
# are kept in the work folder printed at the start; the seed corpora in fuzz/corpus are only read.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(socks4_stream_fuzzer flap_stream_fuzzer capture_profile_fuzzer find_tlv_fuzzer clean_html_fuzzer
        read_mp3_fuzzer pe_version_fuzzer load_settings_fuzzer load_counters_fuzzer quote_file_fuzzer
        player_view_fuzzer)
fi
# The file readers write their input to a file on every run: memory-backed storage keeps that cheap.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrelite-fuzz-run.XXXXXX")"
echo "work folder: $work"
export QT_QPA_PLATFORM=offscreen

run_one() {
    local target="$1"
    mkdir -p "$work/$target/corpus" "$work/$target/findings"
    local status=0
    (cd "$work/$target/findings" &&
        "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
            "$work/$target/corpus" "$here/corpus/$target" >"$work/$target/log" 2>&1) || status=$?
    local runs
    runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$target/log" | grep -o '[0-9]*$' || echo '?')"
    local found
    found="$(ls "$work/$target/findings" | tr '\n' ' ')"
    echo "$target: runs=$runs exit=$status findings=[${found}]"
}

pending=()
for target in "${targets[@]}"; do
    run_one "$target" &
    pending+=($!)
    if [ ${#pending[@]} -ge 2 ]; then
        wait "${pending[0]}" || true
        pending=("${pending[@]:1}")
    fi
done
for pid in "${pending[@]}"; do
    wait "$pid" || true
done
