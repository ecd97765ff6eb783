#!/usr/bin/env bash
# Checks that includes and link lists go only downward through the layers and that the code is formatted, then
# pays once for each kind of coverage:
# 1. the whole program, its tests, the Wine tests (in each bitness this machine can run) and the benchmarks;
# 2. without Qt Widgets and with only targets as link items: the std-only libraries and their tests (labelled
#    "std") configure, link and run;
# 3. AddressSanitizer and UndefinedBehaviorSanitizer over the program and its tests (the Wine tests drive the same
#    code as in 1, so they run there only);
# 4. every fuzz target built with clang and libFuzzer, each replaying its seed corpus once.
# KESTRELITE_SANITIZE_TESTS=0 skips 3 and 4; KESTRELITE_BUILD_ROOT puts the build folders (build-test,
# build-test-std, build-test-sanitize, build-test-fuzz) under another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root="${KESTRELITE_BUILD_ROOT:-.}"
# The tests mostly wait (on sockets, timers, Wine), so more of them run at once than there are cores.
jobs=4
bash scripts/deps.sh test
bash scripts/check-layers.sh
bash scripts/check-format.sh
# Each target's sources are compiled as a few large files (a unity build): CI pays for the shared headers once per
# target, not once per file. Developers' builds compile file by file, which checks each file's own includes.
unity=(-DCMAKE_UNITY_BUILD=ON)
# The std-only pass compiles the files of the first pass with the same flags again: ccache hands them back.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${unity[@]}" "${launcher[@]}"
cmake --build "$root/build-test" -j2
ctest --test-dir "$root/build-test" --output-on-failure --no-tests=error -j$jobs --timeout 300
# Which Wine tests ran: each bitness this machine runs, or why not.
session="$root/build-test/tests/wine/session"
for bitness in win32 win64; do
    if [ -f "$session/loader-$bitness" ]; then
        echo "Wine tests, $bitness: ran"
    else
        echo "Wine tests, $bitness: skipped: $(cat "$session/skip-$bitness" "$session/skip" 2>/dev/null | head -1)"
    fi
done

cmake -S . -B "$root/build-test-std" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRELITE_GUI=OFF \
    -DCMAKE_LINK_LIBRARIES_ONLY_TARGETS=ON -DKESTRELITE_WINE_HELPER=OFF -DKESTRELITE_BENCH=OFF "${unity[@]}" "${launcher[@]}"
cmake --build "$root/build-test-std" -j2 --target std_tests
ctest --test-dir "$root/build-test-std" --output-on-failure --no-tests=error -j$jobs --timeout 300 -L '^std$'

if [ "${KESTRELITE_SANITIZE_TESTS:-1}" = 1 ]; then
    cmake -S . -B "$root/build-test-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRELITE_SANITIZE=ON \
        -DKESTRELITE_WINE_HELPER=OFF -DKESTRELITE_BENCH=OFF "${unity[@]}"
    cmake --build "$root/build-test-sanitize" -j2
    # Any report fails the test that caused it; leaks count as failures too.
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$root/build-test-sanitize" --output-on-failure --no-tests=error -j$jobs --timeout 600 \
        -E '^wine[._]'

    cmake -S . -B "$root/build-test-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DKESTRELITE_FUZZ=ON -DKESTRELITE_GUI=OFF -DKESTRELITE_TESTS=OFF \
        -DKESTRELITE_WINE_HELPER=OFF -DKESTRELITE_BENCH=OFF
    cmake --build "$root/build-test-fuzz" -j2 --target fuzzers
    bash fuzz/run.sh "$root/build-test-fuzz" 0
fi
