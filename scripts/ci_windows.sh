#!/usr/bin/env bash
# CI stage for Windows: the cross build (scripts/windows/build.sh, on the
# shared Qt prefix when there is one), its suite under Wine, the zip and the
# installer (scripts/windows/package.sh), the end-to-end check of both
# under Wine (tests/wine_release.sh), and the program's colours under
# Windows' dark and high-contrast settings (tests/wine_look.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
step() {
    local name="$1" start=$SECONDS
    shift
    echo "--- windows $name: $*"
    "$@"
    echo "--- windows $name: done in $((SECONDS - start)) s"
}
# The release check's hands and eyes.
scripts/deps.sh openbox xdotool x11-utils imagemagick python3
step build scripts/windows/build.sh
step suite scripts/windows/test.sh
step package scripts/windows/package.sh
# Wine now and then fails a process on a loaded machine: a release check
# that fails is run once more, after its first output, and must pass then.
again() {
    "$@" && return 0
    echo "--- windows: failed once, running it again: $*"
    "$@"
}
step release again bash tests/wine_release.sh build-win
step look bash tests/wine_look.sh build-win
