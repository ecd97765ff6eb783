#!/usr/bin/env bash
# Runs a command as on a machine whose kernel cannot start 32-bit programs: in a private mount namespace where
# Debian's 32-bit Wine loader (/usr/lib/wine/wine) fails with "Exec format error", as it does there. For trying
# the Wine tests' 64-bit-only path on a machine that runs both, e.g.:
#   sudo tests/wine/without-32-bit.sh ctest --test-dir build -R wine
# Needs root (unshare, mount); nothing outside the namespace changes.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
    exec unshare --mount --propagation private "$0" --inside "$@"
fi
shift
loader=/usr/lib/wine/wine
stand_in=$(mktemp)
trap 'rm -f "$stand_in"' EXIT
printf '#!/bin/sh\necho "%s: Exec format error" >&2\nexit 126\n' "$loader" >"$stand_in"
chmod 755 "$stand_in"
mount --bind "$stand_in" "$loader"
"$@"
