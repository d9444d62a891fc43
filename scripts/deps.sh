#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and benchmarks need,
# or the packages given as arguments instead, only those that are missing.
# Uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libx11-dev libxdamage-dev
    libfontconfig-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-ipafont-gothic fonts-noto-cjk qt6-translations-l10n
    xvfb xauth xdotool x11-utils x11-apps imagemagick openbox adwaita-qt6 qt6ct
    e2fsprogs dbus at-spi2-core python3-pyatspi
)
[ $# -gt 0 ] && packages=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
