#!/usr/bin/env bash
# What a screen reader finds in the real program, through AT-SPI, in an X
# server, a session bus and an accessibility bus of its own, under openbox
# (focus between windows is the window manager's): the read-only figures,
# the note read as one text, the tab strip's focus, the help window as a
# focused document, the About window's credits and pictures. Skipped, with
# the reason, when AT-SPI cannot start here.
# Usage: e2e_atspi.sh <path of robna_e> <build folder>
set -euo pipefail
exe="$1"
src="$(cd "$(dirname "$0")/.." && pwd)"
check="/usr/bin/python3 $src/tests/support/atspi_check.py"
source "$(dirname "$0")/support/e2e.sh"

# The session bus that the accessibility bus is found through.
if [ -z "${ROBNA_E_ATSPI_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (package dbus)"
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
    ROBNA_E_ATSPI_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

e2e_begin
start_xvfb || fail "Xvfb did not start"
start_openbox || fail "openbox did not start"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME
program_files_in_work

# The accessibility bus, started through the session bus as a desktop does,
# and its registry, which the program announces itself to.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 || skip "the accessibility bus does not start (package at-spi2-core)"
registry=""
if [ -x /usr/libexec/at-spi2-registryd ]; then
    /usr/libexec/at-spi2-registryd >/dev/null 2>&1 &
    registry=$!
fi
more_cleanup() { [ -n "$registry" ] && kill "$registry" 2>/dev/null; }

cp "$src/examples/robna01.dat" "$work/robna01.dat"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$exe" &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor window did not appear"
wait_placed "$win" >/dev/null || fail "the editor window did not settle"
keys "$win" ctrl+o
open_in_dialog "$work/robna01.dat"

# Every check runs; each one that fails says why.
failed=()
$check reference-edits || failed+=("the reference figures")
$check note || failed+=("the note panel")
click "$win" Unit1.Edit1     # into Edit1: the strip has no focus
$check tabs none || failed+=("a tab reports the focus the strip does not have")
click "$win" Unit1.Tab2      # the second tab: picked, and the strip has the focus
$check tabs Player2 || failed+=("the focused strip's tabs")

keys "$win" F1
help="$(wait_window 'ろびなＰＡＬＳ セーブデータエディタ ヘルプ')" || fail "the help window did not appear"
$check help || failed+=("the help window")
keys "$help" Escape
wait_gone 'ろびなＰＡＬＳ セーブデータエディタ ヘルプ' || fail "the help window did not close"

click "$win" Unit1.Button5
about="$(wait_window 'About...')" || fail "the About window did not appear"
$check about || failed+=("the About window")
keys "$about" Return
[ ${#failed[@]} -eq 0 ] || fail "$(IFS=';'; echo "${failed[*]}")"
echo "PASS"
