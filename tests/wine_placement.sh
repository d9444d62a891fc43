#!/usr/bin/env bash
# Starts the Windows build under Wine with placements in the registry that no
# window could take as they are: the ends of the 32-bit range, 0, -32000 (a
# window saved while minimised), sizes far beyond any screen, and random
# mixtures of them, for both windows. Each start must show the editor on the
# screen, open the About window on the screen, end normally when its window
# is closed and store a placement a screen can hold.
# Usage: wine_placement.sh <robna_e.exe> [sets]
#   sets: how many starts (50 unless given; the Windows suite runs a few).
#   ROBNA_E_SEED: the random numbers' seed, printed at the start.
# Run within scripts/windows/test.sh ($WINEPREFIX and $DISPLAY given) it uses
# that prefix and display; otherwise it makes both of its own.
set -euo pipefail
exe="$(cd "$(dirname "${1:?usage: wine_placement.sh <robna_e.exe> [sets]}")" && pwd)/$(basename "$1")"
sets="${2:-50}"
src="$(cd "$(dirname "$0")/.." && pwd)"
source "$(dirname "$0")/support/e2e.sh"
command -v wine >/dev/null || skip "wine is not installed; nothing checked"
[ -f "$exe" ] || fail "no program at $exe"

e2e_begin
own_prefix=""
more_cleanup() {
    if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null || true; fi
    if [ -n "$own_prefix" ]; then wineserver -k 2>/dev/null || true; fi
    return 0
}
export WINEDEBUG=-all LANG=ja_JP.UTF-8 WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset LC_ALL QT_QPA_PLATFORM ROBNA_E_REGISTRY WINEQT_QPA_PLATFORM
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
    own_prefix=1
    start_xvfb 1280x1024x24 || fail "Xvfb did not start"
    export WINEPREFIX="$work/prefix"
    mkdir -p "$WINEPREFIX"
    wineserver -p
    "$src/scripts/windows/wine-prefix.sh" "$WINEPREFIX"
fi

# The Qt and MinGW runtime DLLs: where the build's toolchain found them.
cache="$(dirname "$exe")/CMakeCache.txt"
qt="$(sed -n 's/^ROBNA_E_QT_PREFIX:[A-Z]*=//p' "$cache" 2>/dev/null || true)"
qt="${qt:-${ROBNA_E_WIN_CACHE:-$HOME/.cache/robna_e}/qt-6.4.2-mingw-w64}"
gcc_dlls="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll 2>/dev/null || echo /usr/lib/gcc/x86_64-w64-mingw32/12-posix/x)")"
winepath=""
for d in "$qt/bin" "$gcc_dlls" /usr/x86_64-w64-mingw32/lib; do winepath+="${winepath:+;}Z:${d//\//\\}"; done
export WINEPATH="$winepath"

read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {sub("x", " ", $2); print $2}')
seed="${ROBNA_E_SEED:-$(( $(date +%s) % 32768 ))}"
RANDOM="$seed"
echo "wine_placement: $sets starts on a ${screen_w}x$screen_h screen, seed $seed"

