#!/usr/bin/env bash
# Builds the Debian package as the README's commands do (a plain build, no
# flags from outside, then cpack), checks it with lintian (hardening
# included), checks that the program knows nothing of the source tree, that
# the metadata names no made-up addresses and that the manual pages read
# well as man shows them, installs it with apt-get (so its Depends are met),
# validates the installed desktop entry and AppStream metadata, and starts
# the installed program in an X server of its own: its window must come up,
# its Help must show the installed help text, and closing the window must
# end it.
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
    locales python3 shared-mime-info xvfb openbox xdotool x11-utils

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

step "build as scripts/build.sh does, into $build"
# The project's own flags alone: what the README's commands package must be
# hardened without help from the caller's environment.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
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
    qt6-qpa-plugins qt6-translations-l10n; do
    tr ',' '\n' <<<"$depends" | awk '{print $1}' | grep -qxF "$need" || fail "Depends lacks $need"
done
# Either Japanese face will do; the package must not pull in the IPA one
# beside a Noto Sans CJK that the desktop already has.
tr ',' '\n' <<<"$depends" | sed 's/^ *//' | grep -qxF 'fonts-ipafont-gothic | fonts-noto-cjk' ||
    fail "Depends lacks fonts-ipafont-gothic | fonts-noto-cjk"
dpkg-deb -x "$deb" "$work/tree"
file -b "$work/tree/usr/bin/robna_e" | grep -q ", stripped" || fail "the program is not stripped"
# Installed, it reads its own data folder, never the tree it was built from.
python3 - "$work/tree/usr/bin/robna_e" "$top/data" <<'PY' || fail "the program names the source tree's data folder"
import sys
program, folder = open(sys.argv[1], "rb").read(), sys.argv[2]
# In UTF-8, or in UTF-16 as Qt keeps its string literals.
sys.exit(1 if folder.encode() in program or folder.encode("utf-16-le") in program else 0)
PY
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

step "no made-up addresses"
# The project has no web site and no mailbox: the package may name no web
# address but the copyright format's, and no mail address but the builder's
# own (DEBEMAIL) or one under the reserved domain .invalid, which says so.
meta="$(dpkg-deb -f "$deb"
    cat "$work/tree/usr/share/doc/robna-e/copyright"
    zcat "$work/tree/usr/share/doc/robna-e/changelog.Debian.gz"
    cat "$work/tree/usr/share/metainfo/jp.robna.robna_e.metainfo.xml"
    cat "$work/tree/usr/share/applications/robna_e.desktop")"
urls="$(grep -oE '[a-z]+://[^ <>"]+' <<<"$meta" |
    grep -vxF 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' || true)"
[ -z "$urls" ] || fail "the package names web addresses that lead nowhere: $urls"
mails="$(grep -oE '[[:alnum:]._%+-]+@[[:alnum:].-]+' <<<"$meta" |
    grep -vE '@[[:alnum:].-]+\.invalid$' | grep -vxF "${DEBEMAIL:-}" || true)"
[ -z "$mails" ] || fail "the package names mail addresses that reach no one: $mails"

step "the manual pages as man shows them"
# In the Japanese locale, as a Japanese reader sees the page.
if ! locale -a | grep -qix 'ja_JP\.utf-\?8'; then
    localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 || fail "cannot make the ja_JP.UTF-8 locale"
fi
for page in man1 ja/man1; do
    # Narrow, where lines break, and wide, where every line of a paragraph joins.
    for width in 80 250; do
        out="$work/man-${page//\//-}-$width.txt"
        MANWIDTH=$width LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 \
            man -l "$work/tree/usr/share/man/$page/robna_e.1.gz" >"$out" 2>"$out.err" ||
            fail "man could not show the page in $page"
        [ ! -s "$out.err" ] || { cat "$out.err" >&2; fail "troff complains of the page in $page"; }
        python3 - "$out" <<'PY' || fail "the page in $page, $width columns wide, reads badly"
import re, sys
text = re.sub(".\b", "", open(sys.argv[1], encoding="utf-8").read())
japanese = "[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]"
ok = True
for line in text.splitlines():
    if re.search(japanese + "[ \t]+" + japanese, line):
        print("a space between Japanese words:", line.strip(), file=sys.stderr)
        ok = False
pairs = {"(": ")", "[": "]", "（": "）", "［": "］", "「": "」", "『": "』", "【": "】", "“": "”"}
stack = []
for i, c in enumerate(text):
    if c in pairs:
        stack.append((c, i))
    elif c in pairs.values():
        if not stack or pairs[stack[-1][0]] != c:
            print("an unmatched", c, "in:", text[max(0, i - 40):i + 1].replace("\n", " "), file=sys.stderr)
            ok = False
            if stack:
                stack.pop()
        else:
            stack.pop()
for c, i in stack:
    print("an unclosed", c, "in:", text[i:i + 40].replace("\n", " "), file=sys.stderr)
    ok = False
sys.exit(0 if ok else 1)
PY
    done
done

if [ "${LINTIAN:-1}" != 0 ]; then
    step "lintian"
    start=$(date +%s%N)
    lintian_rc=0
    lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" || lintian_rc=$?
    cat "$work/lintian.txt"
    echo "lintian took $(( ($(date +%s%N) - start) / 1000000 )) ms"
    [ "$lintian_rc" -eq 0 ] || fail "lintian found errors"
    # Only shown as information, but a package from a plain build must be hardened.
    ! grep -q ' hardening-' "$work/lintian.txt" || fail "the program is not built hardened"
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
# Even a pedantic remark fails.
appstream="$(appstreamcli validate --pedantic --no-net /usr/share/metainfo/jp.robna.robna_e.metainfo.xml)" ||
    { echo "$appstream" >&2; fail "the AppStream metadata is not valid"; }
echo "$appstream"
! grep -qE '^[EWIP]: ' <<<"$appstream" || fail "appstreamcli has remarks on the AppStream metadata"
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
centre Unit1.Button4
xdotool mousemove $((x + cx)) $((y + cy)) click 1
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
