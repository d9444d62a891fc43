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
# wine_step command...: runs one step of the set-up with its output kept.
# Wine now and then fails a step on a loaded machine, so a failed step is
# run once more after a pause; when that fails too, what both runs printed
# goes to stderr with the step's name, and the set-up stops. The output
# goes to a file, not a pipe: the prefix's services that a step starts
# keep what they were given open for as long as the Wine server lasts.
step_log="$(mktemp)"
trap 'rm -f "$step_log"' EXIT
wine_step() {
    local rc=0
    "$@" >"$step_log" 2>&1 && return 0 || rc=$?
    echo "wine-prefix.sh: '$*' failed (exit $rc), trying once more" >&2
    sleep 2
    echo "--- again:" >>"$step_log"
    "$@" >>"$step_log" 2>&1 && return 0 || rc=$?
    echo "wine-prefix.sh: '$*' failed again (exit $rc) in $WINEPREFIX; it printed:" >&2
    tail -n 40 "$step_log" >&2
    exit 1
}
wine_step wineboot -i
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
# The IPA faces in the prefix too: Qt's offscreen platform reads its fonts
# from a folder, and the UI faces below map onto them.
cp /usr/share/fonts/opentype/ipafont-gothic/*.ttf "$fonts/" 2>/dev/null || true
key='HKCU\Software\Wine\Fonts\Replacements'
for face in "MS UI Gothic" "MS PGothic" "ＭＳ Ｐゴシック" "Yu Gothic UI" "Meiryo UI"; do
    wine_step wine reg add "$key" /v "$face" /t REG_SZ /d "IPAPGothic" /f
done
for face in "MS Gothic" "ＭＳ ゴシック"; do
    wine_step wine reg add "$key" /v "$face" /t REG_SZ /d "IPAGothic" /f
done
touch "$WINEPREFIX/.robna_ready"
