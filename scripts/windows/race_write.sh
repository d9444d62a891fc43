#!/usr/bin/env bash
# Before a release: the Windows writer raced against a game that saves at
# the same moment, under Wine (tests/race_write.cpp, built by
# scripts/windows/build.sh), every way the game saves and at random and the
# worst moments. A game that keeps its save open holds the editor's rename
# off for its whole wait (two seconds a round), so that way gets fewer
# rounds. Prints the table; fails when any game write was lost.
#
#   scripts/windows/race_write.sh [build folder] [rounds] [rounds in place] [save size in bytes]
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build=${1:-$top/build-win}
rounds=${2:-2000}
held_rounds=${3:-50}
size=${4:-4096}
driver=$build/tests/race_write.exe
[[ -f $driver ]] || { echo "no $driver: run scripts/windows/build.sh first" >&2; exit 2; }
# The folders of the DLLs, as the suite hands them to Wine.
dlls="$(grep -h -o 'dll-path" "[^"]*' "$build"/tests/win32/CTestTestfile.cmake | head -1 | cut -d'"' -f3)"
work=$(mktemp -d /tmp/robna_e-race.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
run() {
    "$top/scripts/windows/wine-run.sh" --dll-path "$dlls" "$(readlink -f "$driver")" "Z:${work//\//\\}\\$1" \
        --size "$size" "${@:2}" || status=1
}
run moved --rounds "$rounds" --way trunc,rename
run held --rounds "$held_rounds" --way inplace
exit $status
