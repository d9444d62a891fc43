#!/usr/bin/env bash
# The Windows program under Wine with Windows' own colour settings, measured
# on screenshots as the readability test measures the Linux program: with
# dark apps chosen (AppsUseLightTheme 0) the window is dark and its text,
# the figures shown for reference only and the note read at 4.5:1; under the
# colours of the black high-contrast theme its text reads at 4.5:1 and each
# edit's frame and scroll bar's track stands out 3:1 from the window. Every
# figure is printed.
# Usage: wine_look.sh <Windows build folder with the zip>
# Screenshots stay in the build folder: wine-look-light.png, wine-look-dark.png,
# wine-look-contrast.png.
set -euo pipefail
out="$(cd "${1:?usage: wine_look.sh <build-win>}" && pwd)"
src="$(cd "$(dirname "$0")/.." && pwd)"
px="/usr/bin/python3 $src/tests/support/pixels.py"
source "$(dirname "$0")/support/e2e.sh"
command -v wine >/dev/null || skip "wine is not installed; the Windows colours are not checked"
zip="$(ls "$out"/robna_e-*-win64.zip 2>/dev/null | head -n 1)"
[ -f "$zip" ] || fail "no zip in $out (scripts/windows/package.sh makes it)"

e2e_begin
more_cleanup() { [ -d "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null; return 0; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY WINEPATH ROBNA_E_REGISTRY LC_ALL
export WINEDEBUG=-all LANG=ja_JP.UTF-8
export E2E_WAIT="${E2E_WAIT:-90}"
start_xvfb 1280x1024x24 || fail "Xvfb did not start"
start_openbox || fail "openbox did not start"

export WINEPREFIX="$work/prefix"
mkdir -p "$WINEPREFIX"
wineserver -p
"$src/scripts/windows/wine-prefix.sh" "$WINEPREFIX"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/app"
exe="$(ls -d "$work"/app/robna_e-*-win64)/robna_e.exe"
mkdir -p "$WINEPREFIX/drive_c/saves"
cp "$src/examples/robna01.dat" "$WINEPREFIX/drive_c/saves/robna01.dat"

failed=0

# shot NAME: starts the editor on the sample, the focus in the first figure
# and the pointer away, takes its screenshot and ends it.
shot() {
    (cd "$work" && exec wine "$exe" 'C:\saves\robna01.dat') &
    app_pid=$!
    local win
    win="$(wait_window 'ろびなＰＡＬＳ')" || fail "$1: the editor window did not appear"
    wait_placed "$win" >/dev/null || fail "$1: the editor window did not settle"
    click "$win" Unit1.Edit1
    xdotool mousemove 1200 1000
    still_shot "$win" "$out/wine-look-$1.png" || fail "$1: no screenshot of the editor"
    wineserver -k 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    wineserver -p
}

# The text of the labels beside the figures, a figure, the figures shown for
# reference only (window coordinates of the form).
text_checks() {
    local name="$1" image="$out/wine-look-$1.png" y
    check "$name" "label text" 4.5 core "$image" 32 80 105 17
    check "$name" "figure in its edit" 4.5 core "$image" 147 75 67 17
    for y in 171 259 396; do
        check "$name" "reference figure at y $y" 4.5 core "$image" 147 "$y" 67 17
    done
}

shot light
text_checks light

personalize='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
wine reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null 2>&1
shot dark
image="$out/wine-look-dark.png"
# Between the buttons and the note: only the window, light before, dark now.
check dark "the window against the light one" 7 changed "$out/wine-look-light.png" "$image" 264 244 130 8
text_checks dark
check dark "note caution" 4.5 core "$image" 272 272 60 17
for y in 296 312 328; do check dark "note name at y $y" 4.5 core "$image" 280 "$y" 100 15; done
check dark "scroll bar thumb against its trough" 3 core "$image" 158 100 45 1
wine reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 1 /f >/dev/null 2>&1

# Windows' "High Contrast Black": its system colours, and the flag a real
# Windows reads with them (Wine reads only the colours).
colours='HKCU\Control Panel\Colors'
while read -r name rgb; do
    wine reg add "$colours" /v "$name" /t REG_SZ /d "$rgb" /f >/dev/null 2>&1
done <<'COLOURS'
Window 0 0 0
WindowText 255 255 255
ButtonFace 0 0 0
ButtonText 255 255 255
ButtonHilight 255 255 255
ButtonLight 255 255 255
ButtonShadow 255 255 255
ButtonDkShadow 255 255 255
GrayText 63 242 63
Hilight 26 235 255
HilightText 0 0 0
HotTrackingColor 255 255 0
InfoWindow 0 0 0
InfoText 255 255 255
Menu 0 0 0
MenuText 255 255 255
COLOURS
wine reg add 'HKCU\Control Panel\Accessibility\HighContrast' /v Flags /t REG_SZ /d 127 /f \
    >/dev/null 2>&1
shot contrast
image="$out/wine-look-contrast.png"
text_checks contrast
# An edit's frame and a scroll bar's track, each against the window just
# outside it: Edit1 at 144,72 (73 x 23), the first bar at 144,96 (73 x 9).
check contrast "edit frame, left side" 3 pair "$image" 144 83 143 83
check contrast "edit frame, top" 3 pair "$image" 170 72 170 71
check contrast "edit frame, right side" 3 pair "$image" 216 83 217 83
check contrast "scroll-bar track, top" 3 pair "$image" 190 96 190 95
check contrast "scroll-bar track, bottom" 3 pair "$image" 190 104 190 105
[ "$failed" -eq 0 ] || fail "some text or frame does not stand out enough"
echo "PASS"
