#!/usr/bin/env bash
# Drives the real program in its own X server through the writes that must
# keep a save safe: a figure refused as the write's key or click leaves its
# edit (nothing is written, whatever the timing of the click); a figure
# refused at every later press of the write (no question, and the backup of
# the last write stays as it was); the game
# changes the save while the editor has it open (the write asks, Return and
# Escape mean No, Yes writes and backs up what the game wrote); a backup that
# cannot be made (the write asks the same way); the game saving while that
# question is open (asked again, nothing replaced); and a write under a
# file-size limit too small for the save (the program reports it and goes
# on, the save untouched).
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
# Fails with $2 when a window titled $1 shows up within a moment (a window
# that does not come gives nothing to wait for but the moment).
no_window() {
    sleep 0.7
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && fail "$2"
    return 0
}
# Waits for a visible window titled $1 other than the window $2; prints its id.
wait_another_window() {
    local id
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
            [ "$id" != "$2" ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
# Answers the box $1 with the keys after it and waits until it is gone.
answer() {
    local box="$1"; shift
    keys "$box" "$@"
    for _ in $(seq 100); do
        xdotool getwindowname "$box" >/dev/null 2>&1 || return 0
        xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || return 0
        sleep 0.1
    done
    fail "the box did not close"
}
# The money on hand of the first player, typed anew.
retype_money() {
    click "$win" Unit1.Edit1
    keys "$win" ctrl+a
    typetext "$win" "$1"
}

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
    wait_placed "$win" >/dev/null || fail "the editor window did not settle"
    click "$win" Unit1.Button1
    open_in_dialog "$1"
    click "$win" Unit1.Edit1
    keys "$win" ctrl+a
    typetext "$win" "$2"
}
# The end button and Yes; the program must end with 0.
finish() {
    click "$win" Unit1.Button6
    local ask
    ask="$(wait_window '書き換え')" || fail "the end button asked nothing"
    keys "$ask" Return
    wait_app_end || fail "the program did not end"
    [ "$app_rc" -eq 0 ] || fail "the program did not end with 0"
}

# --- A figure out of range or not a number as the write leaves its edit. ---
sample_save_in_work
start_and_edit "$save" 1234567
# Ctrl+S, a click, and a click held down until the message is closed.
for press in key click hold; do
    [ "$press" = key ] || retype_money 1234567
    case "$press" in
        key) keys "$win" ctrl+s ;;
        click) click "$win" Unit1.Button3 ;;
        hold) centre Unit1.Button3; xdotool mousemove --window "$win" "$cx" "$cy" mousedown 1 ;;
    esac
    msg="$(wait_window '入力確認')" || fail "no range message ($press)"
    answer "$msg" Return
    [ "$press" = hold ] && xdotool mouseup 1
    no_window robna_e "a refused figure was written ($press)"
    cmp "$work/original.dat" "$save" || fail "a refused figure changed the save ($press)"
    [ -e "$work/save/robna01.BAK" ] && fail "a refused figure made a backup ($press)"
done
retype_money abc
keys "$win" ctrl+s
msg="$(wait_window robna_e)" || fail "no message for a text that is not a number"
answer "$msg" Return
no_window robna_e "the write went on after a text that is not a number"
[ -e "$work/save/robna01.BAK" ] && fail "a text that is not a number made a backup"
# The edit shows the 0 it was given; a press after that writes it.
retype_money 1234567
keys "$win" ctrl+s
msg="$(wait_window '入力確認')" || fail "no range message before the second press"
answer "$msg" Return
no_window robna_e "a refused figure was written"
keys "$win" ctrl+s
msg="$(wait_window robna_e)" || fail "the second press wrote nothing"
answer "$msg" Return
cp "$work/original.dat" "$work/zero.dat"
put_le "$work/zero.dat" $((128 + 12)) 0 4
cmp "$work/zero.dat" "$save" || fail "the second press did not write the 0 shown"
cmp "$work/original.dat" "$work/save/robna01.BAK" || fail "the write did not back up the original"
# A text that is no number, pressed again and again: the first press stops as
# it leaves the edit, the later ones (the button now has the focus) at the
# write's own check. None asks, backs up or writes.
retype_money 12x
for press in ctrl+s ctrl+s space Return; do
    keys "$win" "$press"
    msg="$(wait_window robna_e)" || fail "no message for 12x ($press)"
    answer "$msg" Return
    no_window robna_e "the write went on after 12x ($press)"
    no_window '書き換え' "the write asked after 12x ($press)"
    cmp "$work/zero.dat" "$save" || fail "12x changed the save ($press)"
    cmp "$work/original.dat" "$work/save/robna01.BAK" || fail "12x replaced the backup ($press)"
