#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it with the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "Format: every C++ file is as clang-format writes it."
