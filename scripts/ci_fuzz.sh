#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with ASan and UBSan) into build-fuzz/
# and runs each of them, side by side, on a copy of its seed corpus from
# fuzz/corpus/<name>/. Fails when a target crashes, times out, runs out of
# memory, leaks or breaks one of its checks; what it found is kept in
# build-fuzz/artifacts/, and what each corpus grew to in build-fuzz/grown/<name>/.
# Usage: scripts/ci_fuzz.sh [seconds per target, default 60] [target names...]
# Each target runs in one process; FUZZ_CORES=<n> (say $(nproc), for a long
# run before a release) shares n worker processes among the targets instead.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
seconds="${1:-60}"
shift || true
jobs="${JOBS:-$(nproc)}"

cmake --preset fuzz >/dev/null
cmake --build build-fuzz -j"$jobs"

if [ $# -gt 0 ]; then
    names=("$@")
else
    names=()
    for src in fuzz/fuzz_*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi

# The editor's target writes a save and its backup per run: keep that in memory.
scratch_root=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
work="$(mktemp -d "$scratch_root/robna-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
artifacts="$top/build-fuzz/artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export TMPDIR="$work"

# One process per target, or libFuzzer's fork mode with its share of the cores.
forks=0
if [ -n "${FUZZ_CORES:-}" ]; then
    forks=$(( FUZZ_CORES / ${#names[@]} ))
    [ "$forks" -ge 1 ] || forks=1
fi
spread=()
[ "$forks" -gt 0 ] && spread=(-fork="$forks")

declare -A pids
for name in "${names[@]}"; do
    exe="build-fuzz/fuzz/$name"
    [ -x "$exe" ] || { echo "ci_fuzz: no target $name" >&2; exit 1; }
    corpus="$work/corpus-$name"
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/${name#fuzz_}" ] && cp -r "fuzz/corpus/${name#fuzz_}/." "$corpus/"
    "$exe" "${spread[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" "$corpus" >"$work/$name.log" 2>&1 &
    pids[$name]=$!
done

status=0
for name in "${names[@]}"; do
    if wait "${pids[$name]}"; then result=ok; else result=FAILED; status=1; fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n 1)"
    # Fork mode prints no final stats, only its running count.
    [ -n "$runs" ] || runs="$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$work/$name.log" | tail -n 1)"
    rss="$(sed -n 's/^stat::peak_rss_mb: *//p' "$work/$name.log" | tail -n 1)"
    echo "ci_fuzz: $name: $result, ${runs:-?} runs in ${seconds} s$([ "$forks" -gt 0 ] && echo " on $forks workers"), peak ${rss:-?} MB"
    grown="$top/build-fuzz/grown/${name#fuzz_}"
    rm -rf "$grown"
    mkdir -p "$grown"
    cp -r "$work/corpus-$name/." "$grown/"
    if [ "$result" != ok ]; then
        tail -n 60 "$work/$name.log" >&2
        cp "$work/$name.log" "$artifacts/$name.log"
    fi
done
exit "$status"
