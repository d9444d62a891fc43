#!/usr/bin/env bash
# Builds the release files of the current commit twice and checks that they
# come out byte for byte the same: two clones of the commit in folders of
# different names, under different umasks, a second apart, each built with
# the project's own commands (the second one in another time zone, under
# another user name, reaching the Windows Qt through another path). The release files: the Linux program build/robna_e and the
# .deb from cpack with its SHA256SUMS; the Windows robna_e.exe, the zip, the
# installer and their SHA256SUMS. Where two differ, diffoscope shows how.
#
#   scripts/check_reproducible.sh [linux] [windows]     (both by default)
#
# Builds only the program and what the packages hold, on ROBNA_E_JOBS cores
# (all by default), in build-repro/, which stays when the check fails.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${ROBNA_E_JOBS:-$(nproc)}"
work="${ROBNA_E_REPRO_DIR:-$top/build-repro}"
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(linux windows)
for part in "${parts[@]}"; do
    case "$part" in linux | windows) ;; *) echo "usage: $0 [linux] [windows]" >&2; exit 2 ;; esac
done
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }

"$top/scripts/deps.sh" git diffoscope-minimal
# What the Linux build needs; scripts/windows/build.sh installs its own.
if wants linux; then "$top/scripts/deps.sh"; fi
commit="$(git -C "$top" rev-parse HEAD)"
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
    echo "check_reproducible: uncommitted changes are not part of the check"
fi
echo "check_reproducible: commit $commit"

rm -rf "$work"
mkdir -p "$work/elsewhere"
# The second build finds the Windows Qt and GoogleTest through links, as if
# they lay in another user's home.
cache="${ROBNA_E_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/robna_e}"
ln -s "$cache/qt-6.4.2-mingw-w64" "$work/elsewhere/qt"
ln -s "$cache/googletest-mingw-w64" "$work/elsewhere/gtest"

build() {
    local dir="$1"
    git clone --quiet "$top" "$dir"
    git -C "$dir" checkout --quiet --detach "$commit"
    cd "$dir"
    if wants linux; then
        echo "--- $dir: Linux"
        cmake -S . -B build -DROBNA_BUILD_TESTS=OFF -DROBNA_BUILD_BENCH=OFF >build.log
        cmake --build build -j"$jobs" >>build.log
        (cd build && cpack -G DEB >>../build.log)
    fi
    if wants windows; then
        echo "--- $dir: Windows"
        ROBNA_E_JOBS="$jobs" scripts/windows/build.sh --target robna_e robna_e_setup >build-win.log
        scripts/windows/package.sh >>build-win.log
    fi
}

start=$SECONDS
(umask 022; build "$work/one")
sleep 1
(
    umask 077
    export ROBNA_E_QT_PREFIX="$work/elsewhere/qt" ROBNA_E_GTEST_PREFIX="$work/elsewhere/gtest"
    export TZ=Asia/Tokyo USER=another-builder LOGNAME=another-builder
    build "$work/the-second-clone"
)

files=()
if wants linux; then
    files+=(build/robna_e build/SHA256SUMS)
    files+=("$(cd "$work/one" && ls build/*.deb)")
fi
if wants windows; then
    files+=(build-win/robna_e.exe build-win/SHA256SUMS)
    files+=("$(cd "$work/one" && ls build-win/*-win64.zip build-win/*-win64-setup.exe)")
fi
mapfile -t files < <(printf '%s\n' "${files[@]}")

differ=0
for f in "${files[@]}"; do
    a="$work/one/$f" b="$work/the-second-clone/$f"
    if cmp -s "$a" "$b"; then
        echo "same:   $f  $(sha256sum <"$a" | cut -d' ' -f1)"
    else
        echo "DIFFER: $f"
        differ=1
        diffoscope --no-progress --max-text-report-size 200000 "$a" "$b" | head -n 400 || true
    fi
done
echo "check_reproducible: two builds in $((SECONDS - start)) s"
if [ "$differ" -ne 0 ]; then
    echo "check_reproducible: the builds differ; both are kept in $work" >&2
    exit 1
fi
rm -rf "$work"
echo "check_reproducible: every release file is the same"
