#!/usr/bin/env bash
# Installs, from Debian's packages, what this machine lacks for one of two uses:
#   scripts/deps.sh run    to build the program (with its Wine helpers) and its Debian package, and to run it;
#   scripts/deps.sh test   all of that, and what the tests, the fuzz targets and the package check need.
# Only "test" adds the i386 architecture to dpkg: the Wine tests need Wine's 32-bit half, wine32:i386.
set -euo pipefail

run_packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # The Win32 helpers that reach the messenger under Wine are built with the program: plain amd64 cross
    # compilers, one for 32-bit and one for 64-bit messengers.
    g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
    # `cpack -G DEB`: dpkg-shlibdeps finds the package's library dependencies, file tells it the executables.
    dpkg-dev file
)
test_packages=(
    libgtest-dev libgmock-dev
    curl dbus-daemon clang-format xvfb ccache
    # The fuzz targets: clang with libFuzzer and the sanitizers' runtime.
    clang libclang-rt-14-dev
    python3-mutagen
    # The music tools the tag tests make and tag their files with.
    sox lame flac vorbis-tools opus-tools id3v2 eyed3
    # The Wine tests: Wine with its 32-bit half (an i386 package), and an X server with tools to drive it.
    wine wine64 wine32:i386 xauth xdotool x11-utils
    # The package check: lintian, the AppStream and desktop entry validators and the manual page reader.
    lintian appstream man-db desktop-file-utils
)

case "${1:-}" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # An i386 package needs its architecture known before the package lists are fetched.
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo_cmd[@]}" dpkg --add-architecture i386
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
