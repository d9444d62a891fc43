#!/usr/bin/env bash
# Drives the real program in its own X server as a person would: opens the
# sample save through the open dialog, changes figures by typing, with a
# scroll bar and on a second player (full-width digits as an input method
# types them, then its bar steps on from them), writes, ends; then checks the save, its
# backup and the stored window placement byte for byte.
# Usage: e2e_editor.sh <path of robna_e> <build folder>
# The screenshots of the editor and the About window stay in the build folder
# (e2e-editor.png, e2e-about.png); with ROBNA_E_UPDATE_DOCS=1 they also
# replace the README's pictures in docs/.
set -euo pipefail
exe="$1"
out="$2"
src="$(cd "$(dirname "$0")/.." && pwd)"

source "$(dirname "$0")/support/e2e.sh"
e2e_begin

# A display of our own.
start_xvfb || fail "Xvfb did not start"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

program_files_in_work
sample_save_in_work
# The save where a player would keep it, in a home folder of the script's
# own, so that the pictures show a path a user would have.
export HOME="$work/home"
mkdir -p "$HOME/ゲーム/ろびなPALS"
mv "$save" "$HOME/ゲーム/ろびなPALS/robna01.dat"
save="$HOME/ゲーム/ろびなPALS/robna01.dat"
# The open dialog starts in that folder, as after an earlier run, so that
# only the file's name is typed: xdotool types characters outside the
# keyboard's map by remapping a key, which now and then loses one.
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"LastFolder"="%s"\n\n' \
    "$(dirname "$save")" >"$ROBNA_E_REGISTRY"

"$exe" &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor window did not appear"
wait_placed "$win" >/dev/null || fail "the editor window did not settle"

# A second start is refused with its message and ends with 0.
"$exe" &
second=$!
box="$(wait_window 'robna_e')" || fail "the second start showed no message"
import -window root "$out/e2e-second-start.png" 2>/dev/null || true
keys "$box" Return
wait "$second" || fail "the refused start did not end with 0"

# Open the sample through the real dialog by typing its path.
click "$win" Unit1.Button1
open_in_dialog robna01.dat

# Money on hand by typing, then the deposit with its scroll bar (Page Down).
click "$win" Unit1.Edit1
keys "$win" ctrl+a
typetext "$win" "777777"
keys "$win" Tab Tab Tab Tab Tab Tab   # Edit2, Edit4, Edit6, Edit7, bar 1, bar 2
keys "$win" Next
import -window "$win" "$out/e2e-editor.png" 2>/dev/null || true

# Player 2: the tab strip takes the focus, the Right key picks the next tab.
click "$win" Unit1.Tab1
keys "$win" Right
keys "$win" Tab                       # into Edit1
keys "$win" ctrl+a
typetext "$win" "４２４２"
keys "$win" Tab Tab Tab Tab Tab Right  # bar 1 steps on from the typed 4242

# Write: the backup first, then the save, then its message.
click "$win" Unit1.Button3
msg="$(wait_window 'robna_e')" || fail "no message after the write"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"

# The About window shows the credits over its picture, then OK closes it.
click "$win" Unit1.Button5
about="$(wait_window 'About...')" || fail "the About window did not appear"
sleep 2.5  # the credits scroll on for good: nothing to wait for but their time
import -window "$about" "$out/e2e-about.png" 2>/dev/null || true
keys "$about" Return
wait_gone 'About...' || fail "the About window did not close"

# End with the end button and Yes.
click "$win" Unit1.Button6
ask="$(wait_window '書き換え')" || fail "the end button asked nothing"
keys "$ask" Return
wait_app_end || fail "the program did not end"
[ "$app_rc" -eq 0 ] || fail "the program did not end with 0"

expected="$work/expected.dat"
cp "$work/original.dat" "$expected"
put_le "$expected" $((128 + 12)) 777777 4
put_le "$expected" $((128 + 16)) 60000 4
put_le "$expected" $((228 + 12)) 4243 4
if ! cmp "$expected" "$save"; then
    # What the two players' changed figures came out as, for the log.
    for at in $((128 + 12)) $((128 + 16)) $((228 + 12)); do
        echo "at $at: expected $(od -An -tu4 -j "$at" -N4 "$expected"), saved $(od -An -tu4 -j "$at" -N4 "$save")"
    done
    fail "the save does not hold the expected bytes"
fi
cmp "$work/original.dat" "$(dirname "$save")/robna01.BAK" || fail "the backup is not the original save"

for v in Top Left Width Height; do
    grep -q "^\"$v\"=dword:[0-9a-f]\{8\}\$" "$ROBNA_E_REGISTRY" || fail "no $v in the placement store"
done
for key in UNIT1 Aboutman; do
    grep -qi "^\[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\QEL\\\\ROBNA_E\\\\$key\]\$" "$ROBNA_E_REGISTRY" ||
        fail "no $key key in the placement store"
done
if [ -n "${ROBNA_E_UPDATE_DOCS:-}" ]; then
    cp "$out/e2e-editor.png" "$src/docs/editor.png"
    cp "$out/e2e-about.png" "$src/docs/about.png"
    echo "e2e: docs/editor.png and docs/about.png updated"
fi
echo "e2e: ok"
