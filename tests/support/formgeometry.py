#!/usr/bin/env python3
"""Prints where each control of a Qt Designer form lies in its window.

Usage: formgeometry.py FORM.ui
One line per control with a geometry: "name x y width height", x and y in
the window's own coordinates (the offsets of the controls it lies in added
up), as the scripts that click the real program need them.
"""
import sys
import xml.etree.ElementTree as ElementTree


def geometry(widget):
    for prop in widget.findall("property"):
        if prop.get("name") == "geometry":
            rect = prop.find("rect")
            return tuple(int(rect.find(k).text) for k in ("x", "y", "width", "height"))
    return None


def walk(widget, ox, oy, out):
    for child in widget.findall("widget"):
        rect = geometry(child)
        x, y = ox, oy
        if rect:
            x, y = ox + rect[0], oy + rect[1]
            out.append((child.get("name"), x, y, rect[2], rect[3]))
        walk(child, x, y, out)


def main():
    top = ElementTree.parse(sys.argv[1]).getroot().find("widget")
    out = []
    # The top widget's own geometry is the window's place, not an offset.
    walk(top, 0, 0, out)
    for row in out:
        print(*row)


if __name__ == "__main__":
    main()
