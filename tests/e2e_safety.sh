#!/usr/bin/env bash
# Drives the real program in its own X server through the writes that must
# keep a save safe: the game changes the save while the editor has it open
# (the write asks; No writes nothing, Yes writes and backs up what the game
# wrote), and a write under a file-size limit too small for the save (the
# program reports it and goes on, the save untouched).
# Usage: e2e_safety.sh <path of robna_e> <build folder>
set -euo pipefail
exe="$1"
out="$2"
src="$(cd "$(dirname "$0")/.." && pwd)"

source "$(dirname "$0")/support/e2e.sh"
e2e_begin

start_xvfb || fail "Xvfb did not start"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

program_files_in_work

alive() { kill -0 "$app_pid" 2>/dev/null; }

# Starts the editor, with a file-size limit of $3 KiB when given, opens $1
# through the real dialog and types $2 as the first player's money on hand.
start_and_edit() {
    if [ -n "${3:-}" ]; then
        bash -c 'ulimit -f "$1"; exec "$2"' limit "$3" "$exe" &
    else
        "$exe" &
    fi
    app_pid=$!
    win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor window did not appear"
    sleep 0.5
    click "$win" 332 28
    local dlg
    dlg="$(wait_window 'ファイルを開く')" || fail "the open dialog did not appear"
    sleep 0.3
    typetext "$dlg" "$1"
    keys "$dlg" Return
    wait_gone 'ファイルを開く' || fail "the open dialog did not close"
    sleep 0.5
    click "$win" 180 83
    keys "$win" ctrl+a
    typetext "$win" "$2"
}
# The end button and Yes; the program must end with 0.
finish() {
    click "$win" 332 228
    local ask
    ask="$(wait_window '書き換え')" || fail "the end button asked nothing"
    keys "$ask" Return
    for _ in $(seq 100); do alive || break; sleep 0.1; done
    alive && fail "the program did not end"
    wait "$app_pid" || fail "the program did not end with 0"
    app_pid=""
}

# --- The game saves while the editor has the save open. ---
mkdir -p "$work/save"
save="$work/save/robna01.dat"
cp "$src/examples/robna01.dat" "$save"
cp "$save" "$work/original.dat"
start_and_edit "$save" 777777

# The game's own save: the fourth player's money changes on disk.
put_le "$save" $((428 + 12)) 4321 4
cp "$save" "$work/theirs.dat"

click "$win" 332 108
ask="$(wait_window '書き換え')" || fail "the write over a changed save asked nothing"
import -window "$ask" "$out/e2e-changed-question.png" 2>/dev/null || true
keys "$ask" n
wait_gone '書き換え' || fail "No did not close the question"
sleep 0.5
alive || fail "the program ended after No"
xdotool search --onlyvisible --name '^robna_e$' >/dev/null 2>&1 && fail "No still wrote"
cmp "$work/theirs.dat" "$save" || fail "No changed the game's save"
[ -e "$work/save/robna01.BAK" ] && fail "No made a backup"

click "$win" 332 108
ask="$(wait_window '書き換え')" || fail "the second write asked nothing"
keys "$ask" Return
msg="$(wait_window 'robna_e')" || fail "no message after Yes"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"
expected="$work/expected.dat"
cp "$work/original.dat" "$expected"
put_le "$expected" $((128 + 12)) 777777 4
cmp "$expected" "$save" || fail "Yes did not write the editor's figures"
cmp "$work/theirs.dat" "$work/save/robna01.BAK" || fail "the backup is not the game's save"

# Written by the editor itself: the next write asks nothing.
click "$win" 332 108
msg="$(wait_window 'robna_e')" || fail "no message after a write in a row"
xdotool search --onlyvisible --name '^書き換え$' >/dev/null 2>&1 && fail "a write in a row asked"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"
cmp "$expected" "$work/save/robna01.BAK" || fail "the second backup is not the first write"
finish

# --- A file-size limit smaller than the save. ---
mkdir -p "$work/big"
big="$work/big/robna01.dat"
cp "$src/examples/robna01.dat" "$big"
head -c $((256 * 1024)) /dev/urandom >>"$big"
cp "$big" "$work/big-original.dat"
# 64 KiB: the registry store and the instance guard fit, the save does not.
start_and_edit "$big" 123 64
click "$win" 332 108
msg="$(wait_window 'robna_e')" || fail "no message after the write under the limit"
sleep 0.3
import -window "$msg" "$out/e2e-write-error.png" 2>/dev/null || true
alive || fail "the file-size limit ended the program"
cmp "$work/big-original.dat" "$big" || fail "the failed write changed the save"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"
sleep 0.3
alive || fail "the program ended after the message"
[ "$(ls -A "$work/big")" = "robna01.dat" ] || fail "the failed write left files: $(ls -A "$work/big")"
finish
echo "e2e_safety: ok"
