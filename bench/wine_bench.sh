# Shared by the benchmarks that run the Windows build under Wine: sourced
# with $src (the source folder) and $win (the Windows build) set. Starts an
# Xvfb and a Japanese Wine prefix whose server stays up for the runs, and
# sets $package to the folder laid out as the zip is (made when missing), so
# that a program copied from it finds its DLLs beside itself as on Windows.
# shellcheck source=../tests/support/e2e.sh
. "$src/tests/support/e2e.sh"
e2e_begin
more_cleanup() { wineserver -k 2>/dev/null || true; }
start_xvfb 1024x768x24 || fail "no X server came up"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR WINEPATH
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=ja_JP.UTF-8
mkdir -p "$WINEPREFIX"
wineserver -p
"$src/scripts/windows/wine-prefix.sh" "$WINEPREFIX"
packaged() { compgen -G "$win/package/robna_e-*-win64" | head -n 1; }
[ -n "$(packaged)" ] || ROBNA_E_WIN_BUILD="$win" "$src/scripts/windows/package.sh" >/dev/null
package="$(packaged)"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
