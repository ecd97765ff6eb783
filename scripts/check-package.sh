#!/usr/bin/env bash
# Builds the Debian package from a finished build folder (default build-test), checks that it carries both Wine
# helper pairs (32- and 64-bit), installs it with dpkg, checks the installed pairs' machine types, runs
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
# Both Wine helper pairs, each of its own bitness: a hook DLL only loads into a process like itself.
for pair in "win32 Intel 80386" "win64 x86-64"; do
    read -r bitness machine <<<"$pair"
    for file in kestrelite-winehelper.exe kestrelite-winehook.dll; do
        if ! file "/usr/libexec/kestrelite/$bitness/$file" | grep -q "$machine"; then
            echo "The installed $bitness/$file is not a $machine program: $(file "/usr/libexec/kestrelite/$bitness/$file")"
            exit 1
        fi
    done
done
version=$(cd / && kestrelite --version 2>/dev/null)
if [ "$version" != "Kestrelite 8.0" ]; then
    echo "The installed kestrelite answered '$version' to --version, not 'Kestrelite 8.0'"
    exit 1
fi
echo "Package: $(basename "$package") carries both Wine helper pairs, installs, runs from PATH ($(command -v kestrelite)) and is removed again."
