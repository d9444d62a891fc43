#!/usr/bin/env bash
# The first use of each of the window's fonts under Wine, each in a fresh
# process (Qt matches a font once per process): medians in ms. A face that
# lacks the weight or slant asked for makes Qt's matching go through every
# installed family once, which the first paint then waits for; a face that
# has it (the last case, where installed) is matched at once.
# Usage: bench/wine_fonts.sh [Windows build] [runs]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
win="$(cd "${1:-$src/build-win}" && pwd)"
runs="${2:-5}"
[ -f "$win/bench/font_first_use.exe" ] || { echo "wine_fonts.sh: no $win/bench/font_first_use.exe" >&2; exit 1; }

# shellcheck source=../tests/support/e2e.sh
. "$src/tests/support/e2e.sh"
e2e_begin
more_cleanup() { wineserver -k 2>/dev/null || true; }
start_xvfb 1024x768x24 || fail "no X server came up"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR WINEPATH
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=ja_JP.UTF-8
mkdir -p "$WINEPREFIX"
wineserver -p
"$src/scripts/windows/wine-prefix.sh" "$WINEPREFIX"

# From a folder laid out as the zip is, so that it finds the DLLs beside it.
packaged() { compgen -G "$win/package/robna_e-*-win64" | head -n 1; }
[ -n "$(packaged)" ] || ROBNA_E_WIN_BUILD="$win" "$src/scripts/windows/package.sh" >/dev/null
cp -r "$(packaged)" "$work/app"
cp "$win/bench/font_first_use.exe" "$work/app/"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
wine "$work/app/font_first_use.exe" "ＭＳ Ｐゴシック" 9 >/dev/null 2>&1 || true  # warm-up
printf '%-34s %10s %6s  %s\n' font "ms(median)" width "face"
while IFS='|' read -r family points style; do
    out=()
    for _ in $(seq "$runs"); do
        # shellcheck disable=SC2086
        out+=("$(wine "$work/app/font_first_use.exe" "$family" "$points" $style 2>/dev/null)")
    done
    last="${out[-1]}"
    printf '%-34s %10s %6s  %s\n' "$family $points $style" \
        "$(printf '%s\n' "${out[@]}" | cut -d' ' -f1 | median)" \
        "$(cut -d' ' -f2 <<<"$last")" "$(cut -d' ' -f3- <<<"$last")"
done <<'CASES'
ＭＳ Ｐゴシック|9|
ＭＳ Ｐゴシック|11|bold
ＭＳ Ｐゴシック|9|italic
ＭＳ ゴシック|9|
Noto Sans CJK JP|11|bold
CASES
