#!/usr/bin/env bash
# The program folder of the Windows release holds exactly the DLLs the
# program loads: deploy.py places them from the PE imports, and fails on a
# DLL it cannot find and on one in the folder that nothing loads.
# Usage: windows_deploy.sh <robna_e.exe> <Qt prefix>
set -euo pipefail
exe="$1"
qt="$2"
deploy="$(dirname "$0")/../scripts/windows/deploy.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
gcc_dlls="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
mkdir -p "$work/build"
cp "$exe" "$work/build/robna_e.exe"
place() {  # folder search...: runs deploy.py into the folder
    local out="$1"; shift
    local args=()
    for d in "$@"; do args+=(--search "$d"); done
    python3 "$deploy" "$work/build" "$out" --plugins "$qt/plugins" "${args[@]}" 2>"$work/err"
}

place "$work/ok" "$qt/bin" "$gcc_dlls" /usr/x86_64-w64-mingw32/lib >"$work/dlls" ||
    fail "deploy failed: $(cat "$work/err")"
for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll \
           libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    grep -qx "$dll" "$work/dlls" || fail "$dll was not deployed"
    [ -f "$work/ok/$dll" ] || fail "$dll is not in the folder"
done
[ "$(wc -l <"$work/dlls")" -eq 8 ] || fail "more DLLs than the program loads: $(tr '\n' ' ' <"$work/dlls")"

if place "$work/missing" "$qt/bin" /usr/x86_64-w64-mingw32/lib >/dev/null; then
    fail "a missing runtime DLL went unnoticed"
fi
grep -q 'libstdc++-6.dll' "$work/err" || fail "the missing DLL was not named: $(cat "$work/err")"

mkdir -p "$work/stray"
cp /usr/x86_64-w64-mingw32/lib/zlib1.dll "$work/stray/"
if place "$work/stray" "$qt/bin" "$gcc_dlls" /usr/x86_64-w64-mingw32/lib >/dev/null; then
    fail "a DLL nothing loads went unnoticed"
fi
grep -q 'zlib1.dll' "$work/err" || fail "the unused DLL was not named: $(cat "$work/err")"
echo "windows_deploy: ok"
