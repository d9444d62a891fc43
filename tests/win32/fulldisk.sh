#!/usr/bin/env bash
# Runs the full-disk cases of the Win32 tests on a tmpfs of 256 KiB.
#   fulldisk.sh EMULATOR... test_win32.exe
# Exits 77 (skipped) where no file system may be mounted here.
set -euo pipefail
args=("$@")
dir="$(mktemp -d /tmp/robna_e-fulldisk.XXXXXX)"
cleanup() {
    umount "$dir" 2>/dev/null || true
    rmdir "$dir" 2>/dev/null || true
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=256k,mode=0777 tmpfs "$dir" 2>/dev/null; then
    echo "SKIP: fulldisk.sh: no file system may be mounted here" >&2
    exit 77
fi
ROBNA_E_SMALL_DISK="$dir" "${args[@]}" --gtest_filter='SmallDisk.*'
