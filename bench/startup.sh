#!/usr/bin/env bash
# Start-up of the editor beside a bare Qt window, in one Xvfb: the time until
# the window is mapped and until its first paint has reached the server, and
# the peak resident memory. The editor starts once without a save and once
# with the sample save named on the command line. The programs run in turn
# (bare, editor, editor with the save, bare, ...) so that all meet the same
# machine load; medians of each.
# Usage: bench/startup.sh [build folder] [runs]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
runs="${2:-15}"
work="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

for n in $(seq 150 169); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
        kill -0 "$xvfb" 2>/dev/null || break
        xdpyinfo >/dev/null 2>&1 && break 2
        sleep 0.1
    done
    kill "$xvfb" 2>/dev/null || true
    xvfb=""
done
[ -n "$xvfb" ] || { echo "startup.sh: no X server could be started" >&2; exit 1; }
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
export ROBNA_E_REGISTRY="$work/registry.reg" ROBNA_E_INSTANCE_DIR="$work"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
run() { local out="$1"; shift; "$build/bench/mapwait" 500 "$@" >>"$work/$out" 2>/dev/null; }
save="$work/robna01.dat"
cp "$(dirname "$0")/../examples/robna01.dat" "$save"

# One warm-up run of each, so all start from a warm file cache.
"$build/bench/mapwait" 100 "$build/bench/bare_window" >/dev/null 2>&1
"$build/bench/mapwait" 100 "$build/robna_e" >/dev/null 2>&1
"$build/bench/mapwait" 100 "$build/robna_e" "$save" >/dev/null 2>&1

: >"$work/bare"
: >"$work/editor"
: >"$work/save"
for _ in $(seq "$runs"); do
    run bare "$build/bench/bare_window"
    run editor "$build/robna_e"
    run save "$build/robna_e" "$save"
done

col() { cut -d' ' -f"$2" "$work/$1" | median; }
printf '%-12s %14s %16s %16s\n' program "map-ms(median)" "paint-ms(median)" "peak-KiB(median)"
for p in bare editor save; do
    printf '%-12s %14s %16s %16s\n' "$p" "$(col $p 1)" "$(col $p 2)" "$(col $p 3)"
done
for p in editor save; do
    awk -v name="$p/bare" -v bm="$(col bare 1)" -v em="$(col $p 1)" -v bp="$(col bare 2)" \
        -v ep="$(col $p 2)" -v br="$(col bare 3)" -v er="$(col $p 3)" 'BEGIN {
        printf "%-12s %14.2f %16.2f %16.2f\n", name, em / bm, ep / bp, er / br
    }'
done
echo "$runs runs each, interleaved; goals: paint ratio <= 1.15, memory ratio <= 1.2"
