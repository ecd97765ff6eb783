#!/usr/bin/env bash
# Builds the Debian package from a finished build folder (default build-test) and checks it as a Debian user and
# a packager would: lintian passes it (errors and warnings fail; each override in packaging/ says why); it
# carries both Wine helper pairs (32- and 64-bit); apt installs it; the installed AppStream metadata validates,
# the desktop entry validates and its icon is there at every size, the manual page reads without a warning,
# `kestrelite --version` answers from PATH; and apt removes it again, also when a step fails, leaving nothing
# of it behind.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-test}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
bash scripts/deps.sh test

rm -f "$build"/kestrelite_*.deb
(cd "$build" && cpack -G DEB)
package=$(realpath "$(ls "$build"/kestrelite_*.deb)")
lintian --fail-on error,warning --info "$package"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$package"
trap 'DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq kestrelite' EXIT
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

appstreamcli validate --no-net /usr/share/metainfo/io.github.kestrelite.metainfo.xml
desktop-file-validate /usr/share/applications/kestrelite.desktop
for size in 16 22 24 32 48 64 128 256; do
    icon="/usr/share/icons/hicolor/${size}x${size}/apps/kestrelite.png"
    if ! file "$icon" | grep -q "PNG image data, $size x $size"; then
        echo "The icon $icon is missing or not $size x $size: $(file "$icon")"
        exit 1
    fi
done
# man writes groff's complaints (a bad macro, a line that cannot be set) to standard error.
warnings=$(MANWIDTH=80 man --warnings kestrelite 2>&1 >/dev/null)
if [ -n "$warnings" ] || ! MANWIDTH=80 man kestrelite 2>/dev/null | grep -q "QT_LOGGING_RULES"; then
    echo "The installed manual page does not read cleanly: ${warnings:-no page}"
    exit 1
fi

version=$(cd / && kestrelite --version 2>/dev/null)
if [ "$version" != "Kestrelite 8.0" ]; then
    echo "The installed kestrelite answered '$version' to --version, not 'Kestrelite 8.0'"
    exit 1
fi
trap - EXIT
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq kestrelite
left=$(dpkg-query -W -f='${db:Status-Abbrev}' kestrelite 2>/dev/null || true)
if [ -n "$left" ] && [ "${left:0:1}" != "u" ] && [ "${left:0:1}" != "c" ]; then
    echo "kestrelite is still installed after its removal: $left"
    exit 1
fi
for path in /usr/bin/kestrelite /usr/share/man/man1/kestrelite.1.gz /usr/share/doc/kestrelite \
    /usr/share/metainfo/io.github.kestrelite.metainfo.xml /usr/libexec/kestrelite; do
    if [ -e "$path" ]; then
        echo "$path is left after the package's removal"
        exit 1
    fi
done
echo "Package: $(basename "$package") passes lintian, carries both Wine helper pairs, installs with apt, validates" \
    "(AppStream, desktop entry), shows its manual page and icons, runs from PATH and is removed again."
