#!/usr/bin/env bash
# Checks the window placement store against a real registry editor: the
# program saves both windows' placements, and the folder of the save it
# opened, into a store that starts (a) absent and (b) as an export of Wine's
# regedit (UTF-16LE, version 5.00 header); each resulting file must import
# with `regedit /S`, and `reg query` must show every saved value as REG_DWORD
# with the number the file holds, and the folder (a quote and a backslash in
# its name) as REG_SZ with the text the file holds, the exported key of (b)
# included. Skipped when Wine is not installed.
# Usage: tests/wine_regedit.sh [path of robna_e]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$src/build/robna_e}"
source "$(dirname "$0")/support/e2e.sh"

command -v wine >/dev/null 2>&1 || skip "wine is not installed (apt-get install wine), nothing checked"
for tool in Xvfb xdotool xdpyinfo iconv; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing, nothing checked"
done
[ -x "$exe" ] || fail "no program at $exe (build it first)"

e2e_begin
more_cleanup() { wineserver -k 2>/dev/null; }

# Wine in a prefix of its own, so no user's Wine setup is touched.
export WINEPREFIX="$work/wine" WINEDEBUG=-all
echo "setting up a Wine prefix (the first time may take a while)"
wine wineboot -i >/dev/null 2>&1 || fail "wineboot failed"

start_xvfb || fail "Xvfb did not start"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export ROBNA_E_INSTANCE_DIR="$work/run"
mkdir -p "$ROBNA_E_INSTANCE_DIR"

# The folder of the save the program opens: a name that needs escaping.
folder="$work/q\"uo\\te"
mkdir -p "$folder"
cp "$src/examples/robna01.dat" "$folder/robna01.dat"

# Runs the program on store $1 with the save opened: opens and closes the
# About window, then ends with the end button, so both windows save their
# placement and the editor its last folder.
save_both() {
    ROBNA_E_REGISTRY="$1" "$exe" "$folder/robna01.dat" &
    app_pid=$!
    local win about ask
    win="$(wait_window 'ろびなＰＡＬＳ')" || fail "the editor window did not appear"
    wait_placed "$win" >/dev/null || fail "the editor window did not settle"
    click "$win" Unit1.Button5
    about="$(wait_window 'About...')" || fail "the About window did not appear"
    keys "$about" Return
    wait_gone 'About...' || fail "the About window did not close"
    click "$win" Unit1.Button6
    ask="$(wait_window '書き換え')" || fail "the end button asked nothing"
    keys "$ask" Return
    wait "$app_pid" || fail "the program did not end with 0"
    app_pid=""
}

# The file as UTF-8 text without CRs, whatever its encoding.
as_text() {
    if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = "fffe" ]; then
        tail -c +3 "$1" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r'
    else
        sed 's/^\xEF\xBB\xBF//' "$1" | tr -d '\r'
    fi
}

# "<key> <name> 0x<hex>" for every dword value of the keys under $2.
dwords_in_file() {
    as_text "$1" | UNDER="$2" awk '
        /^\[/ { key = substr($0, 2, length($0) - 2); next }
        index(tolower(key), tolower(ENVIRON["UNDER"])) == 1 &&
        /^"[^"]*"=dword:[0-9a-fA-F]+$/ && length($0) - index($0, "=dword:") == 14 {
            split($0, kv, "=dword:")
            name = substr(kv[1], 2, length(kv[1]) - 2)
            hex = tolower(kv[2]); sub(/^0+/, "", hex); if (hex == "") hex = "0"
            printf "%s %s 0x%s\n", tolower(key), name, hex
        }' | sort
}

# "<key> <name> sz:<text>" for every text value of the keys under $2, its
# escapes undone.
strings_in_file() {
    as_text "$1" | python3 -c '
import re, sys
under, key = sys.argv[1].lower(), ""
quoted = r"\"((?:[^\"\\]|\\.)*)\""
for line in sys.stdin.read().split("\n"):
    if line.startswith("["):
        key = line[1:-1].lower()
        continue
    m = re.fullmatch(quoted + "=" + quoted, line)
    if m and key.startswith(under):
        un = [re.sub(r"\\(.)", r"\1", g) for g in m.groups()]
        print(f"{key} {un[0]} sz:{un[1]}")
' "$2" | sort
}

