#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the package need and this machine lacks.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev
    curl dbus-daemon clang-format xvfb ccache
    dpkg-dev file
    # The fuzz targets: clang with libFuzzer and the sanitizers' runtime.
    clang libclang-rt-14-dev
    python3-mutagen
    # The music tools the tag tests make and tag their files with.
    sox lame flac vorbis-tools opus-tools id3v2 eyed3
    # The Win32 helpers for Wine and their tests: the i686 and x86_64 cross compilers (a helper for 32- and one
    # for 64-bit messengers), Wine with its 32-bit half (an i386 package), and an X server with tools to drive it.
    g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine wine64 wine32:i386 xauth xdotool x11-utils
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # wine32 is an i386 package: the architecture must be known before the package lists are fetched.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo_cmd[@]}" dpkg --add-architecture i386
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
