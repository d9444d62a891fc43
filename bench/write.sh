#!/usr/bin/env bash
# The write button on a large save beside the least work it must do (a
# durable copy for the backup, then a durable write), each press in a fresh
# process (bench/write_button.cpp): the time of the write and the peak
# resident memory against the file's size. The two run in turn (floor,
# editor, floor, editor, ...) so that both meet the same machine load;
# medians of each.
# Usage: bench/write.sh [build folder] [runs] [MiB]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
runs="${2:-9}"
mib="${3:-100}"
work="$(mktemp -d "${TMPDIR:-/tmp}/write-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# Any bytes do; the same ones for both.
head -c "$((mib << 20))" /dev/urandom >"$work/save.dat"
run() { "$build/bench/write_button" "$1" "$work/save.dat" >>"$work/$1"; }

run floor >/dev/null
run editor >/dev/null
: >"$work/floor"
: >"$work/editor"
for _ in $(seq "$runs"); do
    run floor
    run editor
done

col() { cut -d' ' -f"$2" "$work/$1" | median; }
bytes="$(col floor 3)"
printf '%-8s %14s %17s %12s\n' way "write-ms(median)" "peak-KiB(median)" "peak/file"
for w in floor editor; do
    awk -v w="$w" -v ms="$(col $w 1)" -v kib="$(col $w 2)" -v b="$bytes" \
        'BEGIN { printf "%-8s %14.1f %17d %12.2f\n", w, ms, kib, kib * 1024 / b }'
done
awk -v fm="$(col floor 1)" -v em="$(col editor 1)" -v runs="$runs" 'BEGIN {
    printf "%-8s %14.2f\n", "ratio", em / fm
    printf "%d runs each, interleaved; goals: time ratio <= 1.2, editor peak/file <= 1.2\n", runs
}'