# The same, as Wine's registry holds it after the import.
dwords_in_wine() {
    local key="$1"
    wine reg query "$key" 2>/dev/null | tr -d '\r' | KEY="$(echo "$key" | tr '\\' '/')" awk '
        $2 == "REG_DWORD" { printf "%s %s %s\n", tolower(ENVIRON["KEY"]), $1, tolower($3) }
        $2 == "REG_SZ" { v = $0; sub(/^ *[^ ]+ +REG_SZ +/, "", v); printf "%s %s sz:%s\n", tolower(ENVIRON["KEY"]), $1, v }
        $2 ~ /^REG_/ && $2 != "REG_DWORD" && $2 != "REG_SZ" { printf "%s %s not-a-dword:%s\n", tolower(ENVIRON["KEY"]), $1, $2 }'
}

check_import() {  # name store expected-keys...
    local name="$1" store="$2"
    shift 2
    wine reg delete 'HKLM\Software\QEL' /f >/dev/null 2>&1 || true
    wine reg delete 'HKLM\Software\Other' /f >/dev/null 2>&1 || true
    wine regedit /S "$(winepath -w "$store")" || fail "$name: regedit /S refused the file"
    local expected actual
    # The key (the first field) in reg query's spelling; values stay as they are.
    expected="$( (dwords_in_file "$store" 'HKEY_LOCAL_MACHINE\SOFTWARE'
        strings_in_file "$store" 'HKEY_LOCAL_MACHINE\SOFTWARE') | awk '{
            k = $1; rest = substr($0, length($1) + 1)
            gsub(/\\/, "/", k); sub(/^hkey_local_machine\//, "hklm/", k)
            print k rest }' | sort)"
    actual="$(for key in "$@"; do dwords_in_wine "$key"; done | sort)"
    [ -n "$expected" ] || fail "$name: the file holds no values"
    if [ "$expected" != "$actual" ]; then
        echo "file says:"; echo "$expected"; echo "reg query says:"; echo "$actual"
        fail "$name: the imported values differ from the file"
    fi
    local window
    for window in unit1 aboutman; do
        [ "$(echo "$actual" | grep -cE "^hklm/software/qel/robna_e/$window (Top|Left|Width|Height) ")" -eq 4 ] ||
            fail "$name: the $window key did not come through with its four values"
    done
    echo "$actual" | grep -qxF "hklm/software/qel/robna_e/unit1 LastFolder sz:$folder" ||
        fail "$name: the last folder did not come through as the text $folder"
    echo "ok   $name: $(echo "$actual" | wc -l) values imported as REG_DWORD and REG_SZ, as the file holds them"
    echo "$actual" | sed 's/^/       /'
}

own_keys=('HKLM\Software\QEL\ROBNA_E\UNIT1' 'HKLM\Software\QEL\ROBNA_E\Aboutman')

# (a) No store yet: the program writes a REGEDIT4 file of its own.
save_both "$work/fresh.reg"
head -c 8 "$work/fresh.reg" | grep -q REGEDIT4 || fail "fresh store: no REGEDIT4 header"
check_import "new REGEDIT4 store" "$work/fresh.reg" "${own_keys[@]}"

# (b) A store exported by regedit: UTF-16LE with its mark, version 5.00.
wine reg add 'HKLM\Software\Other' /v Keep /t REG_DWORD /d 7 /f >/dev/null
wine regedit /E "$(winepath -w "$work/export.reg")" 'HKEY_LOCAL_MACHINE\Software\Other' ||
    fail "regedit /E did not export"
[ "$(head -c 2 "$work/export.reg" | od -An -tx1 | tr -d ' ')" = "fffe" ] ||
    fail "the export is not UTF-16LE"
save_both "$work/export.reg"
[ "$(head -c 2 "$work/export.reg" | od -An -tx1 | tr -d ' ')" = "fffe" ] ||
    fail "exported store: no longer UTF-16LE"
[ $(( $(stat -c %s "$work/export.reg") % 2 )) -eq 0 ] || fail "exported store: odd length"
check_import "regedit 5.00 UTF-16LE export" "$work/export.reg" "${own_keys[@]}" 'HKLM\Software\Other'

echo "PASS"
