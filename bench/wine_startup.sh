#!/usr/bin/env bash
# Start-up of the Windows editor beside a bare Qt window built with the same
# toolchain, both under the same Wine in one Xvfb and one prefix whose
# server stays up: the time until the window is mapped and until its first
# paint has reached the X server, medians of runs taken in turn, and their
# ratio (goal: first paint <= 1.2 x the bare window's).
# Usage: bench/wine_startup.sh [Windows build] [Linux build with bench/mapwait] [runs]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
win="$(cd "${1:-$src/build-win}" && pwd)"
host="$(cd "${2:-$src/build}" && pwd)"
runs="${3:-11}"
[ -x "$host/bench/mapwait" ] || { echo "wine_startup.sh: no $host/bench/mapwait (build the Linux side)" >&2; exit 1; }
[ -f "$win/bench/bare_window.exe" ] || { echo "wine_startup.sh: no $win/bench/bare_window.exe" >&2; exit 1; }

# shellcheck source=wine_bench.sh
. "$src/bench/wine_bench.sh"
cp -r "$package" "$work/editor"
cp -r "$package" "$work/bare"
x86_64-w64-mingw32-strip -o "$work/bare/bare_window.exe" "$win/bench/bare_window.exe"

run() { (cd "$work" && "$host/bench/mapwait" 1500 wine "$2") >>"$work/$1.txt" 2>/dev/null || true; }
wait_exit() { for _ in $(seq 50); do pgrep -f "$1" >/dev/null || return 0; sleep 0.1; done; }

# One warm-up run of each.
run warm "$work/bare/bare_window.exe"; wait_exit bare_window.exe
run warm "$work/editor/robna_e.exe"; wait_exit robna_e.exe
: >"$work/bare.txt"
: >"$work/editor.txt"
for _ in $(seq "$runs"); do
    run bare "$work/bare/bare_window.exe"; wait_exit bare_window.exe
    run editor "$work/editor/robna_e.exe"; wait_exit robna_e.exe
done
col() { cut -d' ' -f"$2" "$work/$1.txt" | median; }
printf '%-8s %14s %16s\n' program "map-ms(median)" "paint-ms(median)"
for p in bare editor; do
    printf '%-8s %14s %16s\n' "$p" "$(col $p 1)" "$(col $p 2)"
done
awk -v bm="$(col bare 1)" -v em="$(col editor 1)" -v bp="$(col bare 2)" -v ep="$(col editor 2)" \
    -v runs="$runs" -v n="$(wc -l <"$work/editor.txt")" 'BEGIN {
    printf "%-8s %14.2f %16.2f\n", "ratio", em / bm, ep / bp
    printf "%d runs each (%d measured), in turn; goal: paint ratio <= 1.2\n", runs, n
}'
