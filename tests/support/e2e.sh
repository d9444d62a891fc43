# Sourced by the scripts that drive the program in an X server of their own:
# its own X server, and the hands of the person at the screen.
#
# start_xvfb [screen]: starts Xvfb on a display number that the server picks
# itself (-displayfd), so scripts running side by side can never end up on
# one server, and waits until it answers. The server never resets: by
# default it does each time its last client leaves, and a client connecting
# just then is turned away (the next start of the program, or an xdotool
# call, then fails now and then). Sets DISPLAY and xvfb_pid; returns non-zero
# when no server came up.
start_xvfb() {
    local numfile
    numfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 150); do
        # The number arrives as one line once the server is ready.
        if [ "$(wc -l <"$numfile")" -ge 1 ]; then
            export DISPLAY=":$(head -n 1 "$numfile")"
            rm -f "$numfile"
            for _ in $(seq 50); do
                xdpyinfo >/dev/null 2>&1 && return 0
                sleep 0.1
            done
            return 1
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$numfile"
    return 1
}

# The person at the screen, by the window's title.
# Waits for a visible window whose title is exactly $1; prints its id.
wait_window() {
    local id=""
    for _ in $(seq 100); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# Waits until no visible window has the title $1.
wait_gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
click() {  # window x y (inside the window)
    xdotool mousemove --window "$1" "$2" "$3" click 1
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
# Puts a little-endian value of $4 bytes at offset $2 of file $1.
put_le() {
    local file="$1" off="$2" val="$3" width="$4" hex="" i
    for ((i = 0; i < width; i++)); do hex+=$(printf '\\x%02x' $(((val >> (8 * i)) & 255))); done
    printf "$hex" | dd of="$file" bs=1 seek="$off" conv=notrunc status=none
}
