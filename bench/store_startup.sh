#!/usr/bin/env bash
# What a big placement store costs the whole program: start-up time (until
# the window is mapped) with the program's own small store and with a 1 MiB
# store shared with other programs, beside a bare Qt window; and the time
# from closing the window (its close box, through the window manager) until
# the process has ended, small store against 1 MiB store. Several runs each,
# medians, one Xvfb with openbox.
# Usage: bench/store_startup.sh [build folder] [runs]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
runs="${2:-9}"
work="$(mktemp -d)"
xvfb="" wm=""
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

n=$(for i in $(seq 190 199); do [ -e /tmp/.X11-unix/X$i ] || { echo $i; break; }; done)
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export ROBNA_E_INSTANCE_DIR="$work"

# The program's own keys, and an export of about 1 MiB with thousands of
# other keys and the program's keys halfway through. The editor's key lacks
# its height, so the window comes up centred and its close writes the store.
own='[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\UNIT1]
"Top"=dword:00000064
"Left"=dword:00000064
"Width"=dword:000001a3

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\Aboutman]
"Top"=dword:00000078
"Left"=dword:00000078
"Width"=dword:00000158
"Height"=dword:0000012e
'
printf 'REGEDIT4\n\n%s\n' "$own" | sed 's/$/\r/' >"$work/small.reg"
awk -v own="$own" 'BEGIN {
    printf "REGEDIT4\n\n"
    size = 10
    for (k = 0; size < 1048576; k++) {
        if (k == 2200) { printf "%s\n", own; size += length(own) + 1 }
        s = sprintf("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor%d\\Product%d\\Settings]\n", k % 97, k)
        s = s sprintf("\"Count\"=dword:%08x\n\"Path\"=\"C:\\\\Program Files\\\\Product%d\"\n", k, k)
        s = s "\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n"
        s = s "  15,16,17,18,19,1a,1b,1c\n\n"
        printf "%s", s
        size += length(s)
    }
}' | sed 's/$/\r/' >"$work/big.reg"
grep -q 'ROBNA_E\\UNIT1' "$work/big.reg" || { echo "the big store lacks the program's keys" >&2; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
now_ms() { date +%s%N | awk '{printf "%.1f", $1 / 1e6}'; }

startup() {  # name store program
    : >"$work/$1"
    for _ in $(seq "$runs"); do
        cp "$2" "$work/store.reg"
        ROBNA_E_REGISTRY="$work/store.reg" "$build/bench/mapwait" 300 "$3" | cut -d' ' -f1 >>"$work/$1"
    done
    median <"$work/$1"
}

# Close box to process end: the close handler saves the placement.
closing() {  # name store
    : >"$work/$1"
    for _ in $(seq "$runs"); do
        cp "$2" "$work/store.reg"
        ROBNA_E_REGISTRY="$work/store.reg" "$build/robna_e" &
        local pid=$! win=""
        for _ in $(seq 100); do
            win="$(xdotool search --onlyvisible --name '^ろびなＰＡＬＳ$' 2>/dev/null | tail -n 1 || true)"
            [ -n "$win" ] && break
            sleep 0.1
        done
        [ -n "$win" ] || { echo "the window did not appear" >&2; exit 1; }
        sleep 0.5
        xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
        local t0 t1
        t0=$(now_ms)
        xdotool key alt+F4
        wait "$pid"
        t1=$(now_ms)
        echo "$t1 $t0" | awk '{print $1 - $2}' >>"$work/$1"
        cmp -s "$2" "$work/store.reg" && { echo "closing saved nothing" >&2; exit 1; }
    done
    median <"$work/$1"
}

# Warm the file cache.
"$build/bench/mapwait" 100 "$build/bench/bare_window" >/dev/null
ROBNA_E_REGISTRY="$work/small.reg" "$build/bench/mapwait" 100 "$build/robna_e" >/dev/null

bare=$(startup bare "$work/small.reg" "$build/bench/bare_window")
small=$(startup small "$work/small.reg" "$build/robna_e")
big=$(startup big "$work/big.reg" "$build/robna_e")
close_small=$(closing close_small "$work/small.reg")
close_big=$(closing close_big "$work/big.reg")

echo "store sizes: small $(stat -c %s "$work/small.reg") bytes, big $(stat -c %s "$work/big.reg") bytes; $runs runs, medians"
echo "start-up to map, ms:  bare_window $bare  robna_e+small $small  robna_e+1MiB $big"
echo "$big $bare" | awk '{printf "start-up ratio (1 MiB store / bare window):   %.2f\n", $1 / $2}'
echo "close to exit, ms:    robna_e+small $close_small  robna_e+1MiB $close_big"
echo "$close_big $close_small" | awk '{printf "close ratio (1 MiB store / small store):      %.2f\n", $1 / $2}'
