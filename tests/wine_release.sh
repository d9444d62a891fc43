#!/usr/bin/env bash
# The Windows release under Wine, as a person would use it: the portable zip
# unpacked into a fresh Wine prefix (a folder with Japanese characters and
# spaces, no other DLL path), started under Xvfb with openbox and driven
# with real input; then the installer in another fresh prefix, installed
# silently, started, and uninstalled.
# Usage: wine_release.sh <Windows build folder with the zip and installer>
# Screenshots stay in the build folder: wine-editor.png, wine-about.png.
set -euo pipefail
out="$(cd "${1:?usage: wine_release.sh <build-win>}" && pwd)"
src="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v wine >/dev/null; then
    echo "SKIP: wine is not installed; the Windows release is not checked"
    exit 0
fi
zip="$(ls "$out"/robna_e-*-win64.zip 2>/dev/null | head -n 1)"
[ -f "$zip" ] || { echo "FAIL: no zip in $out (scripts/windows/package.sh makes it)" >&2; exit 1; }
setup="$(ls "$out"/robna_e-*-win64-setup.exe 2>/dev/null | head -n 1 || true)"

source "$(dirname "$0")/support/e2e.sh"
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
sleep 1

# A second start is refused while the first runs.
(cd "$work" && exec wine "$exe") &
second=$!
box="$(wait_window 'robna_e')" || fail "the second start showed no message"
keys "$box" Return
for _ in $(seq "$(e2e_tries)"); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "the refused start did not end"

# Open the sample through the native dialog by typing its path.
click "$win" 332 28
dlg="$(wait_window '(開く|ファイルを開く)')" || fail "the open dialog did not appear"
sleep 0.5
typetext "$dlg" 'C:\saves\robna01.dat'
keys "$dlg" Return
wait_gone '(開く|ファイルを開く)' || fail "the open dialog did not close"
sleep 0.5

# 所持金 and 給与 of the first player, by typing.
click "$win" 180 83
keys "$win" ctrl+a
typetext "$win" "654321"
click "$win" 180 308
keys "$win" ctrl+a
typetext "$win" "1234"
keys "$win" Tab
import -window "$win" "$out/wine-editor.png" 2>/dev/null || true

# Write: the backup, the save, then its message.
click "$win" 332 108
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
click "$win" 332 188
about="$(wait_window 'About...')" || fail "the About window did not appear"
sleep 2.5
import -window "$about" "$out/wine-about.png" 2>/dev/null || true
keys "$about" Return
wait_gone 'About...' || fail "the About window did not close"
click "$win" 332 148
help="$(wait_window '.*ヘルプ.*')" || fail "the help did not open"
keys "$help" alt+F4
sleep 0.5

# Move the window, close it, start again: it comes back where it was.
xdotool windowmove --sync "$win" 217 143 2>/dev/null || xdotool windowmove "$win" 217 143
sleep 1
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
sleep 1
read -r again_x again_y < <(win_geometry "$win")
[ "$again_x $again_y" = "$moved_x $moved_y" ] ||
    fail "the window came back at $again_x,$again_y, not at $moved_x,$moved_y"
keys "$win" alt+F4
wait_app_end || fail "the program did not end the second time"

# Nothing written beside the program.
(cd "$app_dir" && find . -type f | sort) | diff "$work/zip-files.txt" - >/dev/null ||
    fail "the program wrote into its own folder"
wineserver -k
echo "wine_release: zip ok (screenshots: $out/wine-editor.png, $out/wine-about.png)"

# ---- The installer.
if [ -z "$setup" ]; then
    echo "wine_release: no installer in $out; installer not checked"
    exit 0
