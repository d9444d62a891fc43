#!/usr/bin/env bash
# Runs the Windows build's suite (build-win/, made by scripts/windows/build.sh)
# under Wine: every test program through scripts/windows/wine-run.sh, all
# of them in one Xvfb and one Wine prefix made fresh for the run, the
# prefix's wineserver kept up between them (each start of a Wine process
# costs most of a second). Arguments go to ctest.
#
# Wine itself now and then fails a process on a loaded machine (a child
# that never starts, a wait that returns at once), so a test program that
# fails is run once more on its own, after its first output is printed in
# full; the suite passes only when that second run passes, and the names
# of such programs are printed at the end either way.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ROBNA_E_WIN_BUILD:-$top/build-win}"
[ -f "$build/CTestTestfile.cmake" ] || { echo "No Windows build in $build: run scripts/windows/build.sh" >&2; exit 1; }
# shellcheck source=../../tests/support/e2e.sh
. "$top/tests/support/e2e.sh"
e2e_begin
more_cleanup() { WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true; }
export WINEPREFIX="$work/wineprefix"
start_xvfb 1280x1024x24 || fail "no X server came up"
mkdir -p "$WINEPREFIX"
wineserver -p || fail "the Wine server for $WINEPREFIX did not start"
"$top/scripts/windows/wine-prefix.sh" "$WINEPREFIX" || fail "the Wine prefix could not be made (its set-up says why above)"
if ctest --test-dir "$build" --output-on-failure -j"${ROBNA_E_JOBS:-4}" "$@"; then exit 0; fi
failed="$(cat "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true)"
[ -n "$failed" ] || fail "ctest failed before any test did"
echo "=== failed under Wine, run once more on their own:" $(echo "$failed" | cut -d: -f2)
if ctest --test-dir "$build" --output-on-failure --rerun-failed; then
    echo "=== passed when run again (the first failure is printed above):" $(echo "$failed" | cut -d: -f2)
    exit 0
fi
echo "=== failed again:" $(cat "$build/Testing/Temporary/LastTestsFailed.log" | cut -d: -f2)
exit 1
