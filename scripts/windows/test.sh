#!/usr/bin/env bash
# Runs the Windows build's suite (build-win/, made by scripts/windows/build.sh)
# under Wine: every test program through scripts/windows/wine-run.sh, all
# of them in one Xvfb and one Wine prefix made fresh for the run, the
# prefix's wineserver kept up between them (each start of a Wine process
# costs most of a second). Arguments go to ctest.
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
wineserver -p
"$top/scripts/windows/wine-prefix.sh" "$WINEPREFIX"
ctest --test-dir "$build" --output-on-failure -j"${ROBNA_E_JOBS:-4}" "$@"
