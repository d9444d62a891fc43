#!/usr/bin/env bash
# Makes what Windows users download from the Windows build (build-win/, made
# by scripts/windows/build.sh):
#   build-win/robna_e-1.0.0-win64.zip        the portable folder
#   build-win/robna_e-1.0.0-win64-setup.exe  the per-user installer
#   build-win/SHA256SUMS                      the checksums of both
# Both hold the same folder: the program, the DLLs it imports (worked out by
# deploy.py), its plugins, the Windows help text, the sample save in a folder
# of its own (見本\, so that it never meets a save of the game's in the
# folder), the licences and はじめにお読みください.txt (its zip or its
# installer version), Qt's Japanese texts with the qt.conf that finds them.
# Fails when the zip comes out over 15 MB. The same commit gives the same
# bytes (scripts/check_reproducible.sh checks it).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ROBNA_E_WIN_BUILD:-$top/build-win}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
qt="$(sed -n 's/^ROBNA_E_QT_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] && [ -d "$qt" ] || { echo "package.sh: no configured Windows build in $build" >&2; exit 1; }
# The release's time, as the build was configured with it: the strip in
# deploy.py writes it into each PE header, and it is every file's time in
# the zip and the installer.
SOURCE_DATE_EPOCH="$(sed -n 's/^ROBNA_E_SOURCE_DATE_EPOCH:INTERNAL=//p' "$build/CMakeCache.txt")"
[ -n "$SOURCE_DATE_EPOCH" ] || { echo "package.sh: configure $build again (it names no release time)" >&2; exit 1; }
export SOURCE_DATE_EPOCH
"$top/scripts/deps.sh" nsis python3 binutils-mingw-w64-x86-64
name="robna_e-$version-win64"
stage="$build/package/$name"
gcc_dlls="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"

rm -rf "$build/package"
mkdir -p "$stage/licenses"
python3 "$top/scripts/windows/deploy.py" "$build" "$stage" --plugins "$qt/plugins" \
    --search "$qt/bin" --search "$gcc_dlls" --search /usr/x86_64-w64-mingw32/lib >"$build/package/dlls.txt"

# Text files in Windows line ends, so that Notepad of any age shows them.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
# The readme for one package (zip or installed), in UTF-8 with a byte-order
# mark, which Notepad needs to tell it from the system's code page.
readme() {
    cmake -DIN="$top/packaging/windows/readme-ja.txt" -DOUT="$build/package/readme-$1.txt" \
        -DKEEP="$1" -DDROP="$2" -P "$top/cmake/SelectText.cmake"
    { printf '\357\273\277'; sed 's/\r$//; s/$/\r/' "$build/package/readme-$1.txt"; } >"$3"
}
# The help text the build made for Windows.
cp "$build/robna_e.html" "$stage/"
sample_dir="見本"
mkdir -p "$stage/$sample_dir"
cp "$top/examples/robna01.dat" "$stage/$sample_dir/"
# Qt's Japanese texts (its message boxes' buttons): without a qt.conf Qt
# would look for them beside the folder, not in it.
mkdir -p "$stage/translations"
qm="$qt/translations/qtbase_ja.qm"
[ -f "$qm" ] || qm=/usr/share/qt6/translations/qtbase_ja.qm
cp "$qm" "$stage/translations/"
printf '[Paths]\r\nPrefix = .\r\nTranslations = translations\r\n' >"$stage/qt.conf"
readme zip installed "$stage/はじめにお読みください.txt"
sed -n '/^License: MIT$/,$p' "$top/packaging/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' |
    { echo "robna_e $version"; echo "Copyright 2026 The robna_e developers"; echo; cat; } >"$build/package/robna_e.txt"
