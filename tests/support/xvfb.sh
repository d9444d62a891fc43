# Sourced by the scripts that drive the program in an X server of their own.
#
# start_xvfb [screen]: starts Xvfb on a display number that the server picks
# itself (-displayfd), so scripts running side by side can never end up on
# one server, and waits until it answers. Sets DISPLAY and xvfb_pid; returns
# non-zero when no server came up.
start_xvfb() {
    local numfile
    numfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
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
