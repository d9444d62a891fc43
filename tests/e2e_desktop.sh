#!/usr/bin/env bash
# Places both windows on real desktops as a person would see them: in a bare
# X server and under a window manager (openbox), each window must come back
# exactly where it was closed, frame included, across reopenings and
# restarts, at -4,-4 too. Then a short pass under a second style and one at
# scale 2, with screenshots kept in the build folder (e2e-desktop-*.png).
# Usage: e2e_desktop.sh <path of robna_e> <build folder>
set -euo pipefail
exe="$1"
out="$2"

source "$(dirname "$0")/support/e2e.sh"
e2e_begin
step() { echo "-- $*"; }

start_xvfb || fail "no X server could be started"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_STYLE_OVERRIDE

program_files_in_work

scale=1
editor_title='ろびなＰＡＬＳ'
about_title='About...'


# The outer rectangle of window $1 on the screen, "x y width height": the
# client's place less the frame the window manager reports around it.
frame_of() {
    local info ax ay w h l=0 r=0 t=0 b=0 ext
    info="$(xwininfo -id "$1")"
    ax="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
    ay="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
    w="$(awk '/^ *Width:/ {print $2}' <<<"$info")"
    h="$(awk '/^ *Height:/ {print $2}' <<<"$info")"
    ext="$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)"
    [ -n "$ext" ] && read -r l r t b <<<"$ext"
    echo "$((ax - l)) $((ay - t)) $((w + l + r)) $((h + t + b))"
}
# Waits until window $1's frame stands still (the window manager and the
# program have done placing it); prints where it stands.
settled_frame() {
    local last="" now
    for _ in $(seq 50); do
        now="$(frame_of "$1")"
        [ "$now" = "$last" ] && { echo "$now"; return 0; }
        last="$now"
        sleep 0.15
    done
    echo "$now"
}

# One value of the placement store as a signed number; empty when missing.
stored() {  # key value
    local hex
    hex="$(awk -v key="[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\QEL\\\\ROBNA_E\\\\$1]" -v name="\"$2\"" '
        /^\[/ { inkey = (toupper($0) == toupper(key)) }
        inkey && index($0, name "=dword:") == 1 { print substr($0, length(name) + 8) }
    ' "$ROBNA_E_REGISTRY" 2>/dev/null || true)"
    [ -n "$hex" ] && echo $((((0x$hex) ^ 0x80000000) - 0x80000000))
    return 0
}
stored_rect() { echo "$(stored "$1" Left) $(stored "$1" Top) $(stored "$1" Width) $(stored "$1" Height)"; }

# Stores a window's placement before the program starts, in place of all
# that was stored.
preset_key() {  # key left top width height
    local hex=() v
    for v in "$3" "$2" "$4" "$5"; do hex+=("$(printf '%08x' $((v & 0xffffffff)))"); done
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\%s]\n"Top"=dword:%s\n"Left"=dword:%s\n"Width"=dword:%s\n"Height"=dword:%s\n\n' \
        "$1" "${hex[@]}" >"$ROBNA_E_REGISTRY"
}
preset_editor() { preset_key UNIT1 "$@"; }  # left top width height

click() {  # window Form.Control, placed in the window's own layout pixels
    centre "$2"
    xdotool mousemove --window "$1" $((cx * scale)) $((cy * scale)) click 1
}
keys() {  # window key...
    local w="$1"; shift
    xdotool windowactivate --sync "$w" >/dev/null 2>&1 || xdotool windowfocus --sync "$w" 2>/dev/null || true
    xdotool key --delay 60 "$@"
}

start_editor() {
    "$exe" "$@" &
    app_pid=$!
    editor="$(wait_window "$editor_title")" || fail "the editor window did not appear"
}
# Ends the program: through the window manager's close (Alt+F4, the close
# box's way) when there is one, else with the end button and Yes.
end_editor() {
    if [ -n "$wm_pid" ]; then
        keys "$editor" alt+F4
    else
        click "$editor" Unit1.Button6
        local ask
        ask="$(wait_window '書き換え')" || fail "the end button asked nothing"
        keys "$ask" Return
    fi
    wait_app_end || fail "the program did not end"
    [ "$app_rc" -eq 0 ] || fail "the program did not end with 0"
}
open_about() {
    click "$editor" Unit1.Button5
    about="$(wait_window "$about_title")" || fail "the About window did not appear"
}
close_about() {
    keys "$about" Return
    wait_gone "$about_title" || fail "the About window did not close"
}