crlf "$build/package/robna_e.txt" "$stage/licenses/robna_e.txt"
qt_deb="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo 6.4.2+dfsg-10)"
sed "s/@QT_DEB_VERSION@/$qt_deb/g" "$top/packaging/windows/Qt.txt" >"$build/package/Qt.txt"
crlf "$build/package/Qt.txt" "$stage/licenses/Qt.txt"
crlf /usr/share/common-licenses/LGPL-3 "$stage/licenses/LGPL-3.txt"
crlf /usr/share/common-licenses/GPL-3 "$stage/licenses/GPL-3.txt"
crlf /usr/share/doc/libqt6core6/copyright "$stage/licenses/Qt-copyright.txt"
{
    cat "$top/packaging/windows/MinGW-runtime.txt"
    echo; echo "==== GCC (gcc-mingw-w64) ===="; cat /usr/share/doc/gcc-mingw-w64-base/copyright
    echo; echo "==== MinGW-w64 (winpthreads) ===="; cat /usr/share/doc/mingw-w64-common/copyright
} >"$build/package/MinGW-runtime.txt"
crlf "$build/package/MinGW-runtime.txt" "$stage/licenses/MinGW-runtime.txt"

# The installer keeps each file's time; all are the release's.
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# The zip: one folder, UTF-8 names (flagged as such), in a fixed order, the
# release's time and fixed modes.
rm -f "$build/$name.zip"
python3 - "$build/package" "$name" "$build/$name.zip" <<'PY'
import os, sys, time, zipfile
base, name, out = sys.argv[1:]
when = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for dirpath, dirs, files in os.walk(os.path.join(base, name)):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(dirpath, f)
            info = zipfile.ZipInfo(os.path.relpath(path, base), when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(path, "rb") as fh:
                z.writestr(info, fh.read(), compresslevel=9)
PY
# The installer: the same folder but for the readme's installed version,
# unpacked file by file into a folder beside the program's files; its
# helper moves them into place.
[ -f "$build/robna_e_setup.exe" ] || { echo "package.sh: $build/robna_e_setup.exe is missing (build the Windows build)" >&2; exit 1; }
helper="$build/package/robna_e_setup.exe"
x86_64-w64-mingw32-strip -o "$helper" "$build/robna_e_setup.exe"
setup_stage="$build/package/setup/$name"
mkdir -p "$(dirname "$setup_stage")"
cp -a "$stage" "$setup_stage"
readme installed zip "$setup_stage/はじめにお読みください.txt"
find "$setup_stage" "$helper" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
lists="$build/package/nsis"
mkdir -p "$lists"
python3 - "$setup_stage" "$lists" <<'PY'
import os, sys
stage, lists = sys.argv[1:]
with open(os.path.join(lists, "install.nsh"), "w", encoding="utf-8-sig") as out:
    for dirpath, dnames, fnames in os.walk(stage):
        dnames.sort()
        rel = os.path.relpath(dirpath, stage)
        sub = "" if rel == "." else "\\" + rel.replace("/", "\\")
        out.write(f'SetOutPath "$INSTDIR\\${{STAGEDIR}}{sub}"\n')
        for f in sorted(fnames):
            out.write(f'File "{os.path.join(dirpath, f)}"\n')
PY
# Its size for the installed-programs list counts bytes, not the blocks of
# whichever file system the folder lies on.
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DLISTS="$lists" -DHELPER="$helper" \
    -DICON="$top/about/res/robna_e.ico" -DOUTFILE="$build/$name-setup.exe" \
    -DSIZE_KB="$(find "$setup_stage" -type f -printf '%s\n' | awk '{ s += $1 } END { print int((s + 1023) / 1024) }')" \
    "$top/packaging/windows/installer.nsi" >"$build/package/makensis.log" ||
    { cat "$build/package/makensis.log" >&2; exit 1; }
echo "package.sh: $build/$name-setup.exe, $(stat -c %s "$build/$name-setup.exe") bytes"

size=$(stat -c %s "$build/$name.zip")
echo "package.sh: $build/$name.zip, $size bytes ($(du -sb "$stage" | cut -f1) unpacked)"
[ "$size" -le $((15 * 1024 * 1024)) ] || { echo "package.sh: the zip is over 15 MB" >&2; exit 1; }
(cd "$build" && sha256sum "$name.zip" "$name-setup.exe" >SHA256SUMS)
echo "package.sh: $build/SHA256SUMS"
