#!/usr/bin/env bash
# Makes the Qt 6.4.2 prefix for x86_64-w64-mingw32 (qtbase: Core, Gui,
# Widgets, Test; the windows, offscreen and minimal platform plugins; the
# windowsvista style; shared libraries) and a cross-built GoogleTest, in a
# cache folder outside the tree:
#
#   ${ROBNA_E_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/robna_e}/qt-6.4.2-mingw-w64
#   ${ROBNA_E_WIN_CACHE:-...}/googletest-mingw-w64
#
# The Qt prefix is unpacked from a prebuilt qt-6.4.2-mingw-w64.tar.xz when
# one is found whose .sha256 matches ($ROBNA_E_QT_TARBALL, else
# ../shared/windows/ beside the repository); otherwise it is built from
# Debian's source package qt6-base (about 6.5 minutes on 8 cores).
# ROBNA_E_QT_FROM_SOURCE=1 builds it from source even when a tarball is
# there. Prints the prefix's path as its last line. Needs the packages that
# scripts/windows/build.sh installs.
#
# The toolchain file cmake/mingw-w64.cmake finds both in the same cache.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
cache="${ROBNA_E_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/robna_e}"
prefix="$cache/qt-6.4.2-mingw-w64"
gtest_prefix="$cache/googletest-mingw-w64"
jobs="${ROBNA_E_JOBS:-$(nproc)}"
mkdir -p "$cache"

log() { echo "qt.sh: $*" >&2; }

# Cross-compiling CMake settings shared by the Qt and the GoogleTest builds.
cross_args=(
    -G Ninja
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
    -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix
    -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix
    -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
    -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
    -DCMAKE_BUILD_TYPE=Release
)

tarball_ok() {
    local tb="$1"
    [ -f "$tb" ] && [ -f "$tb.sha256" ] || return 1
    local want got
    want="$(awk '{print $1; exit}' "$tb.sha256")"
    got="$(sha256sum "$tb" | awk '{print $1}')"
    if [ "$want" != "$got" ]; then
        log "checksum of $tb does not match its .sha256; not used"
        return 1
    fi
}

unpack_tarball() {
    local tb="$1" tmp
    tmp="$(mktemp -d "$cache/unpack.XXXXXX")"
    log "unpacking $tb"
    tar -xJf "$tb" -C "$tmp"
    [ -d "$tmp/prefix/lib/cmake/Qt6" ] || { rm -rf "$tmp"; log "$tb holds no prefix/"; return 1; }
    rm -rf "$prefix"
    mv "$tmp/prefix" "$prefix"
    rm -rf "$tmp"
}

build_from_source() {
    local work="$cache/qt6-base-src"
    local src_list="$work/apt"
    rm -rf "$work"
    mkdir -p "$src_list/lists/partial" "$src_list/cache/archives/partial" "$work/dl"
    # The same suites and components as the machine's own deb lists, as deb-src.
    {
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] && sed -n 's/^deb /deb-src /p' "$f"
        done
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            sed 's/^Types:.*/Types: deb-src/' "$f" >"$src_list/$(basename "$f")"
        done >/dev/null
    } >"$src_list/robna.list"
    local apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$src_list"
                    -o Dir::State::Lists="$src_list/lists" -o Dir::Cache="$src_list/cache"
                    -o APT::Sandbox::User=root)
    log "fetching Debian's source of qt6-base"
    apt-get "${apt_opts[@]}" update -q >/dev/null
    (cd "$work/dl" && apt-get "${apt_opts[@]}" source --download-only qt6-base >/dev/null)
    local dsc
    dsc="$(ls "$work"/dl/qt6-base_*.dsc | head -n 1)"
    dpkg-source --no-check -x "$dsc" "$work/qtbase" >/dev/null

    local features=(
        -DFEATURE_pkg_config=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_printsupport=OFF
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF
        -DFEATURE_direct2d1_1=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF
        -DFEATURE_androiddeployqt=OFF
        # pkg-config and the host's find modules would hand out Linux libraries.
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_sqlite=OFF
    )
    log "configuring qtbase (log: $work/configure.log)"
    cmake -S "$work/qtbase" -B "$work/build" "${cross_args[@]}" \
        -DCMAKE_INSTALL_PREFIX="$prefix.new" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF \
        -DQT_BUILD_BENCHMARKS=OFF "${features[@]}" >"$work/configure.log" 2>&1 ||
        { tail -n 40 "$work/configure.log" >&2; return 1; }
    log "building qtbase with $jobs jobs (log: $work/build.log)"
    cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log" >&2; return 1; }
    rm -rf "$prefix.new"
    cmake --install "$work/build" >/dev/null
    # Qt's Japanese texts, as the prebuilt prefix has them.
    mkdir -p "$prefix.new/translations"
    cp /usr/share/qt6/translations/qtbase_ja.qm /usr/share/qt6/translations/qt_ja.qm \
        "$prefix.new/translations/" 2>/dev/null || true
    rm -rf "$prefix"
    mv "$prefix.new" "$prefix"
    rm -rf "$work"
}

build_googletest() {
    local work="$cache/googletest-build"
    rm -rf "$work" "$gtest_prefix"
    log "cross-building GoogleTest from /usr/src/googletest"
    cmake -S /usr/src/googletest -B "$work" "${cross_args[@]}" \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
        -Dgtest_disable_pthreads=OFF >"$cache/googletest.log" 2>&1 ||
        { tail -n 40 "$cache/googletest.log" >&2; return 1; }
    cmake --build "$work" --parallel "$jobs" >>"$cache/googletest.log" 2>&1 ||
        { tail -n 40 "$cache/googletest.log" >&2; return 1; }
    cmake --install "$work" >/dev/null
    rm -rf "$work"
}

if [ ! -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    done_qt=""
    if [ "${ROBNA_E_QT_FROM_SOURCE:-0}" != 1 ]; then
        # Beside the repository; for a git worktree, beside its main checkout too.
        common="$(git -C "$top" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)"
        for tb in ${ROBNA_E_QT_TARBALL:+"$ROBNA_E_QT_TARBALL"} \
                  "$top/../shared/windows/qt-6.4.2-mingw-w64.tar.xz" \
                  ${common:+"$(dirname "$common")/../shared/windows/qt-6.4.2-mingw-w64.tar.xz"}; do
            if tarball_ok "$tb" && unpack_tarball "$tb"; then done_qt=1; break; fi
        done
    fi
    if [ -z "$done_qt" ]; then
        start=$SECONDS
        build_from_source
        log "Qt built from source in $((SECONDS - start)) s"
    fi
fi
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    build_googletest
fi
echo "$prefix"
