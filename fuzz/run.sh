#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each, two at a time, and prints each one's executions
# and outcome. Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# With SECONDS 0 each target only replays its seed corpus once, and the script fails when one of them fails: a
# quick check that every target still builds, runs and passes its seeds.
# The build dir is one configured with -DKESTRELITE_FUZZ=ON and clang. Findings (crash-*, leak-*, timeout-*)
# are kept in the work folder printed at the start; the seed corpora in fuzz/corpus are only read.
# What each target found in its runs is in fuzz/README.md.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(socks4_stream_fuzzer flap_stream_fuzzer socks4_loopback_fuzzer flap_loopback_fuzzer
        capture_profile_fuzzer find_tlv_fuzzer clean_html_fuzzer read_mp3_fuzzer pe_version_fuzzer
        load_settings_fuzzer load_counters_fuzzer quote_file_fuzzer player_view_fuzzer)
fi

# The longest input each target is given. libFuzzer's own default (4096 bytes, or the longest seed) is too short
# for two readers:
# - a stream or a captured frame must be able to hold the largest FLAP frame, 6 + 65,535 = 65,541 bytes, plus
#   the fuzzer's choices of direction and cut (2 bytes per chunk of up to 64): about 67,600, rounded up;
# - an MP3 file must reach past the first block of the header search (1 MiB = 1,048,576 bytes), so that a pair
#   split between two blocks can occur, with the Xing field 44-47 bytes behind it; the tags' reach (10 header bytes
#   and 33,037 bytes of the version-2 tag, the last 128 bytes) lies within that.
max_len_of() {
    case "$1" in
    socks4_stream_fuzzer | flap_stream_fuzzer | socks4_loopback_fuzzer | flap_loopback_fuzzer | \
        capture_profile_fuzzer) echo 72000 ;;
    read_mp3_fuzzer) echo $((1048576 + 1024)) ;;
    *) echo 0 ;; # libFuzzer's default
    esac
}

# The D-Bus library keeps some bookkeeping of every peer connection it has had, and a message it refuses drops the
# connection: libFuzzer would then run a whole-process leak scan after nearly every input, at a fifteenth of the
# speed. That one target runs without the leak scan.
leak_scan_of() {
    case "$1" in
    player_view_fuzzer) echo 0 ;;
    *) echo 1 ;;
    esac
}
# The file readers write their input to a file on every run: memory-backed storage keeps that cheap.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrelite-fuzz-run.XXXXXX")"
echo "work folder: $work"
export QT_QPA_PLATFORM=offscreen

replay_one() {
    local target="$1"
    mkdir -p "$work/$target/corpus"
    if (cd "$work/$target" &&
        "$build/fuzz/$target" -runs=0 -timeout=25 -rss_limit_mb=2048 -max_len="$(max_len_of "$target")" \
            -detect_leaks="$(leak_scan_of "$target")" "$work/$target/corpus" "$here/corpus/$target" \
            >"$work/$target/log" 2>&1); then
        echo "$target: $(ls "$here/corpus/$target" | wc -l) seeds pass"
    else
        echo "$target: FAILED on its seeds; see $work/$target/log"
        return 1
    fi
}

if [ "$seconds" = 0 ]; then
    failed=0
    for target in "${targets[@]}"; do
        replay_one "$target" || failed=1
    done
    exit "$failed"
fi

run_one() {
    local target="$1"
    mkdir -p "$work/$target/corpus" "$work/$target/findings"
    local status=0
    (cd "$work/$target/findings" &&
        "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
            -max_len="$(max_len_of "$target")" -detect_leaks="$(leak_scan_of "$target")" \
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