done
finish

# --- The game saves while the editor has the save open. ---
cp "$work/original.dat" "$save"
rm -f "$work/save/robna01.BAK"
start_and_edit "$save" 777777

# The game's own save: the fourth player's money changes on disk.
put_le "$save" $((428 + 12)) 4321 4
cp "$save" "$work/theirs.dat"

# Return and Escape answer No.
for key in Return Escape; do
    click "$win" Unit1.Button3
    ask="$(wait_window '書き換え')" || fail "the write over a changed save asked nothing"
    [ "$key" = Return ] && import -window "$ask" "$out/e2e-changed-question.png" 2>/dev/null
    answer "$ask" "$key"
    alive || fail "the program ended after $key"
    no_window robna_e "$key on the question still wrote"
    cmp "$work/theirs.dat" "$save" || fail "$key on the question changed the game's save"
    [ -e "$work/save/robna01.BAK" ] && fail "$key on the question made a backup"
done

click "$win" Unit1.Button3
ask="$(wait_window '書き換え')" || fail "the third write asked nothing"
keys "$ask" y
msg="$(wait_window 'robna_e')" || fail "no message after Yes"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"
expected="$work/expected.dat"
cp "$work/original.dat" "$expected"
put_le "$expected" $((128 + 12)) 777777 4
cmp "$expected" "$save" || fail "Yes did not write the editor's figures"
cmp "$work/theirs.dat" "$work/save/robna01.BAK" || fail "the backup is not the game's save"

# Written by the editor itself: the next write asks nothing.
click "$win" Unit1.Button3
msg="$(wait_window 'robna_e')" || fail "no message after a write in a row"
xdotool search --onlyvisible --name '^書き換え$' >/dev/null 2>&1 && fail "a write in a row asked"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"
cmp "$expected" "$work/save/robna01.BAK" || fail "the second backup is not the first write"

# --- A backup that cannot be made: a folder in its way. ---
rm "$work/save/robna01.BAK"
mkdir "$work/save/robna01.BAK"
retype_money 555
for key in Return Escape; do
    click "$win" Unit1.Button3
    ask="$(wait_window '書き換え')" || fail "a write without its backup asked nothing"
    [ "$key" = Return ] && import -window "$ask" "$out/e2e-backup-question.png" 2>/dev/null
    answer "$ask" "$key"
    no_window robna_e "$key on the backup question still wrote"
    cmp "$expected" "$save" || fail "$key on the backup question changed the save"
done
click "$win" Unit1.Button3
ask="$(wait_window '書き換え')" || fail "the write without its backup asked nothing"
answer "$ask" y
msg="$(wait_window robna_e)" || fail "no message after writing without a backup"
answer "$msg" Return
put_le "$expected" $((128 + 12)) 555 4
cmp "$expected" "$save" || fail "Yes did not write without the backup"

# --- The game saves while the backup question is open. ---
retype_money 444
click "$win" Unit1.Button3
ask="$(wait_window '書き換え')" || fail "the backup question did not come"
put_le "$save" $((428 + 12)) 8765 4
cp "$save" "$work/theirs2.dat"
keys "$ask" y
again="$(wait_another_window '書き換え' "$ask")" || fail "the game's save while writing was not asked about"
answer "$again" Return
no_window robna_e "the write went over the game's save"
cmp "$work/theirs2.dat" "$save" || fail "the game's save while writing was replaced"
finish

# --- A file-size limit smaller than the save. ---
mkdir -p "$work/big"
big="$work/big/robna01.dat"
cp "$src/examples/robna01.dat" "$big"
head -c $((256 * 1024)) /dev/urandom >>"$big"
cp "$big" "$work/big-original.dat"
# 64 KiB: the registry store and the instance guard fit, the save does not.
start_and_edit "$big" 123 64
click "$win" Unit1.Button3
# The backup does not fit either: asked about first.
ask="$(wait_window '書き換え')" || fail "the backup under the limit was not asked about"
answer "$ask" y
msg="$(wait_window 'robna_e')" || fail "no message after the write under the limit"
still_shot "$msg" "$out/e2e-write-error.png" || true
alive || fail "the file-size limit ended the program"
cmp "$work/big-original.dat" "$big" || fail "the failed write changed the save"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"
sleep 0.3  # an end that does not come gives nothing to wait for
alive || fail "the program ended after the message"
[ "$(ls -A "$work/big")" = "robna01.dat" ] || fail "the failed write left files: $(ls -A "$work/big")"
finish
echo "e2e_safety: ok"
