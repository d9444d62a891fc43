#!/usr/bin/env bash
# The program's command line, as a packager's smoke test meets it: --version
# and --help answer without a display and without a window; without a
# display it says how to run it; a Qt platform named on the command line is
# used rather than refused.
# Usage: e2e_cli.sh <path of robna_e> <build folder>
set -euo pipefail
exe="$1"
src="$(cd "$(dirname "$0")/.." && pwd)"
source "$(dirname "$0")/support/e2e.sh"
e2e_begin

# No display of any kind, and a profile of its own.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$work/config" ROBNA_E_INSTANCE_DIR="$work/run"
mkdir -p "$ROBNA_E_INSTANCE_DIR"
# A runtime folder, without which Qt says it made its own.
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

version="$(sed -n 's/^project(robna_e VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
out="$(timeout 10 "$exe" --version)" || fail "--version exited $?"
[ "$out" = "robna_e $version" ] || fail "--version printed '$out'"

# Other arguments around it change nothing; -h is --help.
out="$(timeout 10 "$exe" some.dat --help -x)" || fail "--help exited $?"
grep -q '^Usage: robna_e' <<<"$out" || fail "--help printed '$out'"
grep -q -- '--version' <<<"$out" || fail "--help does not name --version"
grep -q 'XDG_CONFIG_HOME' <<<"$out" || fail "--help does not name XDG_CONFIG_HOME: '$out'"
[ "$(timeout 10 "$exe" -h)" = "$out" ] || fail "-h is not --help"

# An option that neither Qt nor the program knows: one line on stderr, exit
# code 2 and no window, also beside Qt's own options.
for args in "--bogus" "-platform offscreen -style Fusion -x some.dat"; do
    rc=0
    # shellcheck disable=SC2086
    timeout 10 "$exe" -platform offscreen $args >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" -eq 2 ] || fail "$args: exited $rc"
    [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'unknown option' "$work/err" ||
        fail "$args: printed '$(cat "$work/out" "$work/err")'"
done

rc=0
out="$(timeout 10 "$exe" some.dat 2>&1)" || rc=$?
[ "$rc" -eq 1 ] || fail "without a display it exited $rc"
grep -q 'xvfb-run' <<<"$out" || fail "without a display it said '$out'"

# A platform on the command line, with one dash or two: the program runs
# until it is stopped, and says nothing about a missing display. An end
# that does not come gives nothing to wait for: it is given a moment.
for option in -platform --platform; do
    "$exe" "$option" offscreen -style Fusion --reverse some.dat >"$work/log" 2>&1 &
    app_pid=$!
    for _ in $(seq 15); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/log" >&2; fail "$option offscreen: the program ended"; }
    ! grep -q 'no display' "$work/log" || fail "$option offscreen was refused"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
done
echo "e2e_cli: OK"
