#!/usr/bin/env bash
# The whole Windows build in one command, on Debian 12: installs what it
# needs (MinGW-w64, Wine, fonts, the Japanese locale, Ninja), makes the Qt
# prefix and GoogleTest (scripts/windows/qt.sh), configures build-win/ with
# the preset windows and builds it; the program is build-win/robna_e.exe.
# Extra arguments go to the build step (for instance a target).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$top"

scripts/deps.sh cmake ninja-build qt6-base-dev qt6-base-dev-tools googletest \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    mingw-w64-tools wine wine64 fonts-wine fonts-ipafont-gothic locales xvfb xauth x11-utils \
    dpkg-dev xz-utils

# Wine shows Japanese as a Japanese Windows does only under a Japanese locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
    "${as_root[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen ||
        echo 'ja_JP.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    "${as_root[@]}" locale-gen >/dev/null
fi

scripts/windows/qt.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build build-win -j"${ROBNA_E_JOBS:-$(nproc)}" "$@"
