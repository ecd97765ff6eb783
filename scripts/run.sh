#!/usr/bin/env bash
# Builds Kestrelite and starts it from its program folder (build/bin), listening on 127.0.0.1:1080.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRELITE_TESTS=OFF
cmake --build build -j2 --target kestrelite
exec build/bin/kestrelite
