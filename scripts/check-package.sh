#!/usr/bin/env bash
# Builds the Debian package from a finished build folder (default build-test), installs it with dpkg, runs
# `kestrelite --version` from PATH and removes the package again, also when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-test}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

rm -f "$build"/kestrelite_*.deb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/kestrelite_*.deb)
"${sudo_cmd[@]}" dpkg -i "$package"
trap '"${sudo_cmd[@]}" dpkg -r kestrelite' EXIT
version=$(cd / && kestrelite --version 2>/dev/null)
if [ "$version" != "Kestrelite 8.0" ]; then
    echo "The installed kestrelite answered '$version' to --version, not 'Kestrelite 8.0'"
    exit 1
fi
echo "Package: $(basename "$package") installs, runs from PATH ($(command -v kestrelite)) and is removed again."