# Whether two rectangles "x y width height" agree: exactly, but at a scale
# above 1 within what rounding layout pixels to screen pixels can make of a
# frame (Openbox's one-pixel border is half a layout pixel at scale 2).
agree() {
    local a=($1) b=($2) i d tol=$((2 * (scale - 1)))
    for i in 0 1 2 3; do
        d=$((a[i] - b[i]))
        [ "${d#-}" -le "$tol" ] || return 1
    done
}
# Whether window $1's frame has left the place "x y" $2.
moved_from() { [ "$(frame_of "$1" | cut -d' ' -f1-2)" != "$2" ]; }
# The stored rectangle of key $1 in screen pixels.
stored_screen() {
    local v out=()
    for v in $(stored_rect "$1"); do out+=($((v * scale))); done
    echo "${out[*]}"
}

# The About window opened and closed $1 times, moved by the user once in
# between: each opening stands where the previous one was closed, the store
# holds the frame's place and outer size, and it does not change while
# nobody moves the window.
about_round() {  # openings label
    local k at first="" expect="" kept=""
    for k in $(seq "$1"); do
        open_about
        at="$(settled_frame "$about")"
        [ -z "$first" ] && first="$at"
        [ -n "$expect" ] && ! agree "$at" "$expect" &&
            fail "$2: About opening $k stands at $at, closed at $expect"
        if [ "$k" -eq 2 ]; then
            # The user drags it elsewhere, its title bar still on the
            # screen; the next opening must follow.
            xdotool windowmove "$about" $((480 / scale)) $((100 / scale))
            wait_until moved_from "$about" "${at% * *}" || fail "$2: the About window could not be moved"
            at="$(settled_frame "$about")"
            kept=""
        fi
        close_about
        expect="$at"
        agree "$(stored_screen Aboutman)" "$at" ||
            fail "$2: About closed at $at, stored $(stored_rect Aboutman)"
        [ -n "$kept" ] && [ "$(stored_rect Aboutman)" != "$kept" ] &&
            fail "$2: About not moved, yet stored $(stored_rect Aboutman) after $kept"
        kept="$(stored_rect Aboutman)"
    done
    step "$2: About reopened $1 times in place (from $first, moved to $expect)"
}

# An editor placement stored as $1..$4: the window comes up exactly there,
# and ending the program stores it unchanged; twice, so a start also finds
# what the previous end wrote.
editor_restarts() {  # left top width height label
    local run at
    preset_editor "$1" "$2" "$3" "$4"
    for run in 1 2; do
        start_editor
        at="$(settled_frame "$editor")"
        [ "$at" = "$1 $2 $3 $4" ] || fail "$5: the editor came up at $at, stored $1 $2 $3 $4"
        end_editor
        [ "$(stored_rect UNIT1)" = "$1 $2 $3 $4" ] ||
            fail "$5: the editor stored $(stored_rect UNIT1) after standing at $at"
    done
    step "$5: the editor came back at $1,$2 ($3 x $4) twice"
}

# Whether window $1's frame lies on the screen, "width height" $2, but for
# the border a frame may hang over an edge (8 layout pixels).
on_screen() {  # window "width height"
    local f=($(frame_of "$1")) s=($2) e=$((8 * scale))
    [ "${f[0]}" -ge "-$e" ] && [ "${f[1]}" -ge "-$e" ] &&
        [ $((f[0] + f[2])) -le $((s[0] + e)) ] && [ $((f[1] + f[3])) -le $((s[1] + e)) ]
}
screen_size() { xdpyinfo | awk '/dimensions:/ {sub("x", " ", $2); print $2}'; }

# Stored placements that would leave a window out of reach, or of a size no
# screen holds: each window comes up on the screen, the editor where a first
# run puts it (centred) when only the place is wrong, the About window whole.
unreachable_placements() {  # label
    local at size
    size="$(screen_size)"
    for stored in "2000 100 $ew $eh" "-32000 -32000 $ew $eh" "-2147483648 2147483647 $ew $eh"; do
        preset_editor $stored
        start_editor
        at="$(settled_frame "$editor")"
        [ "$at" = "$centred_at" ] || fail "$1: stored $stored, the editor came up at $at, not centred at $centred_at"
        end_editor
    done
    for stored in "0 0 100000 100000" "2147483647 2147483647 2147483647 2147483647"; do
        preset_editor $stored
        start_editor
        settled_frame "$editor" >/dev/null
        on_screen "$editor" "$size" || fail "$1: stored $stored, the editor came up at $(frame_of "$editor") on a $size screen"
        end_editor
    done
    # Shrunk to an empty box: back at the layout's own size, where it was.
    preset_editor 40 30 200 150
    start_editor
    at="$(settled_frame "$editor")"
    [ "$at" = "40 30 $ew $eh" ] || fail "$1: stored 40 30 200 150, the editor came up at $at"
    end_editor
    preset_key Aboutman 2000 -32000 100000 100000
    start_editor
    open_about
    settled_frame "$about" >/dev/null
    on_screen "$about" "$size" || fail "$1: the About window came up at $(frame_of "$about") on a $size screen"
    close_about
    end_editor
    step "$1: windows stored out of reach or oversized came up on the screen"
}

