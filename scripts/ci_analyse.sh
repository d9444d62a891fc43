#!/usr/bin/env bash
# Static analysis of our own sources (not Qt's, not the generated moc/uic
# files): the layout of .clang-format, clang-tidy with the checks in
# .clang-tidy, then cppcheck. Any finding fails. Configures build-analysis/ for its compile database and
# generates only what the sources include (the ui_*.h and moc files).
# Usage: scripts/ci_analyse.sh [files...]   (default: every source we compile)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="${JOBS:-$(nproc)}"

cmake --preset analysis >/dev/null
cmake --build build-analysis -j"$jobs" --target autogen >/dev/null

# Our translation units, from the compile database, into a database of their own.
db="$top/build-analysis/ours"
mkdir -p "$db"
python3 - "$top" "$db/compile_commands.json" "$@" <<'PY'
import json, os, re, sys
top, out, wanted = sys.argv[1], sys.argv[2], {os.path.abspath(f) for f in sys.argv[3:]}
ours = re.compile(r"^" + re.escape(top) + r"/(platform|components|placement|editor|about|app|tests|fuzz|bench|tools)/")
entries = json.load(open(os.path.join(top, "build-analysis", "compile_commands.json")))
keep, seen = [], set()
for e in entries:
    f = os.path.abspath(os.path.join(e["directory"], e["file"]))
    if not ours.match(f) or "_autogen" in f or f in seen or (wanted and f not in wanted):
        continue
    seen.add(f)
    keep.append(e)
json.dump(keep, open(out, "w"), indent=1)
print(f"ci_analyse: {len(keep)} files", file=sys.stderr)
PY
mapfile -t files < <(python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' "$db/compile_commands.json")

status=0
echo "ci_analyse: clang-format" >&2
# Every C++ file of the tree (or those given), as clang-format would lay it out.
if [ "$#" -gt 0 ]; then
    format_files=("$@")
else
    mapfile -t format_files < <(git -C "$top" ls-files '*.cpp' '*.h')
fi
if ! clang-format-14 --dry-run --Werror "${format_files[@]}"; then
    echo "ci_analyse: clang-format would lay out the above otherwise (clang-format-14 -i <file>)" >&2
    status=1
fi

echo "ci_analyse: clang-tidy" >&2
tidy_log="$top/build-analysis/clang-tidy.log"
if ! run-clang-tidy-14 -quiet -p "$db" -j "$jobs" "${files[@]}" 2>&1 |
        sed -E 's/\x1b\[[0-9;]*m//g' >"$tidy_log"; then
    status=1
fi
# The findings alone, without the progress lines.
if grep -E '(warning|error): ' "$tidy_log" | grep -v ' generated\.$' >&2; then status=1; fi
[ "$status" -eq 0 ] || echo "ci_analyse: clang-tidy found the above (full log: $tidy_log)" >&2

echo "ci_analyse: cppcheck" >&2
if ! cppcheck --project="$db/compile_commands.json" --enable=warning,performance,portability \
        --library=qt --library=googletest --library=posix --inline-suppr \
        --suppressions-list="$top/.cppcheck-suppressions" --error-exitcode=1 \
        -j "$jobs" --quiet --template='{file}:{line}: {severity}: {message} [{id}]'; then
    echo "ci_analyse: cppcheck found the above" >&2
    status=1
fi
exit "$status"
