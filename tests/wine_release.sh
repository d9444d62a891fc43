#!/usr/bin/env bash
# The Windows release under Wine, as a person would use it: the portable zip
# unpacked into a fresh Wine prefix (a folder with Japanese characters and
# spaces, no other DLL path), started under Xvfb with openbox and driven
# with real input; then the installer in another fresh prefix, installed
# silently, started, and uninstalled.
# Usage: wine_release.sh <Windows build folder with the zip and installer>
# Screenshots stay in the build folder: wine-editor.png, wine-about.png.
set -Eeuo pipefail
# A command that fails without its own message says where it stopped.
trap 'echo "wine_release: stopped at line $LINENO: $BASH_COMMAND" >&2' ERR
out="$(cd "${1:?usage: wine_release.sh <build-win>}" && pwd)"
src="$(cd "$(dirname "$0")/.." && pwd)"
source "$(dirname "$0")/support/e2e.sh"
command -v wine >/dev/null || skip "wine is not installed; the Windows release is not checked"
zip="$(ls "$out"/robna_e-*-win64.zip 2>/dev/null | head -n 1)"
[ -f "$zip" ] || fail "no zip in $out (scripts/windows/package.sh makes it)"
setup="$(ls "$out"/robna_e-*-win64-setup.exe 2>/dev/null | head -n 1 || true)"