# A first run with no store: both windows centred, both stored where they
# stood when closed, and found there at the next start.
first_run() {  # label
    local at
    rm -f "$ROBNA_E_REGISTRY"
    start_editor
    at="$(settled_frame "$editor")"
    centred_at="$at"
    about_round 4 "$1"
    end_editor
    [ "$(stored_rect UNIT1)" = "$at" ] || fail "$1: the editor stood at $at, stored $(stored_rect UNIT1)"
    start_editor
    [ "$(settled_frame "$editor")" = "$at" ] || fail "$1: the editor did not start where it ended"
    end_editor
    step "$1: a first run stores both windows where they stood ($at)"
}

# --- a bare X server ---------------------------------------------------------
first_run "bare X"
editor_restarts -4 -4 421 492 "bare X"

# --- under a window manager --------------------------------------------------
command -v openbox >/dev/null || fail "openbox is not installed (scripts/deps.sh)"
start_openbox || fail "openbox did not take the screen"

first_run "openbox"
# The frame's outer size: what the window manager adds to the client.
start_editor
read -r _ _ ew eh <<<"$(settled_frame "$editor")"
end_editor
editor_restarts -4 -4 "$ew" "$eh" "openbox"
editor_restarts 37 55 "$ew" "$eh" "openbox"
# Given the frame before it is mapped, the editor comes up at its final
# size: nothing resizes it once it is on the screen.
preset_editor 37 55 "$ew" "$eh"
read -r _ _ _ resizes <<<"$("$out/bench/mapwait" 500 "$exe")"
[ "$resizes" = 0 ] || fail "openbox: the editor was resized ${resizes:-?} times once on the screen"
step "openbox: the editor came up at its final size"
unreachable_placements "openbox"

# --- a second style ----------------------------------------------------------
rm -f "$ROBNA_E_REGISTRY"
QT_STYLE_OVERRIDE=Adwaita-Dark start_editor
xdotool windowactivate --sync "$editor" >/dev/null 2>&1 || true
import -window "$editor" "$out/e2e-desktop-dark-editor.png" 2>/dev/null || true
open_about
settled_frame "$about" >/dev/null
sleep 2.5  # the credits scroll on for good: nothing to wait for but their time
import -window "$about" "$out/e2e-desktop-dark-about.png" 2>/dev/null || true
close_about
end_editor
step "Adwaita-Dark: screenshots e2e-desktop-dark-editor.png, e2e-desktop-dark-about.png"

# --- scale 2 -----------------------------------------------------------------
# The store keeps layout pixels: what it holds is half the screen's pixels.
rm -f "$ROBNA_E_REGISTRY"
export QT_SCALE_FACTOR=2
scale=2
start_editor
open_about
read -r _ _ aw ah <<<"$(settled_frame "$about")"
sleep 2.5  # the credits scroll on for good: nothing to wait for but their time
import -window "$about" "$out/e2e-desktop-scale2-about.png" 2>/dev/null || true
close_about
read -r _ _ sw sh <<<"$(stored_rect Aboutman)"
[ $((sw * 2 - aw)) -ge -2 ] && [ $((sw * 2 - aw)) -le 2 ] && [ $((sh * 2 - ah)) -ge -2 ] &&
    [ $((sh * 2 - ah)) -le 2 ] ||
    fail "scale 2: the About window of $aw x $ah screen pixels stored $sw x $sh"
about_round 3 "scale 2"
import -window "$editor" "$out/e2e-desktop-scale2-editor.png" 2>/dev/null || true
end_editor
# A place stored at scale 1 that puts the buttons off the screen at scale 2:
# the window comes up where its title bar and buttons can be reached.
read -r _ _ lw lh <<<"$(stored_rect UNIT1)"
preset_editor 429 266 "$lw" "$lh"
start_editor
settled_frame "$editor" >/dev/null
on_screen "$editor" "$(screen_size)" || fail "scale 2: stored 429,266, the editor came up at $(frame_of "$editor")"
read -r fx fy _ _ <<<"$(frame_of "$editor")"
read -r bx _ bw _ <<<"${e2e_form[Unit1.Button1]}"
[ $((fx + (bx + bw) * 2)) -le "$(screen_size | cut -d' ' -f1)" ] || fail "scale 2: the buttons are off the screen at $fx,$fy"
step "scale 2: a place stored at 429,266 came up on the screen, at $fx,$fy"
end_editor
unset QT_SCALE_FACTOR
step "scale 2: screenshots e2e-desktop-scale2-editor.png, e2e-desktop-scale2-about.png"

echo "e2e desktop: ok"
