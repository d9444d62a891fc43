#!/usr/bin/env bash
# Start-up time (until the window is mapped) and resident memory of the
# editor beside a bare Qt window, in one Xvfb, several runs each, medians.
# Usage: bench/startup.sh [build folder] [runs]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
runs="${2:-9}"
work="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

n=$(for i in $(seq 150 199); do [ -e /tmp/.X11-unix/X$i ] || { echo $i; break; }; done)
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM
export ROBNA_E_REGISTRY="$work/registry.reg" ROBNA_E_INSTANCE_DIR="$work"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

measure() {  # name program
    : >"$work/$1"
    for _ in $(seq "$runs"); do "$build/bench/mapwait" 500 "$2" >>"$work/$1"; done
    local t m
    t=$(cut -d' ' -f1 "$work/$1" | median)
    m=$(cut -d' ' -f2 "$work/$1" | median)
    echo "$1 $t $m"
}

# One warm-up run of each, so both start from a warm file cache.
"$build/bench/mapwait" 100 "$build/bench/bare_window" >/dev/null
"$build/bench/mapwait" 100 "$build/robna_e" >/dev/null

bare=$(measure bare "$build/bench/bare_window")
editor=$(measure editor "$build/robna_e")
echo "program      map-ms(median)  rss-KiB(median)"
echo "$bare" | awk '{printf "bare_window  %14s  %15s\n", $2, $3}'
echo "$editor" | awk '{printf "robna_e      %14s  %15s\n", $2, $3}'
echo "$bare $editor" | awk '{printf "ratio        %14.2f  %15.2f\n", $5/$2, $6/$3}'
