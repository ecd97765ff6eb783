#!/usr/bin/env bash
# Checks that includes go only downward through the layers and that the code is formatted; builds everything and
# runs every test, the Wine tests in each bitness this machine can run; builds and tests again without the GUI,
# which proves the layers below it free of widgets; then builds the whole suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it once more. The Wine tests, real Wine driving the same code, run in the
# first pass only.
# KESTRELITE_SANITIZE_TESTS=0 skips the sanitizer pass; KESTRELITE_BUILD_ROOT puts the build folders
# (build-test, build-test-nogui, build-test-sanitize) under another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root="${KESTRELITE_BUILD_ROOT:-.}"
bash scripts/deps.sh
bash scripts/check-layers.sh
bash scripts/check-format.sh
cmake -S . -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build-test" -j2
ctest --test-dir "$root/build-test" --output-on-failure --no-tests=error -j2 --timeout 300
# Which Wine tests ran: each bitness this machine runs, or why not.
session="$root/build-test/tests/wine/session"
for bitness in win32 win64; do
    if [ -f "$session/loader-$bitness" ]; then
        echo "Wine tests, $bitness: ran"
    else
        echo "Wine tests, $bitness: skipped: $(cat "$session/skip-$bitness" "$session/skip" 2>/dev/null | head -1)"
    fi
done

cmake -S . -B "$root/build-test-nogui" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRELITE_GUI=OFF \
    -DKESTRELITE_WINE_HELPER=OFF
cmake --build "$root/build-test-nogui" -j2
ctest --test-dir "$root/build-test-nogui" --output-on-failure --no-tests=error -j2 --timeout 300 -E '^wine[._]'

if [ "${KESTRELITE_SANITIZE_TESTS:-1}" = 1 ]; then
    cmake -S . -B "$root/build-test-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRELITE_SANITIZE=ON \
        -DKESTRELITE_WINE_HELPER=OFF
    cmake --build "$root/build-test-sanitize" -j2
    # Any report fails the test that caused it; leaks count as failures too.
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$root/build-test-sanitize" --output-on-failure --no-tests=error -j2 --timeout 600 -E '^wine[._]'
fi