int_min=-2147483648
int_max=2147483647
# One stored value: an end of the range, 0, -32000, a huge one or an
# ordinary one, positive or negative.
random_value() {
    case $((RANDOM % 7)) in
        0) echo "$int_min" ;;
        1) echo "$int_max" ;;
        2) echo 0 ;;
        3) echo -32000 ;;
        4) echo $((40000 + RANDOM * RANDOM)) ;;
        5) echo $((-(RANDOM * RANDOM))) ;;
        *) echo $((RANDOM % 3000 - 500)) ;;
    esac
}
dword() { printf '%08x' $(($1 & 0xffffffff)); }
# Stores both windows' placements, each "top left width height".
seed_registry() {  # editor about
    local e=($1) a=($2) reg="$work/seed.reg"
    {
        printf 'REGEDIT4\r\n\r\n'
        printf '[HKEY_CURRENT_USER\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n'
        printf '"Top"=dword:%s\r\n"Left"=dword:%s\r\n"Width"=dword:%s\r\n"Height"=dword:%s\r\n\r\n' \
            "$(dword "${e[0]}")" "$(dword "${e[1]}")" "$(dword "${e[2]}")" "$(dword "${e[3]}")"
        printf '[HKEY_CURRENT_USER\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\r\n'
        printf '"Top"=dword:%s\r\n"Left"=dword:%s\r\n"Width"=dword:%s\r\n"Height"=dword:%s\r\n\r\n' \
            "$(dword "${a[0]}")" "$(dword "${a[1]}")" "$(dword "${a[2]}")" "$(dword "${a[3]}")"
    } >"$reg"
    wine regedit /S "$(winepath -w "$reg")" || fail "regedit did not take $reg"
}
# The editor's stored Width and Height, signed, one line.
stored_size() {
    local name type hex w=0 h=0
    while read -r name type hex; do
        [ "$type" = REG_DWORD ] || continue
        case "$name" in
            Width) w=$((((hex) ^ 0x80000000) - 0x80000000)) ;;
            Height) h=$((((hex) ^ 0x80000000) - 0x80000000)) ;;
        esac
    done < <(wine reg query 'HKCU\SOFTWARE\QEL\ROBNA_E\UNIT1' 2>/dev/null | tr -d '\r')
    echo "$w $h"
}

# Waits for a visible window titled $1 while the program runs; prints its id.
window_while_running() {
    local id
    for _ in $(seq "$(e2e_tries)"); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$app_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# Whether window $1's top edge lies on the screen (the border a frame may
# hang over an edge aside) and it is no bigger than the screen.
reachable() {
    local info x y w h
    info="$(xwininfo -id "$1")"
    x="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
    y="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
    w="$(awk '/^ *Width:/ {print $2}' <<<"$info")"
    h="$(awk '/^ *Height:/ {print $2}' <<<"$info")"
    where="$x,$y ${w}x$h"
    [ "$x" -ge -8 ] && [ "$y" -ge -8 ] && [ $((x + w)) -le $((screen_w + 8)) ] &&
        [ "$y" -lt "$screen_h" ] && [ "$w" -le "$screen_w" ] && [ "$h" -le "$screen_h" ]
}

for n in $(seq "$sets"); do
    # The first starts take the values known to have broken a start.
    case "$n" in
        1) editor="16 16 100000 100000" about="$int_max $int_max $int_max $int_max" ;;
        2) editor="$int_max $int_max $int_max $int_max" about="-32000 -32000 40000 40000" ;;
        3) editor="-32000 -32000 $int_min $int_min" about="0 0 0 0" ;;
        *) editor="$(random_value) $(random_value) $(random_value) $(random_value)"
           about="$(random_value) $(random_value) $(random_value) $(random_value)" ;;
    esac
    what="start $n (editor $editor, About $about)"
    seed_registry "$editor" "$about"
    wine "$exe" >"$work/out.txt" 2>&1 &
    app_pid=$!
    win="$(window_while_running 'ろびなＰＡＬＳ')" ||
        fail "$what: no editor window; the program said: $(tr -d '\r' <"$work/out.txt" | head -c 300)"
    wait_placed "$win" >/dev/null || fail "$what: the editor window did not settle"
    reachable "$win" || fail "$what: the editor stands at $where on the screen"
    click "$win" Unit1.Button5
    about_win="$(window_while_running 'About...')" || fail "$what: the About window did not appear"
    wait_placed "$about_win" >/dev/null || fail "$what: the About window did not settle"
    reachable "$about_win" || fail "$what: the About window stands at $where on the screen"
    keys "$about_win" Return
    wait_gone 'About...' || fail "$what: the About window did not close"
    keys "$win" alt+F4
    wait_app_end || fail "$what: the program did not end when its window closed"
    [ "$app_rc" -eq 0 ] || fail "$what: the program ended with $app_rc"
done
# What the last close stored (each start stores over what it found).
read -r sw sh < <(stored_size)
[ "$sw" -gt 0 ] && [ "$sw" -le "$screen_w" ] && [ "$sh" -gt 0 ] && [ "$sh" -le "$screen_h" ] ||
    fail "$what: the editor stored a size of $sw x $sh"
echo "wine_placement: ok, $sets starts each showed both windows on the screen"
