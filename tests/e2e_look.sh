#!/usr/bin/env bash
# Starts the real program in its own X server under the desktops' colour
# choices and checks that the editor window takes them: a style's own dark
# palette (-style Adwaita-Dark) and a theme's dark colour scheme (qt6ct),
# both of which arrive only while Qt starts up. Variants whose style or
# theme is not installed are skipped.
# Usage: e2e_look.sh <path of robna_e> <build folder>
set -euo pipefail
exe="$1"
out="$2"

source "$(dirname "$0")/support/e2e.sh"
e2e_begin

start_xvfb || fail "Xvfb did not start"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE

program_files_in_work

plugins="$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"

# Starts the editor with the given environment and arguments, prints the
# lightness (0-255) of its window's background beside the hidden tab strip,
# and ends it.
background() {
    local name="$1"; shift
    env "$@" &
    app_pid=$!
    local id
    id="$(wait_window 'ろびなＰＡＬＳ')" || fail "$name: the editor window did not appear"
    wait_placed "$id" >/dev/null || fail "$name: the editor window did not settle"
    still_shot "$id" "$out/e2e-look-$name.png" || fail "$name: no screenshot of the editor"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    convert "$out/e2e-look-$name.png" -crop 1x1+8+300 -colorspace Gray -format '%[fx:int(255*p{0,0})]' info:
}

light="$(background plain "$exe")"
[ "$light" -gt 160 ] || fail "plain: the background should be light, is $light"

if [ -e "$plugins/styles/adwaita.so" ]; then
    dark="$(background adwaita-dark "$exe" -style Adwaita-Dark)"
    [ "$dark" -lt 100 ] || fail "-style Adwaita-Dark: the background should be dark, is $dark"
else
    echo "skipped: -style Adwaita-Dark (not installed)" >&2
fi

scheme=/usr/share/qt6ct/colors/darker.conf
if [ -e "$plugins/platformthemes/libqt6ct.so" ] && [ -e "$scheme" ]; then
    mkdir -p "$work/config/qt6ct"
    printf '[Appearance]\ncolor_scheme_path=%s\ncustom_palette=true\nstyle=Fusion\n' "$scheme" \
        >"$work/config/qt6ct/qt6ct.conf"
    dark="$(background qt6ct-darker XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORMTHEME=qt6ct "$exe")"
    [ "$dark" -lt 100 ] || fail "qt6ct with a dark scheme: the background should be dark, is $dark"
else
    echo "skipped: qt6ct with a dark scheme (not installed)" >&2
fi
echo "PASS"
