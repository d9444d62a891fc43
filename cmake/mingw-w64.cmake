# Cross-building for 64-bit Windows with Debian's MinGW-w64 (GCC, posix
# threads) against the Qt prefix that scripts/windows/qt.sh makes:
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The Qt prefix and GoogleTest are looked for in ROBNA_E_QT_PREFIX and
# ROBNA_E_GTEST_PREFIX (cache or environment variables), by default in the
# cache folder of qt.sh: ${XDG_CACHE_HOME:-~/.cache}/robna_e/. Test programs
# run through Wine (scripts/windows/wine-run.sh), so ctest works as on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROBNA_E_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROBNA_E_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROBNA_E_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ROBNA_E_MINGW}-windres)

# try_compile re-reads this file in a project of its own: the prefixes are
# handed on to it.
if(DEFINED ENV{ROBNA_E_WIN_CACHE})
    set(robna_e_cache "$ENV{ROBNA_E_WIN_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(robna_e_cache "$ENV{XDG_CACHE_HOME}/robna_e")
else()
    set(robna_e_cache "$ENV{HOME}/.cache/robna_e")
endif()
foreach(pair "QT;qt-6.4.2-mingw-w64" "GTEST;googletest-mingw-w64")
    list(GET pair 0 what)
    list(GET pair 1 folder)
    if(NOT ROBNA_E_${what}_PREFIX)
        if(DEFINED ENV{ROBNA_E_${what}_PREFIX})
            set(ROBNA_E_${what}_PREFIX "$ENV{ROBNA_E_${what}_PREFIX}")
        else()
            set(ROBNA_E_${what}_PREFIX "${robna_e_cache}/${folder}")
        endif()
    endif()
    set(ROBNA_E_${what}_PREFIX "${ROBNA_E_${what}_PREFIX}" CACHE PATH "Windows ${what} prefix")
endforeach()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROBNA_E_QT_PREFIX ROBNA_E_GTEST_PREFIX)
if(NOT EXISTS "${ROBNA_E_QT_PREFIX}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "No Windows Qt in ${ROBNA_E_QT_PREFIX}: run scripts/windows/qt.sh "
                        "or set ROBNA_E_QT_PREFIX")
endif()

# The linker orders a program's imports by the paths of the libraries it
# found them in, so where Qt lies on the builder's machine would show in the
# program. Every library is reached through one folder of the build instead:
# Qt through a link in it, the compiler's and the system's libraries through
# links beside it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE robna_e_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(robna_e_gcc_libs "${robna_e_libgcc}" DIRECTORY)
set(robna_e_links "${CMAKE_BINARY_DIR}/libraries")
file(MAKE_DIRECTORY "${robna_e_links}/system")
file(CREATE_LINK "${ROBNA_E_QT_PREFIX}" "${robna_e_links}/qt" SYMBOLIC)
foreach(dir "/usr/${ROBNA_E_MINGW}/lib" "${robna_e_gcc_libs}")
    file(GLOB robna_e_archives "${dir}/*.a")
    foreach(archive IN LISTS robna_e_archives)
        get_filename_component(robna_e_name "${archive}" NAME)
        file(CREATE_LINK "${archive}" "${robna_e_links}/system/${robna_e_name}" SYMBOLIC)
    endforeach()
endforeach()
if(NOT CMAKE_EXE_LINKER_FLAGS_INIT MATCHES "-L${robna_e_links}/system")
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${robna_e_links}/system")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -L${robna_e_links}/system")
endif()

# Headers, libraries and packages of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ROBNA_E_MINGW} ${robna_e_links}/qt ${ROBNA_E_GTEST_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, uic and rcc come from the host's Qt of the same version. Its rcc
# compresses with zstd, which the Windows Qt was built without.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
set(CMAKE_AUTORCC_OPTIONS --no-zstd)

# Test programs, gtest discovery and try_run go through Wine, finding the
# Qt and the compiler's runtime DLLs where they are.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE robna_e_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(robna_e_gcc_dlls "${robna_e_libstdcxx}" DIRECTORY)
set(ROBNA_E_WIN_DLL_PATH "${ROBNA_E_QT_PREFIX}/bin:${robna_e_gcc_dlls}:/usr/${ROBNA_E_MINGW}/lib")
get_filename_component(robna_e_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${robna_e_top}/scripts/windows/wine-run.sh;--dll-path;${ROBNA_E_WIN_DLL_PATH}")
