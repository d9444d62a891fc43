#!/usr/bin/env bash
# Runs a Windows program under Wine the way the Windows build's tests and
# scripts need it:
#   wine-run.sh [--prefix DIR] [--dll-path DIR:DIR...] program.exe [args...]
#
# - DLLs are also looked for in the --dll-path folders (WINEPATH).
# - A private Wine prefix (--prefix, else $WINEPREFIX, else
#   $ROBNA_E_WIN_CACHE/wineprefix), made on first use: Wine's own TTFs in its
#   Fonts folder (Debian's Wine does not read them where they are installed)
#   and the Japanese UI faces mapped to the IPA faces, so Japanese text and
#   caption buttons come out as on a Japanese Windows.
# - LANG=ja_JP.UTF-8 and WINEDEBUG=-all unless set.
# - Every QT_* variable is handed on as WINEQT_* (Wine hides QT_* from
#   Windows programs); Qt's offscreen platform gets a font folder.
# - Without $DISPLAY an Xvfb of its own for the run; such runs take turns
#   on a prefix, since the prefix's processes end with their display. Give
#   parallel runs (ctest -j) one $DISPLAY, as scripts/windows/test.sh does.
# Exits with the program's exit code.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${ROBNA_E_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/robna_e}"

dll_path=""
while [ $# -ge 2 ]; do
    case "$1" in
        --prefix) export WINEPREFIX="$2"; shift 2 ;;
        --dll-path) dll_path="$2"; shift 2 ;;
        *) break ;;
    esac
done
if [ -n "$dll_path" ]; then
    winepath_dirs=""
    IFS=: read -ra dirs <<<"$dll_path"
    for d in "${dirs[@]}"; do winepath_dirs+="${winepath_dirs:+;}Z:${d//\//\\}"; done
    export WINEPATH="$winepath_dirs${WINEPATH:+;$WINEPATH}"
fi
export WINEPREFIX="${WINEPREFIX:-$cache/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export LANG="${ROBNA_E_WINE_LANG:-ja_JP.UTF-8}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset LC_ALL
[ $# -ge 1 ] || { echo "usage: $0 [--prefix DIR] [--dll-path DIRS] program.exe [args...]" >&2; exit 2; }

wine=wine
command -v wine >/dev/null || { echo "wine-run.sh: wine is not installed" >&2; exit 127; }

own_xvfb=""
cleanup() {
    if [ -n "$own_xvfb" ]; then
        # The prefix's own processes (explorer's desktop) hold the display.
        wineserver -k 2>/dev/null || true
        kill "$own_xvfb" 2>/dev/null || true
    fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 8>"$WINEPREFIX.display"
    flock 8
    numfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
    own_xvfb=$!
    for _ in $(seq 150); do
        [ "$(wc -l <"$numfile")" -ge 1 ] && break
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$numfile")"
    export DISPLAY
    rm -f "$numfile"
fi

# First use of the prefix, once even when many tests start together.
mkdir -p "$WINEPREFIX"
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/.robna_ready" ]; then
    "$here/wine-prefix.sh" "$WINEPREFIX"
fi
flock -u 9
exec 9>&-

# Qt's variables under the names Wine lets through.
while IFS='=' read -r name _; do
    case "$name" in
        QT_*) export "WINE$name=${!name}" ;;
    esac
done < <(env)
# The offscreen platform reads its faces from a folder (the windows
# platform asks the system and ignores it).
if [ -z "${QT_QPA_FONTDIR:-}" ]; then
    export WINEQT_QPA_FONTDIR='C:\windows\Fonts'
fi

# The program's output goes through files: a process it leaves behind (a
# viewer it started, say) must not hold the caller's pipes open, or ctest
# would wait for it for good.
out="$(mktemp)"
err="$(mktemp)"
rc=0
"$wine" "$@" >"$out" 2>"$err" </dev/null || rc=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit "$rc"
