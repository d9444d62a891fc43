# Sourced by the scripts that drive the program in an X server of their own:
# their work folder, their own X server, where the program's controls lie,
# and the hands and eyes of the person at the screen.
#
# e2e_begin: makes the work folder $work and arranges that at exit the
# program (app_pid), the window manager (wm_pid) and the X server (xvfb_pid)
# are ended and the folder removed; a script with more to undo defines
# more_cleanup. fail prints its words and ends the script.
e2e_begin() {
    work="$(mktemp -d)"
    xvfb_pid=""
    wm_pid=""
    app_pid=""
    trap e2e_cleanup EXIT
}
e2e_cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    if declare -F more_cleanup >/dev/null; then more_cleanup || true; fi
    rm -rf "$work"
}
declare -F fail >/dev/null || fail() { echo "FAIL: $*" >&2; exit 1; }
# How long, in seconds, a wait for a window, its end or the program's end
# lasts before it fails: a first start on a cold machine can take many
# seconds, and only a failure ever waits this long. E2E_WAIT sets it;
# e2e_tries gives it as a count of the waits' tenths of a second.
e2e_tries() { echo $(( ${E2E_WAIT:-30} * 10 )); }
# wait_until command...: runs the command every tenth of a second until it
# succeeds, for up to that long; returns non-zero when it never did.
wait_until() {
    for _ in $(seq "$(e2e_tries)"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
# skip reason...: the script cannot check anything here; says why on stderr
# and exits 77, which CTest (SKIP_RETURN_CODE) shows as skipped.
skip() { echo "SKIP: $*" >&2; exit 77; }

# Where the controls of the program's windows lie, read from their forms
# (editor/Unit1.ui, about/Aboutman.ui) so that a control moved on its form
# moves the scripts' clicks with it: e2e_form[Form.Control] is
# "x y width height" in the window's own coordinates.
declare -gA e2e_form=()
e2e_read_forms() {
    local top name x y w h form
    top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
    for form in editor/Unit1 about/Aboutman; do
        while read -r name x y w h; do
            e2e_form["${form#*/}.$name"]="$x $y $w $h"
        done < <(python3 "$top/tests/support/formgeometry.py" "$top/$form.ui")
    done
    # The tabs are as wide as their names in the strip's face, which the
    # form does not give: their middles (x y) from the strip's own corner.
    read -r x y _ <<<"${e2e_form[Unit1.TabControl1]}"
    e2e_form[Unit1.Tab1]="$((x + 24)) $((y + 12))"
    e2e_form[Unit1.Tab2]="$((x + 74)) $((y + 12))"
}
e2e_read_forms
# centre Form.Control: sets cx and cy to the middle of the control (a
# point of the table stands for itself); fails on a name no form has.
centre() {
    local r
    read -r -a r <<<"${e2e_form[$1]:-}"
    case "${#r[@]}" in
        4) cx=$((r[0] + r[2] / 2)) cy=$((r[1] + r[3] / 2)) ;;
        2) cx=${r[0]} cy=${r[1]} ;;
        *) fail "no control $1 on the program's forms" ;;
    esac
}

# program_files_in_work: the program keeps its placement store and its
# instance lock in the work folder, never in the user's own.
program_files_in_work() {
    export ROBNA_E_REGISTRY="$work/registry.reg"
    export ROBNA_E_INSTANCE_DIR="$work/run"
    mkdir -p "$ROBNA_E_INSTANCE_DIR"
}

# sample_save_in_work: a copy of the sample save as $save, in a folder of
# its own in the work folder, and the sample as it was beside it
# ($work/original.dat), to compare a write against.
sample_save_in_work() {
    local top
    top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
    mkdir -p "$work/save"
    save="$work/save/robna01.dat"
    cp "$top/examples/robna01.dat" "$save"
    cp "$save" "$work/original.dat"
}

# check NAME WHAT FLOOR pixels.py-arguments...: measures a screenshot with
# pixels.py ($px), prints the figure and notes a shortfall in $failed.
check() {
    local name="$1" what="$2" floor="$3"; shift 3
    local figures
    if figures="$($px "$1" --at-least "$floor" "${@:2}")"; then
        echo "$name: $what ${figures%% *} (at least $floor)"
    else
        echo "FAIL $name: $what ${figures%% *}, below $floor" >&2
        failed=1
    fi
}

# start_xvfb [screen]: starts Xvfb on a display number that the server picks
# itself (-displayfd), so scripts running side by side can never end up on
# one server, and waits until it answers. The server never resets: by
# default it does each time its last client leaves, and a client connecting
# just then is turned away (the next start of the program, or an xdotool
# call, then fails now and then). Sets DISPLAY and xvfb_pid. A server that
# does not come up is started once more; returns non-zero, having said why,
# when that one does not either.
start_xvfb() {
    start_xvfb_once "$@" && return 0
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    echo "start_xvfb: starting it once more" >&2
    start_xvfb_once "$@"
}
start_xvfb_once() {
    local numfile log
    numfile="$(mktemp)"
    log="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset 3>"$numfile" >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 150); do
        # The number arrives as one line once the server is ready.
        if [ "$(wc -l <"$numfile")" -ge 1 ]; then
            export DISPLAY=":$(head -n 1 "$numfile")"
            rm -f "$numfile"
            for _ in $(seq 50); do
                xdpyinfo >/dev/null 2>&1 && { rm -f "$log"; return 0; }
                sleep 0.1
            done
            break
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    # Why it did not come up, for the failure that follows.
    echo "start_xvfb: no X server answered; Xvfb said:" >&2
    tail -n 20 "$log" >&2
    rm -f "$numfile" "$log"
    return 1
}

