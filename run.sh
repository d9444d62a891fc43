#!/usr/bin/env bash
# Builds the editor (installing what it needs) and opens its window.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display found; run it on a desktop, or without one as: xvfb-run -a $top/run.sh (xvfb-run comes with Debian's xvfb package)" >&2
    exit 1
fi
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
# The open dialog starts in the folder of the sample save.
cd "$top/examples"
exec "$top/build/robna_e"