fi
new_prefix setup
installed="$(user_dir)/AppData/Local/Programs/robna_e"
menu="$(user_dir)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
shortcut="$menu/ろびなＰＡＬＳ セーブデータエディタ.lnk"
ukey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\robna_e'
install() {
    wine "$setup" /S || fail "the silent install failed"
    [ -f "$installed/robna_e.exe" ] || fail "nothing installed under $installed"
}
# Runs a kept copy of the uninstaller in place (as the installed-programs
# list does, but waiting for it); it must succeed whatever is left.
uninstall_with_copy() {
    wine "$work/uninstall.exe" /S "_?=$(winepath -w "$installed")" || fail "the uninstall failed ($1)"
}
# An older version with a file the new one no longer has, made from the
# same script and lists as the new one.
old_setup=""
if command -v makensis >/dev/null && [ -d "$out/package/nsis" ]; then
    old_lists="$work/old-lists"
    cp -r "$out/package/nsis" "$old_lists"
    echo "an old version's file" >"$work/old-only.txt"
    printf 'SetOutPath "$INSTDIR"\nFile "%s"\n' "$work/old-only.txt" >>"$old_lists/install.nsh"
    printf 'Delete "$INSTDIR\\old-only.txt"\n' >>"$old_lists/uninstall.nsh"
    old_setup="$work/old-setup.exe"
    makensis -V1 -INPUTCHARSET UTF8 -DVERSION=0.9.0 -DLISTS="$old_lists" \
        -DICON="$src/about/res/robna_e.ico" -DOUTFILE="$old_setup" -DSIZE_KB=1 \
        "$src/packaging/windows/installer.nsi" >/dev/null || fail "the older installer could not be made"
    wine "$old_setup" /S || fail "the older version did not install"
    [ -f "$installed/old-only.txt" ] || fail "the older version installed nothing"
fi
install        # over the older version: replaces it
[ -e "$installed/old-only.txt" ] && fail "the older version's file stayed"
[ "$(wine reg query "$ukey" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" {print $3}')" = \
  "$(basename "$zip" | sed 's/^robna_e-//; s/-win64.zip$//')" ] || fail "the installed-programs entry names the old version"
install        # over the same version
(cd "$installed" && find . -type f | sort) >"$work/installed.txt"
sed 's|^|./|; s|^\./\./|./|' "$work/zip-files.txt" | cat - <(echo ./uninstall.exe) | sort | diff - "$work/installed.txt" ||
    fail "the installed folder does not hold exactly the program's files"
[ -f "$shortcut" ] || fail "no Start-menu entry"
for v in DisplayName DisplayVersion Publisher; do
    wine reg query "$ukey" /v "$v" >/dev/null 2>&1 || fail "no $v in the installed-programs entry"
done
(cd "$work" && exec wine "$installed/robna_e.exe") &
app_pid=$!
win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the installed program did not start"
sleep 1
keys "$win" alt+F4
wait_app_end || fail "the installed program did not end"
[ -n "$(reg_value "$key" Top)" ] || fail "the installed program stored no placement"
# A save of the user's in the folder stays, and so does the folder then.
cp "$src/examples/robna01.dat" "$installed/mine.dat"
cp "$installed/uninstall.exe" "$work/uninstall.exe"
uninstall_with_copy first
[ "$(cd "$installed" && find . -type f)" = ./mine.dat ] ||
    fail "the uninstaller did not remove exactly what it installed: $(cd "$installed" && find . -type f)"
[ -e "$shortcut" ] && fail "the uninstaller left the Start-menu entry"
wine reg query "$ukey" >/dev/null 2>&1 && fail "the uninstaller left the installed-programs entry"
[ -n "$(reg_value "$key" Top)" ] || fail "the uninstaller removed the placement values"
uninstall_with_copy "a second time"
rm -f "$installed/mine.dat"
# After the folder was deleted by hand.
install
rm -rf "$installed"
uninstall_with_copy "after the folder was deleted"
[ -e "$shortcut" ] && fail "the Start-menu entry stayed after the folder was deleted"
wine reg query "$ukey" >/dev/null 2>&1 && fail "the entry stayed after the folder was deleted"
echo "wine_release: installer ok"
