#!/usr/bin/env bash
# Drives the real program in its own X server as a file manager and a
# keyboard user meet it: a save named on the command line (beside Qt's own
# options) opens at start; a second start without a file is refused; one
# with a file hands it to the running window, which comes to the front and
# shows it, and ends at once; the players are picked with Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and
# Ctrl+PageUp, wrapping at the ends, with the figure being left checked and
# stored; a missing file is reported; and the next run's open dialog starts
# in the folder of that save.
# Usage: e2e_start.sh <path of robna_e> <build folder>
set -euo pipefail
exe="$1"
src="$(cd "$(dirname "$0")/.." && pwd)"

source "$(dirname "$0")/support/e2e.sh"
e2e_begin

start_xvfb || fail "Xvfb did not start"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

program_files_in_work
sample_save_in_work

# The name relative to the current folder, after Qt's options; another
# copy of the sample, which is to stay as it is.
mkdir -p "$work/first"
cp "$save" "$work/first/robna01.dat"
(cd "$work/first" && exec "$exe" -platform xcb -style Fusion robna01.dat) &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor window did not appear"
# A message that does not come gives nothing to wait for but a moment.
sleep 0.5
! xdotool search --onlyvisible --name '^robna_e$' >/dev/null 2>&1 ||
    fail "the save on the command line was not opened"
# The program's icon, for the title bar and the task switcher, with each of
# its pictures (xprop's own listing leaves out the largest): it comes once
# the window has drawn.
has_icon() {
    xprop -len 4000000 -id "$1" -f _NET_WM_ICON 32c _NET_WM_ICON | python3 -c '
import sys
words = [int(w) for w in sys.stdin.read().partition("=")[2].replace(",", " ").split()]
sizes, at = set(), 0
while at + 1 < len(words):
    sizes.add((words[at], words[at + 1]))
    at += 2 + words[at] * words[at + 1]
sys.exit(0 if {(n, n) for n in (16, 24, 32, 48, 256)} <= sizes else 1)'
}
wait_until has_icon "$win" || fail "the editor window did not get the program's icon"

# Whether window $1 lies above window $2: the root's children are listed
# from the top down.
on_top() {
    local order
    order="$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')"
    [ "$(grep -n -x "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1)" -lt \
      "$(grep -n -x "$(printf '0x%x' "$2")" <<<"$order" | cut -d: -f1)" ]
}

# A second start without a file is refused; its message comes on top.
"$exe" &
second=$!
box="$(wait_window 'robna_e')" || fail "the second start showed no message"
has_icon "$box" || fail "the refusal does not carry the program's icon"
on_top "$box" "$win" || fail "the refusal is not in front"
# One with a file hands it over and ends at once; the running window comes
# to the front and shows that save, into which the figures below go.
rc=0
(cd "$work" && timeout 20 "$exe" save/robna01.dat) || rc=$?
[ "$rc" -eq 0 ] || fail "the start that handed its file over ended with $rc"
for _ in $(seq "$(e2e_tries)"); do
    on_top "$win" "$box" && break
    sleep 0.1
done
on_top "$win" "$box" || fail "the running window did not come to the front"
[ "$(xdotool search --onlyvisible --name '^ろびなＰＡＬＳ$' | wc -l)" -eq 1 ] ||
    fail "the start that handed its file over opened a window"
keys "$box" Return
wait "$second" || fail "the refused start did not end with 0"

# Player 1's money, typed; the edits are only there once the save is open.
click "$win" Unit1.Edit1
keys "$win" ctrl+a
typetext "$win" "111"
keys "$win" ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab   # round to player 1 again
keys "$win" ctrl+Tab                              # player 2
keys "$win" Tab ctrl+a                            # from the tab strip into Edit1
typetext "$win" "1000000"
# Out of range: leaving it by key checks it first, and then stores its 0.
xdotool key ctrl+shift+Tab
ask="$(wait_window '入力確認')" || fail "leaving a figure out of range by key was not checked"
keys "$ask" Return
wait_gone '入力確認' || fail "the range message did not close"
keys "$win" ctrl+shift+Tab                        # player 1, then round back to 4
keys "$win" Tab ctrl+a
typetext "$win" "444"
keys "$win" ctrl+Next ctrl+Next ctrl+Next         # round to player 1, on to 3
keys "$win" Tab ctrl+a
typetext "$win" "333"
keys "$win" ctrl+Prior ctrl+Prior ctrl+Prior      # back round to player 4
keys "$win" Tab ctrl+a
typetext "$win" "4444"

keys "$win" ctrl+s
msg="$(wait_window 'robna_e')" || fail "no message after the write"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"
keys "$win" ctrl+w
wait_app_end || fail "the program did not end"

expected="$work/expected.dat"
cp "$work/original.dat" "$expected"
put_le "$expected" $((128 + 12)) 111 4
put_le "$expected" $((228 + 12)) 0 4
put_le "$expected" $((328 + 12)) 333 4
put_le "$expected" $((428 + 12)) 4444 4
cmp "$expected" "$save" || fail "the save does not hold the figures typed for each player"
cmp "$work/original.dat" "$work/first/robna01.dat" ||
    fail "the save opened before the hand-over was written"
cmp "$work/original.dat" "$work/save/robna01.BAK" || fail "the backup is not the original save"
grep -qxF "\"LastFolder\"=\"$work/save\"" "$ROBNA_E_REGISTRY" ||
    fail "the folder of the save was not kept: $(cat "$ROBNA_E_REGISTRY")"

# A file that cannot be read is reported, and the window stays empty.
(cd "$work" && exec "$exe" "$work/none/robna09.dat") &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor window did not appear"
box="$(wait_window 'robna_e')" || fail "a missing save on the command line was not reported"
keys "$box" Return
wait_gone 'robna_e' || fail "the message did not close"
kill -0 "$app_pid" || fail "the program ended after the message"

# No argument: nothing opens, and the open dialog starts in the folder of
# the last save, where a bare name finds it (the program runs elsewhere).
keys "$win" ctrl+w
wait_app_end || fail "the program did not end"
cp "$save" "$work/after-first-write.dat"
(cd "$work" && exec "$exe") &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor window did not appear"
wait_placed "$win" >/dev/null || fail "the editor window did not settle"
keys "$win" ctrl+o
open_in_dialog "robna01.dat"
keys "$win" ctrl+s
msg="$(wait_window 'robna_e')" || fail "no message after the write"
keys "$msg" Return
keys "$win" ctrl+w
wait_app_end || fail "the program did not end"
cmp "$work/after-first-write.dat" "$work/save/robna01.BAK" ||
    fail "the open dialog did not start in the folder of the last save"
[ ! -e "$work/robna01.dat" ] || fail "the save was looked for in the program's folder"
echo "e2e_start: ok"
