#!/usr/bin/env bash
# Installs what the CI stages beyond the test suite need (clang with its
# sanitizer runtimes and libFuzzer, clang-tidy, clang-format, cppcheck), only what is
# missing.
set -euo pipefail
exec "$(dirname "$0")/deps.sh" clang-14 libclang-rt-14-dev llvm-14 clang-tidy-14 clang-format-14 cppcheck python3
