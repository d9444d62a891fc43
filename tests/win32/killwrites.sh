#!/usr/bin/env bash
# Kills a Windows writer at random moments while it backs up and writes a
# large save (killwriter.exe, under Wine), and after every kill checks that
# the save and its backup are both there and whole: the content of one
# round or another, never a part of one, never a missing name.
#   killwrites.sh EMULATOR... killwriter.exe
# ROBNA_E_KILLS kills (10 by default) of a save of ROBNA_E_KILL_MB
# megabytes (8 by default); before a release: 100 kills of 50 MB.
set -euo pipefail
args=("$@")
writer="${args[-1]}"
unset 'args[-1]'
kills="${ROBNA_E_KILLS:-10}"
mb="${ROBNA_E_KILL_MB:-8}"
dir="$(mktemp -d /tmp/robna_e-kills.XXXXXX)"
runner=""
cleanup() {
    if [ -n "$runner" ]; then
        for child in $(pgrep -P "$runner" 2>/dev/null); do kill -KILL "$child" 2>/dev/null || true; done
        wait "$runner" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir "$dir/save"
python3 -c "import sys; open(sys.argv[1], 'wb').write(bytes([1]) * ($mb << 20))" "$dir/save/robna01.dat"
cp "$dir/save/robna01.dat" "$dir/save/robna01.BAK"

# Both files there, of the whole size, every byte the same.
whole() {
    python3 - "$1" "$((mb << 20))" <<'PY'
import sys
try:
    data = open(sys.argv[1], 'rb').read()
except OSError:
    sys.exit(1)
sys.exit(0 if len(data) == int(sys.argv[2]) and data.count(data[:1]) == len(data) else 2)
PY
}

# Starts the writer; returns once it has loaded the save.
start_writer() {
    : >"$dir/progress"
    "${args[@]}" "$writer" "Z:$dir/save" "Z:$dir/progress" >/dev/null 2>&1 &
    runner=$!
    for _ in $(seq 600); do
        grep -q start "$dir/progress" 2>/dev/null && return 0
        kill -0 "$runner" 2>/dev/null || { echo "the writer ended before it started writing" >&2; return 1; }
        sleep 0.05
    done
    echo "the writer did not start" >&2
    return 1
}

# The Windows process is the runner's child, the wine loader.
kill_writer() {
    for child in $(pgrep -P "$runner"); do kill -KILL "$child" 2>/dev/null || true; done
    wait "$runner" 2>/dev/null || true
    runner=""
}

# How long one round (backup and write) takes here, to spread the kills
# over two of them.
start_writer
t0=$(date +%s.%N)
until grep -q "round 2" "$dir/progress"; do
    kill -0 "$runner" 2>/dev/null || { echo "the writer failed: $(cat "$dir/progress")" >&2; exit 1; }
    sleep 0.02
done
round=$(python3 -c "print(($(date +%s.%N) - $t0) / 2)")
kill_writer

missing_save=0 broken_save=0 missing_bak=0 broken_bak=0 most_left=0
for k in $(seq "$kills"); do
    start_writer
    sleep "$(python3 -c "import random; print(random.uniform(0, 2 * $round))")"
    kill_writer
    for f in robna01.dat robna01.BAK; do
        rc=0
        whole "$dir/save/$f" || rc=$?
        case "$f:$rc" in
            robna01.dat:1) missing_save=$((missing_save + 1)) ;;
            robna01.dat:2) broken_save=$((broken_save + 1)) ;;
            robna01.BAK:1) missing_bak=$((missing_bak + 1)) ;;
            robna01.BAK:2) broken_bak=$((broken_bak + 1)) ;;
        esac
    done
    left=$(find "$dir/save" -maxdepth 1 -name '.qelcopy.*' | wc -l)
    [ "$left" -gt "$most_left" ] && most_left=$left
    # A lost save cannot be written again: give the next round one.
    if [ ! -f "$dir/save/robna01.dat" ]; then cp "$dir/save/robna01.BAK" "$dir/save/robna01.dat" 2>/dev/null ||
        python3 -c "import sys; open(sys.argv[1], 'wb').write(bytes([1]) * ($mb << 20))" "$dir/save/robna01.dat"; fi
done
printf 'kills=%d of a %d MB save (a round %.2f s): missing save %d, broken save %d, missing backup %d, broken backup %d, most leftovers at once %d\n' \
    "$kills" "$mb" "$round" "$missing_save" "$broken_save" "$missing_bak" "$broken_bak" "$most_left"
[ $((missing_save + broken_save + missing_bak + broken_bak)) -eq 0 ]