# wait_app_end: waits (see e2e_tries) for the program (app_pid) to end; then
# sets app_rc to its exit code and clears app_pid. Returns non-zero, the
# program left running, when it does not end.
wait_app_end() {
    for _ in $(seq "$(e2e_tries)"); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && return 1
    app_rc=0
    wait "$app_pid" || app_rc=$?
    app_pid=""
}

# start_openbox: starts openbox on $DISPLAY and waits until it manages
# windows; sets wm_pid. openbox names itself on the root window
# (_NET_SUPPORTING_WM_CHECK) before it is done starting, and a window mapped
# in that moment can stay unmapped for good (a bare Qt window too, in most
# tries); the work area comes last, once it is ready.
start_openbox() {
    command -v openbox >/dev/null || return 1
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        xprop -root -notype _NET_WORKAREA 2>/dev/null | grep -q ' = ' && return 0
        kill -0 "$wm_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# The person at the screen, by the window's title.
# Waits for a visible window whose whole title matches $1 (a regular
# expression; a plain title matches itself); prints its id.
wait_window() {
    local id=""
    for _ in $(seq "$(e2e_tries)"); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# Waits until no visible window has a title that $1 matches so.
wait_gone() {
    for _ in $(seq "$(e2e_tries)"); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# Waits until window $1 is placed: shown, and its place and size as the
# program and the window manager leave them (the same at two looks in a
# row); prints "x y width height" of the window itself.
wait_placed() {
    local last="" now info
    for _ in $(seq "$(e2e_tries)"); do
        info="$(xwininfo -id "$1" 2>/dev/null)" || return 1
        now="$(awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                    /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}' <<<"$info")"
        if grep -q 'Map State: IsViewable' <<<"$info" && [ "$now" = "$last" ]; then
            echo "$now"
            return 0
        fi
        last="$now"
        sleep 0.15
    done
    return 1
}
# still_shot window file.png: a screenshot of the window once it is painted
# (more than a few colours) and its picture stands still, so that what the
# last input changed (a focus, a pointer leaving a control) is in it.
still_shot() {
    local raw="$work/shot.ppm" last="$work/shot-last.ppm"
    rm -f "$last"
    for _ in $(seq "$(e2e_tries)"); do
        import -window "$1" "ppm:$raw" 2>/dev/null || return 1
        if [ -e "$last" ] && cmp -s "$raw" "$last" &&
            [ "$(identify -format %k "$raw")" -gt 16 ]; then
            convert "$raw" "$2"
            return 0
        fi
        mv "$raw" "$last"
        sleep 0.1
    done
    return 1
}
# The program shows no sign of having taken a click or a key; the pauses
# after them let it take the input, and open or focus what it leads to,
# before the next input goes out.
click() {  # window Form.Control, or window x y (inside the window)
    local x="$2" y="${3:-}"
    if [ $# -eq 2 ]; then centre "$2"; x=$cx y=$cy; fi
    xdotool mousemove --window "$1" "$x" "$y" click 1
    sleep 0.3
}
keys() {  # window key...
    local w="$1"; shift
    xdotool windowfocus --sync "$w" 2>/dev/null || true
    xdotool key --delay 60 "$@"
    sleep 0.3
}
typetext() {  # window text
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool type --delay 30 "$2"
    sleep 0.2
}
# With the program's open dialog on its way: waits for it, types PATH into
# it, presses Return and waits until it has closed. WHAT, when given,
# starts each failure message.
open_in_dialog() {  # path [what]
    local what="${2:+$2: }" dlg
    dlg="$(wait_window 'ファイルを開く')" || fail "${what}the open dialog did not appear"
    wait_placed "$dlg" >/dev/null || fail "${what}the open dialog did not settle"
    typetext "$dlg" "$1"
    keys "$dlg" Return
    wait_gone 'ファイルを開く' || fail "${what}the open dialog did not close"
    # The editor takes the focus back in its own time and shows no sign of
    # it: input sent the moment the dialog closed was lost now and then.
    sleep 0.5
}
# Puts a little-endian value of $4 bytes at offset $2 of file $1.
put_le() {
    local file="$1" off="$2" val="$3" width="$4" hex="" i
    for ((i = 0; i < width; i++)); do hex+=$(printf '\\x%02x' $(((val >> (8 * i)) & 255))); done
    printf "$hex" | dd of="$file" bs=1 seek="$off" conv=notrunc status=none
}
