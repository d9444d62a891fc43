#!/usr/bin/env bash
# Builds the program as a subproject of another CMake build, which only works
# while every include path and output folder comes from the project's own
# folders. Configures build-subproject/ from a two-line outer project.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
out="$top/build-subproject"
mkdir -p "$out/outer"
cat >"$out/outer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(outer LANGUAGES CXX)
add_subdirectory("$top" robna)
CMAKE
cmake -S "$out/outer" -B "$out/build" -DROBNA_BUILD_TESTS=OFF -DROBNA_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/build" -j"$jobs" --target robna_e
test -x "$out/build/robna/robna_e"
echo "ci_subproject: ok"
