#!/usr/bin/env python3
"""Lays out the Windows program folder from a build: the program, exactly
the DLLs it imports (followed recursively through the PE import tables with
objdump), the platform and style plugins it loads at run time, stripped.

deploy.py BUILD_DIR OUT_DIR --search DIR [--search DIR ...]

A DLL that is neither found in a search folder nor one Windows itself has
(Wine's built-in set stands for those) fails the deployment; so does a DLL in
the folder that nothing imports. Prints the DLLs it deployed."""
import argparse
import os
import shutil
import subprocess
import sys

MINGW = "x86_64-w64-mingw32"
# Loaded by Qt at run time, never imported: the window system and the style.
PLUGINS = ["platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"]
WINE_SYSTEM = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"


def imports(path):
    out = subprocess.run([f"{MINGW}-objdump", "-p", path], check=True,
                         capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines()
            if "DLL Name:" in line]


def system_dll(name):
    low = name.lower()
    return (low.startswith("api-ms-win-") or low.startswith("ext-ms-")
            or os.path.exists(os.path.join(WINE_SYSTEM, low)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("out")
    ap.add_argument("--search", action="append", default=[])
    ap.add_argument("--plugins", required=True, help="Qt's plugins folder")
    args = ap.parse_args()

    os.makedirs(args.out, exist_ok=True)
    roots = [(os.path.join(args.build, "robna_e.exe"), "robna_e.exe")]
    roots += [(os.path.join(args.plugins, p), p) for p in PLUGINS]
    for src, rel in roots:
        if not os.path.isfile(src):
            sys.exit(f"deploy: {src} is missing")

    found = {}      # lower-case name -> source path
    missing = []
    todo = [src for src, _ in roots]
    while todo:
        for name in imports(todo.pop()):
            key = name.lower()
            if key in found:
                continue
            hit = next((os.path.join(d, n) for d in args.search if os.path.isdir(d)
                        for n in os.listdir(d) if n.lower() == key), None)
            if hit:
                found[key] = hit
                todo.append(hit)
            elif not system_dll(name):
                missing.append(name)
    if missing:
        sys.exit("deploy: no DLL for " + ", ".join(sorted(set(missing))))

    placed = [(src, rel) for src, rel in roots]
    placed += [(src, os.path.basename(src)) for src in found.values()]
    for src, rel in placed:
        dst = os.path.join(args.out, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        subprocess.run([f"{MINGW}-strip", "--strip-unneeded", "-o", dst, src], check=True)

    # Nothing in the folder that no one imports (the plugins aside).
    wanted = {rel.lower() for _, rel in placed}
    for dirpath, _, files in os.walk(args.out):
        for f in files:
            rel = os.path.relpath(os.path.join(dirpath, f), args.out).replace(os.sep, "/")
            if f.lower().endswith(".dll") and rel.lower() not in wanted:
                sys.exit(f"deploy: {rel} is in the folder but nothing loads it")
    for _, rel in sorted(placed, key=lambda p: p[1].lower()):
        if rel.lower().endswith(".dll"):
            print(rel)


if __name__ == "__main__":
    main()