e2e_begin
more_cleanup() {
    for p in "$work"/prefix-*; do [ -d "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null; done
    return 0
}
unset QT_QPA_PLATFORM WAYLAND_DISPLAY WINEPATH ROBNA_E_REGISTRY
export WINEDEBUG=-all LANG=ja_JP.UTF-8
# A first start in a fresh prefix on a cold two-core machine is slow.
export E2E_WAIT="${E2E_WAIT:-90}"
unset LC_ALL

start_xvfb 1280x1024x24 || fail "Xvfb did not start"
start_openbox || fail "openbox did not start"

new_prefix() {  # name: a fresh Japanese prefix of its own, its server kept up
    export WINEPREFIX="$work/prefix-$1"
    mkdir -p "$WINEPREFIX"
    wineserver -p
    "$src/scripts/windows/wine-prefix.sh" "$WINEPREFIX"
}
user_dir() { echo "$WINEPREFIX/drive_c/users/$(id -un)"; }
reg_value() {  # key value: the number Wine's registry holds, in decimal
    local hex
    hex="$(wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v v="$2" '$1 == v && $2 == "REG_DWORD" {print $3}')"
    [ -n "$hex" ] && echo $((hex))
}
win_geometry() {  # window: "x y" of its top-left corner on the screen
    xdotool getwindowgeometry "$1" | sed -n 's/^ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'
}

# ---- The portable zip.
new_prefix zip
folder="$(user_dir)/デスクトップ/ろびな エディタ 1"
mkdir -p "$folder"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$folder"
app_dir="$(ls -d "$folder"/robna_e-*-win64)"
exe="$app_dir/robna_e.exe"
(cd "$app_dir" && find . -type f | sort) >"$work/zip-files.txt"
# The sample in a folder of its own, never under a name of the game's saves
# in the program's folder; the readme in UTF-8 with a byte-order mark, as
# Notepad needs it, telling how the zip is removed.
[ -f "$app_dir/見本/robna01.dat" ] || fail "the sample is not in 見本"
[ -e "$app_dir/robna01.dat" ] && fail "a sample save lies in the program's folder"
readme="$app_dir/はじめにお読みください.txt"
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the readme has no byte-order mark"
grep -q 'このフォルダを削除するだけです' "$readme" || fail "the zip's readme does not say to delete the folder"
grep -q 'アンインストール' "$readme" && fail "the zip's readme speaks of an uninstaller"
mkdir -p "$WINEPREFIX/drive_c/saves"
save="$WINEPREFIX/drive_c/saves/robna01.dat"
cp "$src/examples/robna01.dat" "$save"
cp "$save" "$work/original.dat"

# --help answers on the console and names only platform plugins it ships.
usage="$(cd "$work" && wine "$exe" --help | tr -d '\r')" || fail "--help failed"
grep -q '^Usage: robna_e' <<<"$usage" || fail "--help printed: $usage"
plugins="$(sed -n 's/.*platform plugin P (e\.g\. \(.*\))$/\1/p' <<<"$usage" | tr -d ' ' | tr ',' ' ')"
[ -n "$plugins" ] || fail "--help names no platform plugin: $usage"
for p in $plugins; do
    [ -f "$app_dir/platforms/q$p.dll" ] || fail "--help names the platform plugin $p, which the zip does not hold"
done

(cd "$work" && exec wine "$exe") &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor window did not appear"
wait_placed "$win" >/dev/null || fail "the editor window did not settle"

# A second start is refused while the first runs.
(cd "$work" && exec wine "$exe") &
second=$!
box="$(wait_window 'robna_e')" || fail "the second start showed no message"
keys "$box" Return
for _ in $(seq "$(e2e_tries)"); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "the refused start did not end"

# Open the sample through the native dialog by typing its path.
click "$win" Unit1.Button1
dlg="$(wait_window '(開く|ファイルを開く)')" || fail "the open dialog did not appear"
wait_placed "$dlg" >/dev/null || fail "the open dialog did not settle"
typetext "$dlg" 'C:\saves\robna01.dat'
keys "$dlg" Return
wait_gone '(開く|ファイルを開く)' || fail "the open dialog did not close"
sleep 0.5  # the editor takes the focus back in its own time (see open_in_dialog)

# 所持金 and 給与 of the first player, by typing.
click "$win" Unit1.Edit1
keys "$win" ctrl+a
typetext "$win" "654321"
click "$win" Unit1.Edit6
keys "$win" ctrl+a
typetext "$win" "1234"
keys "$win" Tab
import -window "$win" "$out/wine-editor.png" 2>/dev/null || true

# Write: the backup, the save, then its message.
click "$win" Unit1.Button3
msg="$(wait_window 'robna_e')" || fail "no message after the write"
keys "$msg" Return
wait_gone 'robna_e' || fail "the message did not close"

expected="$work/expected.dat"
cp "$work/original.dat" "$expected"
put_le "$expected" $((128 + 12)) 654321 4
put_le "$expected" $((128 + 44)) 1234 2
cmp "$expected" "$save" || fail "the save does not hold the expected bytes"
cmp "$work/original.dat" "$WINEPREFIX/drive_c/saves/robna01.BAK" || fail "the backup is not the original save"
ls "$WINEPREFIX/drive_c/saves" | grep -qvxE 'robna01\.(dat|BAK)' && fail "the write left something beside the save"

# About, then the help.
click "$win" Unit1.Button5
about="$(wait_window 'About...')" || fail "the About window did not appear"
sleep 2.5  # the credits scroll on for good: nothing to wait for but their time
import -window "$about" "$out/wine-about.png" 2>/dev/null || true
keys "$about" Return
wait_gone 'About...' || fail "the About window did not close"
click "$win" Unit1.Button4
help="$(wait_window '.*ヘルプ.*')" || fail "the help did not open"
keys "$help" alt+F4
wait_gone '.*ヘルプ.*' || fail "the help did not close"

# Move the window, close it, start again: it comes back where it was.
xdotool windowmove --sync "$win" 217 143 2>/dev/null || xdotool windowmove "$win" 217 143
wait_placed "$win" >/dev/null || fail "the moved window did not settle"
read -r moved_x moved_y < <(win_geometry "$win")
keys "$win" alt+F4
wait_app_end || fail "the program did not end when its window closed"
key='HKCU\SOFTWARE\QEL\ROBNA_E\UNIT1'
for k in "$key" 'HKCU\SOFTWARE\QEL\ROBNA_E\Aboutman'; do
    for v in Top Left Width Height; do
        [ -n "$(reg_value "$k" "$v")" ] || fail "no $v under $k in Wine's registry"
    done
done
(cd "$work" && exec wine "$exe") &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor did not start again"
wait_placed "$win" >/dev/null || fail "the editor did not settle again"
read -r again_x again_y < <(win_geometry "$win")
[ "$again_x $again_y" = "$moved_x $moved_y" ] ||
    fail "the window came back at $again_x,$again_y, not at $moved_x,$moved_y"
keys "$win" alt+F4
wait_app_end || fail "the program did not end the second time"

# Nothing written beside the program.
(cd "$app_dir" && find . -type f | sort) | diff "$work/zip-files.txt" - >/dev/null ||
    fail "the program wrote into its own folder"
# The help and the readme say where Qt's dialog keeps its last folder.
wine reg query 'HKCU\Software\QtProject\OrganizationDefaults\FileDialog' /v lastVisited >/dev/null 2>&1 ||
    fail "the open dialog kept nothing under HKCU\Software\QtProject, which the help names"
wineserver -k
echo "wine_release: zip ok (screenshots: $out/wine-editor.png, $out/wine-about.png)"

# ---- The installer.
if [ -z "$setup" ]; then
    echo "wine_release: no installer in $out; installer not checked" >&2
    exit 0
fi
new_prefix setup
installed="$(user_dir)/AppData/Local/Programs/robna_e"
menu="$(user_dir)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
shortcut="$menu/ろびなＰＡＬＳ セーブデータエディタ.lnk"
ukey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\robna_e'
version="$(basename "$zip" | sed 's/^robna_e-//; s/-win64.zip$//')"
setup_title="ろびなＰＡＬＳ セーブデータエディタ ${version//./\\.} セットアップ ?"  # later pages add a space
holder="$out/tests/win32/win32_holder.exe"
[ -f "$holder" ] || fail "no $holder (the Windows build makes it)"
reg_sz() {  # key [value]: the text Wine's registry holds (the default without a value)
    local v
    if [ $# -ge 2 ]; then v=(/v "$2"); else v=(/ve); fi
    wine reg query "$1" "${v[@]}" 2>/dev/null | tr -d '\r' | LC_ALL=C sed -n 's/.*    REG_SZ    //p; s/.*    REG_SZ$//p'
}
has_key() { wine reg query "$1" >/dev/null 2>&1; }
installed_version() { reg_sz "$ukey" DisplayVersion; }
folder_state() { (cd "$installed" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
# Runs a kept copy of the uninstaller in place (as the installed-programs
# list does, but waiting for it, so its exit code counts).
uninstall_with_copy() {
    cp "$installed/uninstall.exe" "$work/uninstall.exe" 2>/dev/null || true
    wine "$work/uninstall.exe" /S "_?=$(winepath -w "$installed")"
}
# Waits for the n-th window of a title (an installer and its message box
# share one) and prints the topmost.
nth_window() {
    local ids=""
    for _ in $(seq "$(e2e_tries)"); do
        ids="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)"
        [ "$(grep -c . <<<"$ids")" -ge "$2" ] && { tail -n 1 <<<"$ids"; return 0; }
        sleep 0.1
    done
    return 1
}
unmapped() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
wait_pid_end() {
    for _ in $(seq "$(e2e_tries)"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}

# The game's folder as install folder: a save of the user's there, and a
# file of the user's under a name the program uses. The installer does not
# overwrite it: it fails, and installs nothing.
mkdir -p "$installed" "$WINEPREFIX/drive_c/saves"
cp "$src/examples/robna01.dat" "$installed/robna01.dat"
put_le "$installed/robna01.dat" 140 777 4
cp "$installed/robna01.dat" "$work/users-save.dat"
echo "the user's own" >"$installed/qt.conf"
rc=0; wine "$setup" /S || rc=$?
[ "$rc" -ne 0 ] || fail "the install over a file it did not install reported success"
[ "$(cat "$installed/qt.conf")" = "the user's own" ] || fail "the installer overwrote a file of the user's"
[ "$(cd "$installed" && find . -type f | sort | tr '\n' ' ')" = "./qt.conf ./robna01.dat " ] ||
    fail "the failed install left files: $(cd "$installed" && find . | tr '\n' ' ')"
has_key "$ukey" && fail "the failed install made an installed-programs entry"
rm "$installed/qt.conf"
# .dat files already belong to another program; the editor only joins
# Explorer's "open with" list.
wine reg add 'HKCU\Software\Classes\.dat' /ve /d datfile /f >/dev/null
wine reg add 'HKCU\Software\Classes\.dat\OpenWithProgids' /v other.dat /d "" /f >/dev/null

# An older version with a file the new one no longer has, made from the
# same script and list as the new one.
command -v makensis >/dev/null && [ -d "$out/package/nsis" ] || fail "makensis or the installer's list is missing"
old_lists="$work/old-lists"
cp -r "$out/package/nsis" "$old_lists"
echo "an old version's file" >"$work/old-only.txt"
printf 'SetOutPath "$INSTDIR\\${STAGEDIR}"\nFile "%s"\n' "$work/old-only.txt" >>"$old_lists/install.nsh"
old_setup="$work/old-setup.exe"
# Packed quickly: only its behaviour counts here.
makensis -V1 -X"SetCompressor /FINAL zlib" -INPUTCHARSET UTF8 -DVERSION=0.9.0 -DLISTS="$old_lists" -DHELPER="$out/robna_e_setup.exe" \
    -DICON="$src/about/res/robna_e.ico" -DOUTFILE="$old_setup" -DSIZE_KB=1 \
    "$src/packaging/windows/installer.nsi" >/dev/null || fail "the older installer could not be made"
wine "$old_setup" /S || fail "the older version did not install"
[ -f "$installed/old-only.txt" ] || fail "the older version installed nothing"
cmp "$installed/robna01.dat" "$work/users-save.dat" || fail "the install changed the user's save"
folder_state >"$work/old-state.txt"
old_whole() {  # what: the older version is still installed, whole
    folder_state | diff "$work/old-state.txt" - >/dev/null || fail "$1 changed the installed files"
    [ "$(installed_version)" = 0.9.0 ] || fail "$1: the installed-programs entry says $(installed_version)"
}

# A file the upgrade must take away, held open by another program: the
# upgrade fails and puts back what it had replaced.
coproc HOLD { exec wine "$holder" read "$(winepath -w "$installed/old-only.txt")"; }
read -r -t 60 ready <&"${HOLD[0]}" && [ "${ready%$'\r'}" = ready ] || fail "the holder did not start"
rc=0; wine "$setup" /S || rc=$?
eval "exec ${HOLD[1]}>&-"
wait "$HOLD_PID" 2>/dev/null || true
[ "$rc" -ne 0 ] || fail "the upgrade that could not replace a file reported success"
old_whole "the failed upgrade"
[ -e "$installed/~robna_e.new" ] && fail "the failed upgrade left its unpacked files"

# With the editor running: silent upgrade and uninstall refuse and change nothing.
(cd "$work" && exec wine "$installed/robna_e.exe") &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the installed program did not start"
rc=0; wine "$setup" /S || rc=$?
[ "$rc" -ne 0 ] || fail "the silent upgrade with the editor running reported success"
old_whole "the silent upgrade with the editor running"
rc=0; uninstall_with_copy || rc=$?
[ "$rc" -ne 0 ] || fail "the silent uninstall with the editor running reported success"
old_whole "the silent uninstall with the editor running"
# The uninstaller asks to close the editor; cancelled, it changes nothing.
(exec wine "$work/uninstall.exe" "_?=$(winepath -w "$installed")") &
un_pid=$!
un_title="ろびなＰＡＬＳ セーブデータエディタ 0\.9\.0 アンインストール ?"  # the system text ends with a space
unwin="$(wait_window "$un_title")" || fail "the uninstaller did not show"
wait_placed "$unwin" >/dev/null || fail "the uninstaller did not settle"
keys "$unwin" Return
box="$(nth_window "$un_title" 2)" || fail "the uninstaller did not ask to close the editor"
import -window root "$out/wine-uninstall-running.png" 2>/dev/null || true
keys "$box" Escape
wait_until unmapped "$box" || fail "the uninstaller's question did not close"
unwin="$(wait_window "$un_title")" && keys "$unwin" Return
wait_pid_end "$un_pid" || fail "the cancelled uninstaller did not end"
old_whole "the cancelled uninstall"
# The installer asks too; once the editor is closed, "retry" installs, and
# the finish page's "起動する" starts the new version.
(exec wine "$setup") &
setup_pid=$!
swin="$(wait_window "$setup_title")" || fail "the installer did not show"
wait_placed "$swin" >/dev/null || fail "the installer did not settle"
import -window "$swin" "$out/wine-setup-welcome.png" 2>/dev/null || true
keys "$swin" Return    # the welcome page
sleep 1                # the next page, in the same window, gives no sign
keys "$swin" Return    # the folder
box="$(nth_window "$setup_title" 2)" || fail "the installer did not ask to close the editor"
old_whole "the installer's question"
keys "$win" alt+F4
wait_app_end || fail "the old editor did not end"
keys "$box" Return     # retry
for _ in $(seq "$(e2e_tries)"); do [ -e "$installed/old-only.txt" ] || break; sleep 0.1; done
[ -e "$installed/old-only.txt" ] && fail "the older version's file stayed"
sleep 2  # the finish page comes in the same window, which gives no sign
swin="$(wait_window "$setup_title")" || fail "the installer's finish page did not show"
import -window "$swin" "$out/wine-setup-finish.png" 2>/dev/null || true
keys "$swin" Return    # 完了, with 起動する ticked
wait_pid_end "$setup_pid" || fail "the installer did not end"
wait "$setup_pid" || fail "the interactive upgrade failed"
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the finish page did not start the editor"
keys "$win" alt+F4
for _ in $(seq "$(e2e_tries)"); do xdotool search --onlyvisible --name '^ろびなＰＡＬＳ' >/dev/null 2>&1 || break; sleep 0.1; done
[ "$(installed_version)" = "$version" ] || fail "the installed-programs entry names $(installed_version)"
cmp "$installed/robna01.dat" "$work/users-save.dat" || fail "the upgrade changed the user's save"

wine "$setup" /S || fail "the install over the same version failed"
(cd "$installed" && find . -type f | sort) >"$work/installed.txt"
(cd "$out/package/setup"/robna_e-*-win64 && find . -type f; echo ./uninstall.exe; echo ./robna01.dat) | sort |
    diff - "$work/installed.txt" || fail "the installed folder does not hold exactly the program's files"
[ -f "$installed/見本/robna01.dat" ] || fail "the sample is not in 見本"
grep -q '「アプリ」' "$installed/はじめにお読みください.txt" ||
    fail "the installed readme does not say to uninstall through the installed-programs list"
[ -f "$shortcut" ] || fail "no Start-menu entry"
# The shortcut starts the program in its own folder.
lnk_dir="$(python3 - "$shortcut" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", b, 20)[0]
at = 76
if flags & 1: at += 2 + struct.unpack_from("<H", b, at)[0]
if flags & 2: at += struct.unpack_from("<I", b, at)[0]
unicode = flags & 0x80
for bit in (0x4, 0x8, 0x10):
    if flags & bit:
        n = struct.unpack_from("<H", b, at)[0]; at += 2
        size = n * (2 if unicode else 1)
        text = b[at:at + size].decode("utf-16-le" if unicode else "latin-1", "replace"); at += size
        if bit == 0x10: print(text.rstrip("\0"))
PY
)"
[ "$lnk_dir" = "$(winepath -w "$installed")" ] || fail "the shortcut starts in '$lnk_dir'"
# One publisher: the program's and the installer's version blocks, and the entry.
publishers="$(python3 - "$installed/robna_e.exe" "$setup" <<'PY'
import re, sys
names = set()
for f in sys.argv[1:]:
    b = open(f, "rb").read()
    for m in re.finditer(re.escape("CompanyName\0".encode("utf-16-le")), b):
        i = m.end() + (-m.end() % 4)
        j = i
        while b[j:j + 2] != b"\0\0": j += 2
        names.add(b[i:j].decode("utf-16-le"))
print("|".join(sorted(names)))
PY
)"
[ "$publishers" = "$(reg_sz "$ukey" Publisher)" ] ||
    fail "the publisher differs: '$publishers' in the version blocks, '$(reg_sz "$ukey" Publisher)' in the entry"
# Explorer's "open with": registered, .dat's own program untouched, and the
# registered command opens a save as a file on the command line does.
akey='HKCU\Software\Classes\Applications\robna_e.exe'
command="$(reg_sz "$akey\\shell\\open\\command")"
[ "$command" = "\"$(winepath -w "$installed")\\robna_e.exe\" \"%1\"" ] || fail "the open-with command is '$command'"
wine reg query "$akey\\SupportedTypes" /v .dat >/dev/null 2>&1 || fail "no .dat among the supported types"
wine reg query 'HKCU\Software\Classes\.dat\OpenWithProgids' /v robna_e.savedata >/dev/null 2>&1 ||
    fail "no OpenWithProgids entry for .dat"
[ "$(reg_sz 'HKCU\Software\Classes\.dat')" = datfile ] || fail "the installer took .dat over"
cp "$src/examples/robna01.dat" "$WINEPREFIX/drive_c/saves/robna01.dat"
(cd "$work" && exec wine "$installed/robna_e.exe" 'C:\saves\robna01.dat') &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the installed program did not start with a save"
wait_placed "$win" >/dev/null || fail "the installed program did not settle"
keys "$win" ctrl+s
msg="$(wait_window 'robna_e')" || fail "the save given on the command line was not open"
keys "$msg" Return
keys "$win" alt+F4
wait_app_end || fail "the installed program did not end"
[ -f "$WINEPREFIX/drive_c/saves/robna01.BAK" ] || fail "no backup beside the save opened from the command line"
[ -n "$(reg_value "$key" Top)" ] || fail "the installed program stored no placement"

# The user changed the sample where it lies: the next install keeps it, and
# so does the uninstaller, as it keeps every file it did not install as it is.
put_le "$installed/見本/robna01.dat" 140 4321 4
cp "$installed/見本/robna01.dat" "$work/users-sample.dat"
wine "$setup" /S || fail "the install over a changed sample failed"
cmp "$installed/見本/robna01.dat" "$work/users-sample.dat" || fail "the install replaced the user's changed sample"
uninstall_with_copy || fail "the uninstall failed"
[ "$(cd "$installed" && find . -type f | sort | tr '\n' ' ')" = "./robna01.dat ./見本/robna01.dat " ] ||
    fail "the uninstaller did not remove exactly what it installed: $(cd "$installed" && find . -type f | tr '\n' ' ')"
cmp "$installed/robna01.dat" "$work/users-save.dat" || fail "the uninstaller changed the user's save"
cmp "$installed/見本/robna01.dat" "$work/users-sample.dat" || fail "the uninstaller changed the user's sample"
[ -e "$shortcut" ] && fail "the uninstaller left the Start-menu entry"
has_key "$ukey" && fail "the uninstaller left the installed-programs entry"
has_key "$akey" && fail "the uninstaller left the open-with entry"
has_key 'HKCU\Software\Classes\robna_e.savedata' && fail "the uninstaller left the file type"
wine reg query 'HKCU\Software\Classes\.dat\OpenWithProgids' /v robna_e.savedata >/dev/null 2>&1 &&
    fail "the uninstaller left the OpenWithProgids entry"
wine reg query 'HKCU\Software\Classes\.dat\OpenWithProgids' /v other.dat >/dev/null 2>&1 ||
    fail "the uninstaller removed another program's OpenWithProgids entry"
[ "$(reg_sz 'HKCU\Software\Classes\.dat')" = datfile ] || fail "the uninstaller changed .dat's own program"
[ -n "$(reg_value "$key" Top)" ] || fail "the uninstaller removed the placement values"
wine "$work/uninstall.exe" /S "_?=$(winepath -w "$installed")" || fail "the uninstall failed a second time"
rm -rf "$installed"
# After the folder was deleted by hand.
wine "$setup" /S || fail "the install into an empty place failed"
cp "$installed/uninstall.exe" "$work/uninstall.exe"
rm -rf "$installed"
wine "$work/uninstall.exe" /S "_?=$(winepath -w "$installed")" || fail "the uninstall failed after the folder was deleted"
[ -e "$shortcut" ] && fail "the Start-menu entry stayed after the folder was deleted"
has_key "$ukey" && fail "the entry stayed after the folder was deleted"

# An installation by the first installer, which kept no record of its
# files: its files at their names, its entry's values as it wrote them, and
# at the top its sample robna01.dat, which by now is the user's save (with a
# backup beside it). An upgrade replaces that version whole and never
# touches robna01.dat.
previous_files=(robna_e.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libgcc_s_seh-1.dll libstdc++-6.dll
    libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_ja.qm
    qt.conf robna_e.html はじめにお読みください.txt licenses/GPL-3.txt licenses/LGPL-3.txt
    licenses/MinGW-runtime.txt licenses/Qt-copyright.txt licenses/Qt.txt licenses/robna_e.txt uninstall.exe)
zip_stage="$out/package/$(basename "$zip" .zip)"
make_previous() {
    local f w
    mkdir -p "$installed"
    for f in "${previous_files[@]}"; do
        mkdir -p "$installed/$(dirname "$f")"
        # The licences as the new version has them, the rest changed since.
        case "$f" in
        licenses/*) cp "$zip_stage/$f" "$installed/$f" ;;
        *) echo "the previous version's $f" >"$installed/$f" ;;
        esac
    done
    cp "$work/users-save.dat" "$installed/robna01.dat"
    cp "$src/examples/robna01.dat" "$installed/robna01.BAK"
    cp "$installed/uninstall.exe" "$work/previous-uninstall.exe"
    w="$(winepath -w "$installed" | sed 's/\\/\\\\/g')"
    # As regedit exports: UTF-16LE with a byte-order mark, CRLF.
    { printf '\xff\xfe'; sed 's/$/\r/' <<EOF | iconv -f UTF-8 -t UTF-16LE
Windows Registry Editor Version 5.00

[${ukey/HKCU/HKEY_CURRENT_USER}]
"DisplayName"="ろびなＰＡＬＳ セーブデータエディタ"
"DisplayVersion"="0.9.0"
"Publisher"="The robna_e developers"
"DisplayIcon"="$w\\\\robna_e.exe"
"InstallLocation"="$w"
"UninstallString"="\"$w\\\\uninstall.exe\""
"QuietUninstallString"="\"$w\\\\uninstall.exe\" /S"
"NoModify"=dword:00000001
"NoRepair"=dword:00000001
"EstimatedSize"=dword:00006400
EOF
    } >"$work/previous.reg"
    wine reg import "$(winepath -w "$work/previous.reg")" 2>/dev/null || fail "the previous version's entry could not be made"
    [ "$(reg_sz "$ukey" InstallLocation)" = "$(winepath -w "$installed")" ] || fail "the previous version's entry is not as made"
}
upgraded() {  # how: the previous version is replaced, the user's files kept
    (cd "$installed" && find . -type f | sort) >"$work/installed.txt"
    (cd "$out/package/setup"/robna_e-*-win64 && find . -type f; printf '%s\n' ./uninstall.exe ./robna01.dat ./robna01.BAK) | sort |
        diff - "$work/installed.txt" || fail "$1 left the folder without exactly the program's and the user's files"
    cmp "$installed/robna01.dat" "$work/users-save.dat" || fail "$1 changed the user's robna01.dat"
    cmp -s "$installed/uninstall.exe" "$work/previous-uninstall.exe" && fail "$1 kept the previous uninstaller"
    cmp "$installed/robna_e.exe" "$zip_stage/robna_e.exe" || fail "$1 did not install the new program"
    [ "$(installed_version)" = "$version" ] || fail "after $1 the entry names $(installed_version)"
    wine reg query "$ukey" /v InstalledFiles >/dev/null 2>&1 || fail "$1 recorded no files"
    [ -f "$shortcut" ] || fail "$1 made no Start-menu entry"
}
make_previous
folder_state >"$work/previous-state.txt"
# A file that cannot be replaced: all stays as it was, the entry too.
coproc HOLD { exec wine "$holder" read "$(winepath -w "$installed/translations/qtbase_ja.qm")"; }
read -r -t 60 ready <&"${HOLD[0]}" && [ "${ready%$'\r'}" = ready ] || fail "the holder did not start"
rc=0; wine "$setup" /S || rc=$?
eval "exec ${HOLD[1]}>&-"
wait "$HOLD_PID" 2>/dev/null || true
[ "$rc" -ne 0 ] || fail "the failed upgrade over the previous version reported success"
folder_state | diff "$work/previous-state.txt" - >/dev/null || fail "the failed upgrade changed the previous version's files"
[ "$(installed_version)" = 0.9.0 ] || fail "after the failed upgrade the entry names $(installed_version)"
wine reg query "$ukey" /v InstalledFiles >/dev/null 2>&1 && fail "the failed upgrade wrote a record"
wine "$setup" /S || fail "the silent upgrade over the previous version failed"
upgraded "the silent upgrade over the previous version"
uninstall_with_copy || fail "the uninstall after the upgrade over the previous version failed"
[ "$(cd "$installed" && find . -type f | sort | tr '\n' ' ')" = "./robna01.BAK ./robna01.dat " ] ||
    fail "the uninstall after the upgrade over the previous version left: $(cd "$installed" && find . -type f | tr '\n' ' ')"
cmp "$installed/robna01.dat" "$work/users-save.dat" || fail "the uninstall changed the user's robna01.dat"
has_key "$ukey" && fail "the uninstall after the upgrade over the previous version left its entry"
make_previous
(exec wine "$setup") &
setup_pid=$!
swin="$(wait_window "$setup_title")" || fail "the installer over the previous version did not show"
wait_placed "$swin" >/dev/null || fail "the installer over the previous version did not settle"
keys "$swin" Return    # the welcome page
sleep 1                # the next page, in the same window, gives no sign
keys "$swin" Return    # the folder
for _ in $(seq "$(e2e_tries)"); do [ -e "$installed/見本/robna01.dat" ] && break; sleep 0.1; done
sleep 2  # the finish page comes in the same window, which gives no sign
swin="$(wait_window "$setup_title")" || fail "the finish page over the previous version did not show"
keys "$swin" Return    # 完了, with 起動する ticked
wait_pid_end "$setup_pid" || fail "the installer over the previous version did not end"
wait "$setup_pid" || fail "the interactive upgrade over the previous version failed"
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the finish page did not start the upgraded editor"
keys "$win" alt+F4
for _ in $(seq "$(e2e_tries)"); do xdotool search --onlyvisible --name '^ろびなＰＡＬＳ' >/dev/null 2>&1 || break; sleep 0.1; done
upgraded "the interactive upgrade over the previous version"
echo "wine_release: installer ok (screenshots: $out/wine-setup-welcome.png, $out/wine-setup-finish.png)"
