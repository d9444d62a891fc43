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

# shellcheck source=wine_bench.sh
. "$src/bench/wine_bench.sh"
cp -r "$package" "$work/app"
cp "$win/bench/font_first_use.exe" "$work/app/"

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
