#!/usr/bin/env bash
# Makes a Wine prefix that shows Japanese as a Japanese Windows does:
# wine-prefix.sh DIR. Called by wine-run.sh on first use; the end-to-end
# scripts call it for their fresh prefixes.
set -euo pipefail
export WINEPREFIX="$1"
export WINEDEBUG="${WINEDEBUG:--all}"
export LANG=ja_JP.UTF-8
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset LC_ALL
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
# The IPA faces in the prefix too: Qt's offscreen platform reads its fonts
# from a folder, and the UI faces below map onto them.
cp /usr/share/fonts/opentype/ipafont-gothic/*.ttf "$fonts/" 2>/dev/null || true
key='HKCU\Software\Wine\Fonts\Replacements'
for face in "MS UI Gothic" "MS PGothic" "ＭＳ Ｐゴシック" "Yu Gothic UI" "Meiryo UI"; do
    wine reg add "$key" /v "$face" /t REG_SZ /d "IPAPGothic" /f >/dev/null 2>&1
done
for face in "MS Gothic" "ＭＳ ゴシック"; do
    wine reg add "$key" /v "$face" /t REG_SZ /d "IPAGothic" /f >/dev/null 2>&1
done
touch "$WINEPREFIX/.robna_ready"
