#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (clang) into build-asan/ and runs the whole suite there, the
# end-to-end tests included. Any sanitizer report fails, even one from a
# process whose exit code nobody looks at: reports go to files, and any file
# fails the run.
# Usage: scripts/ci_sanitize.sh [ctest arguments...]; JOBS sets the parallelism.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="${JOBS:-$(nproc)}"

cmake --preset asan >/dev/null
cmake --build build-asan -j"$jobs"

reports="$top/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"

status=0
ctest --test-dir build-asan -j"$jobs" --output-on-failure "$@" || status=$?

if compgen -G "$reports/*" >/dev/null; then
    for f in "$reports"/*; do
        echo "=== $f" >&2
        cat "$f" >&2
    done
    echo "ci_sanitize: sanitizer reports above" >&2
    status=1
fi
exit "$status"
