#!/usr/bin/env bash
# Measures on screenshots of the real program, under the desktops' styles
# and colour schemes, what a person must be able to read: the figures shown
# for reference only (disabled, and still at 4.5:1), the note panel's colours
# on dark palettes (4.5:1, measured on the glyphs' cores, not taken from the
# palette, and drawn smoothed), the tab strip's focus frame (3:1) and, on dark palettes, the
# picked tab apart from the others (3:1), a scroll bar's thumb against its
# trough (3:1), and every label and note line whole in its place. Runs once
# more with Noto Sans CJK as the only Japanese face, as most desktops have it. Variants whose style, theme or face is not
# installed are skipped. Prints every figure measured.
# Usage: e2e_readability.sh <path of robna_e> <build folder>
set -euo pipefail
exe="$1"
out="$2"
src="$(cd "$(dirname "$0")/.." && pwd)"
px="/usr/bin/python3 $src/tests/support/pixels.py"

source "$(dirname "$0")/support/e2e.sh"
e2e_begin
start_xvfb || fail "Xvfb did not start"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR
program_files_in_work
cp "$src/examples/robna01.dat" "$work/robna01.dat"
plugins="$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"

failed=0

# measure NAME DARK env-and-command...: starts the editor, opens the sample,
# takes a screenshot with the focus in an edit and one with the focus on the
# tab strip, and measures them.
measure() {
    local name="$1" dark="$2"; shift 2
    env "$@" &
    app_pid=$!
    local win
    win="$(wait_window 'ろびなＰＡＬＳ')" || fail "$name: the editor window did not appear"
    wait_placed "$win" >/dev/null || fail "$name: the editor window did not settle"
    keys "$win" ctrl+o
    open_in_dialog "$work/robna01.dat" "$name"
    # The window active, the focus in the first figure, the pointer away
    # from every control, so that only the focus differs between the shots.
    click "$win" Unit1.Edit1
    xdotool mousemove 1000 700
    local plain="$out/e2e-readability-$name.png" focused="$out/e2e-readability-$name-tabs.png"
    still_shot "$win" "$plain" || fail "$name: no screenshot of the editor"
    click "$win" Unit1.Tab1      # the picked tab: the strip takes the focus
    xdotool mousemove 1000 700
    still_shot "$win" "$focused" || fail "$name: no screenshot with the focus on the tabs"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""

    # Window coordinates of the form: the reference edits' text areas, the
    # note's caution and its three names, the tab strip's row of tabs.
    local y
    for y in 171 259 396; do
        check "$name" "reference figure at y $y" 4.5 core "$plain" 147 "$y" 67 17
    done
    check "$name" "tab focus frame" 3 changed "$plain" "$focused" 16 8 233 24
    # The first figure's bar, along its middle row between the arrows.
    check "$name" "scroll bar thumb against its trough" 3 core "$plain" 158 100 45 1
    # The labels beside the figures, the note's caution, names and lines
    # (Label1-16, where the form puts them): a text cut off at its place's
    # right edge leaves ink in its last column.
    local labels=() t at
    for t in $(seq 16); do read -r -a at <<<"${e2e_form[Unit1.Label$t]}"; labels+=("${at[@]}"); done
    check "$name" "free columns after each label (the least)" 1 room "$plain" "${labels[@]}"
    if [ "$dark" = dark ]; then
        check "$name" "note caution" 4.5 core "$plain" 272 272 60 17
        for y in 296 312 328; do
            check "$name" "note name at y $y" 4.5 core "$plain" 280 "$y" 100 15
        done
        # Smoothed, not jagged: many tones between the text's and the window's.
        check "$name" "colours in the note's names" 8 tones "$plain" 280 296 100 47
        check "$name" "picked tab against the next" 3 apart "$plain" 45 103 9 5
    else
        echo "$name: note caution $($px core "$plain" 272 272 60 17 | cut -d' ' -f1)," \
            "names $($px core "$plain" 280 296 100 15 | cut -d' ' -f1) (the designed colours)"
    fi
}

measure fusion light "$exe"
measure windows light "$exe" -style Windows
if [ -e "$plugins/styles/adwaita.so" ]; then
    measure adwaita light "$exe" -style Adwaita
    measure adwaita-dark dark "$exe" -style Adwaita-Dark
else
    echo "skipped: -style Adwaita and Adwaita-Dark (not installed)" >&2
fi
scheme=/usr/share/qt6ct/colors/darker.conf
if [ -e "$plugins/platformthemes/libqt6ct.so" ] && [ -e "$scheme" ]; then
    mkdir -p "$work/config/qt6ct"
    printf '[Appearance]\ncolor_scheme_path=%s\ncustom_palette=true\nstyle=Fusion\n' "$scheme" \
        >"$work/config/qt6ct/qt6ct.conf"
    measure qt6ct-darker dark XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORMTHEME=qt6ct "$exe"
else
    echo "skipped: qt6ct with its darker scheme (not installed)" >&2
fi
# Noto Sans CJK alone, the IPA faces hidden: a font configuration of its own
# that knows only Noto's folder and a Latin face.
noto=/usr/share/fonts/opentype/noto
if [ -e "$noto/NotoSansCJK-Regular.ttc" ] && [ -d /usr/share/fonts/truetype/dejavu ]; then
    mkdir -p "$work/fontcache"
    cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$noto</dir>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$work/fontcache</cachedir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
    FONTCONFIG_FILE="$work/fonts.conf" fc-list : family >"$work/families.txt"
    grep -q IPA "$work/families.txt" && fail "the IPA faces are not hidden"
    measure noto light FONTCONFIG_FILE="$work/fonts.conf" "$exe"
    if [ -e "$plugins/styles/adwaita.so" ]; then
        measure noto-dark dark FONTCONFIG_FILE="$work/fonts.conf" "$exe" -style Adwaita-Dark
    fi
else
    echo "skipped: Noto Sans CJK alone (fonts-noto-cjk is not installed)" >&2
fi
[ "$failed" -eq 0 ] || fail "some text or mark does not stand out enough"
echo "PASS"
