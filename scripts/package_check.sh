#!/usr/bin/env bash
# Builds the Debian package with Debian's build flags, checks it with
# lintian, installs it with apt-get (so its Depends are met), validates the
# installed desktop entry and AppStream metadata, and starts the installed
# program in an X server of its own: its window must come up, its Help must
# show the installed help text, and closing the window must end it.
#
# Usage: scripts/package_check.sh [build folder]     (default: build-pkg)
# Needs root for the install. The package is removed again at the end unless
# it was installed before, or KEEP_PACKAGE=1 is set. LINTIAN=0 skips lintian.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build-pkg}"

fail() { echo "package_check: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

[ "$(id -u)" -eq 0 ] || fail "run as root: the package is installed into this machine"
# The packaging and checking tools, beside what the build itself needs.
"$top/scripts/deps.sh"
"$top/scripts/deps.sh" dpkg-dev fakeroot file lintian desktop-file-utils appstream man-db \
    shared-mime-info xvfb openbox xdotool x11-utils

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
app_pid=""
remove_package=0
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    if [ "$remove_package" = 1 ]; then
        dpkg -r robna-e >/dev/null 2>&1 || echo "package_check: could not remove robna-e" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

step "build with Debian's flags into $build"
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=None \
    -DROBNA_BUILD_TESTS=OFF -DROBNA_BUILD_BENCH=OFF -DROBNA_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

step "cpack"
rm -f "$build"/robna-e_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/robna-e_*.deb)"
echo "$deb"
version="$(sed -n 's/^project(robna_e VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")"
[ "$(dpkg-deb -f "$deb" Package)" = robna-e ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version is not $version-1"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for need in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 \
    qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic; do
    tr ',' '\n' <<<"$depends" | awk '{print $1}' | grep -qxF "$need" || fail "Depends lacks $need"
done
dpkg-deb -x "$deb" "$work/tree"
file -b "$work/tree/usr/bin/robna_e" | grep -q ", stripped" || fail "the program is not stripped"
for f in usr/bin/robna_e usr/share/applications/robna_e.desktop \
    usr/share/metainfo/jp.robna.robna_e.metainfo.xml usr/share/robna_e/robna_e.html \
    usr/share/mime/packages/robna_e.xml \
    usr/share/icons/hicolor/32x32/apps/robna_e.png usr/share/icons/hicolor/48x48/apps/robna_e.png \
    usr/share/icons/hicolor/64x64/apps/robna_e.png usr/share/icons/hicolor/128x128/apps/robna_e.png \
    usr/share/icons/hicolor/256x256/apps/robna_e.png usr/share/icons/hicolor/scalable/apps/robna_e.svg \
    usr/share/man/man1/robna_e.1.gz usr/share/man/ja/man1/robna_e.1.gz \
    usr/share/doc/robna-e/copyright usr/share/doc/robna-e/changelog.Debian.gz \
    usr/share/doc/robna-e/examples/robna01.dat; do
    [ -f "$work/tree/$f" ] || fail "the package lacks /$f"
done
for size in 32 48 64 128 256; do
    file -b "$work/tree/usr/share/icons/hicolor/${size}x${size}/apps/robna_e.png" |
        grep -q "$size x $size" || fail "the ${size}x${size} icon has another size"
done
grep -q "<release version=\"$version\"" "$work/tree/usr/share/metainfo/jp.robna.robna_e.metainfo.xml" ||
    fail "the AppStream metadata has no release $version"
for page in man1 ja/man1; do
    zcat "$work/tree/usr/share/man/$page/robna_e.1.gz" | head -n 1 | grep -q "\"robna_e $version\"" ||
        fail "the manual page in $page is not of version $version"
done
cmp -s "$work/tree/usr/share/doc/robna-e/examples/robna01.dat" "$top/examples/robna01.dat" ||
    fail "the sample save differs from examples/robna01.dat"

if [ "${LINTIAN:-1}" != 0 ]; then
    step "lintian"
    start=$(date +%s%N)
    lintian_rc=0
    lintian --fail-on error --display-info "$deb" || lintian_rc=$?
    echo "lintian took $(( ($(date +%s%N) - start) / 1000000 )) ms"
    [ "$lintian_rc" -eq 0 ] || fail "lintian found errors"
fi

step "install"
if dpkg-query -W -f='${Status}' robna-e 2>/dev/null | grep -q "install ok installed"; then
    echo "robna-e was installed before; it stays installed"
elif [ "${KEEP_PACKAGE:-0}" != 1 ]; then
    remove_package=1
fi
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "$deb" >/dev/null
[ "$(dpkg-query -W -f='${Version}' robna-e)" = "$version-1" ] || fail "robna-e $version-1 is not installed"

step "validate the installed metadata"
desktop-file-validate /usr/share/applications/robna_e.desktop
# A file manager offers the editor for save files: the entry takes a file,
# and shared-mime-info's trigger has put the save files' type in the database.
grep -qx 'Exec=robna_e %f' /usr/share/applications/robna_e.desktop || fail "the desktop entry takes no file"
grep -qx 'MimeType=application/x-robna-save;' /usr/share/applications/robna_e.desktop ||
    fail "the desktop entry names no MIME type"
grep -qxF 'application/x-robna-save:robna*.dat' <(sed 's/^[0-9]*://' /usr/share/mime/globs2) ||
    fail "the MIME database does not know robna*.dat"
appstreamcli validate --no-net /usr/share/metainfo/jp.robna.robna_e.metainfo.xml
man -w robna_e >/dev/null || fail "man cannot find robna_e(1)"

step "the installed program's command line"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/robna_e --version)"
[ "$out" = "robna_e $version" ] || fail "--version printed '$out'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/robna_e --help | grep -q "^Usage: robna_e" ||
    fail "--help"

step "the installed program in its own X server"
source "$top/tests/support/e2e.sh"
start_xvfb || fail "Xvfb did not start"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# A window manager, so the window can be closed as a person closes it.
start_openbox || fail "openbox did not start"

# The window whose title is exactly $1, mapped: prints its id.
window_of() {
    xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}' |
        while read -r id; do
            case "$(xwininfo -id "$id" 2>/dev/null)" in
                *"Map State: IsViewable"*) echo "$id" ;;
            esac
        done | tail -n 1
}
wait_window() {
    local id=""
    for _ in $(seq 300); do
        id="$(window_of "$1")"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

mkdir -p "$work/home/.config" "$work/run"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" ROBNA_E_INSTANCE_DIR="$work/run" \
    /usr/bin/robna_e >"$work/app.log" 2>&1 &
app_pid=$!
main="$(wait_window "ろびなＰＡＬＳ")" || {
    cat "$work/app.log" >&2
    xwininfo -root -tree >&2 || true
    fail "no window ろびなＰＡＬＳ"
}
echo "window ろびなＰＡＬＳ: $main"

# Help: the installed help text in the program's help window.
x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/{print $4}')
y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/{print $4}')
xdotool mousemove $((x + 332)) $((y + 148)) click 1
help="$(wait_window "ろびなＰＡＬＳ セーブデータエディタ ヘルプ")" ||
    { cat "$work/app.log" >&2; fail "Help did not show the help text"; }
echo "help window: $help"

# Closing the window ends the program.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
wait_app_end || fail "the program did not end when its window was closed"
[ "$app_rc" -eq 0 ] || { cat "$work/app.log" >&2; fail "the program ended with $app_rc"; }
[ -f "$work/home/.config/robna_e/registry.reg" ] || fail "no window placement was kept"
echo "package_check: OK ($deb)"
