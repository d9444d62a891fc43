#!/usr/bin/env bash
# Installs what the CI stages beyond the test suite need (clang with its
# sanitizer runtimes and libFuzzer, clang-tidy, cppcheck), only what is
# missing. Uses sudo when not run as root.
set -euo pipefail

packages=(clang-14 libclang-rt-14-dev llvm-14 clang-tidy-14 cppcheck python3)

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
