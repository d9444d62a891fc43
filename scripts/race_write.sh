#!/usr/bin/env bash
# Before a release: the editor's write raced against a game that saves at the
# same moment, on ext4 and tmpfs, every way the game saves and at random and
# the worst moments. Needs root for the two file systems (a loop device and a
# private mount); prints one table per file system and fails when any game
# write was lost.
#
#   scripts/race_write.sh [build folder] [rounds] [save size in bytes]
set -euo pipefail

build=${1:-build}
rounds=${2:-2000}
size=${3:-4096}
driver=$build/tests/race_write
if [[ ! -x $driver ]]; then
    echo "no $driver: build the project first" >&2
    exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "needs root, for a tmpfs and an ext4 image of its own" >&2
    exit 77
fi
command -v mkfs.ext4 >/dev/null || { echo "mkfs.ext4 is missing (Debian: e2fsprogs)" >&2; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
truncate -s 256M "$work/ext4.img"
mkfs.ext4 -q -F "$work/ext4.img"
mkdir -p "$work/tmpfs" "$work/ext4"

# A mount namespace of its own: nothing stays mounted whatever happens.
unshare -m --propagation private bash -euo pipefail -c '
    work=$1 driver=$2 rounds=$3 size=$4
    mount -t tmpfs -o size=128M tmpfs "$work/tmpfs"
    mount -o loop "$work/ext4.img" "$work/ext4"
    status=0
    for fs in ext4 tmpfs; do
        echo "== $fs"
        "$driver" "$work/$fs/race" --rounds "$rounds" --size "$size" || status=1
    done
    exit $status
' race "$work" "$(readlink -f "$driver")" "$rounds" "$size"
