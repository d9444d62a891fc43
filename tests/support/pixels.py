#!/usr/bin/python3
"""Contrasts measured on a screenshot, as the web accessibility guidelines
define them (1:1 to 21:1), for the end-to-end scripts.

  pixels.py core IMAGE X Y W H
      the contrast of the text's glyph cores in the rectangle against its
      background (the rectangle's commonest colour): for each run of text
      pixels along a row, its pixel farthest from the background; the
      median of those over all runs.
  pixels.py changed BEFORE AFTER X Y W H
      the least contrast between a pixel that differs in the two images and
      what was there before, and how many pixels differ.
  pixels.py apart IMAGE X1 X2 Y ROWS
      the greatest contrast between the pixels of columns X1 and X2 over
      ROWS rows from Y.
  pixels.py pair IMAGE X1 Y1 X2 Y2
      the contrast between two pixels: a frame's and the window's beside it.
  pixels.py tones IMAGE X Y W H
      how many colours the rectangle holds: text drawn smoothed has many
      between its own and the background's, jagged text only those two.
  pixels.py room IMAGE X Y W H [X Y W H ...]
      how many columns at the right end of each rectangle hold nothing that
      stands out (1.5:1) from its commonest colour: the least of them, and
      the index of the rectangle that has it. A text cut off at its place's
      edge leaves none.

Each prints its figures; with --at-least N after the command's name it
also exits 1 when the (first) figure is below N.
"""
import collections
import statistics
import subprocess
import sys


def load(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"],
                          capture_output=True, check=True).stdout
    magic, size, _maxval, pixels = data.split(b"\n", 3)
    assert magic == b"P6"
    width, height = map(int, size.split())
    return width, height, pixels


def pixel(image, x, y):
    width, _height, pixels = image
    i = (y * width + x) * 3
    return tuple(pixels[i:i + 3])


def luminance(c):
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2])


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def core(path, x, y, w, h):
    image = load(path)
    rows = [[pixel(image, x + i, y + j) for i in range(w)] for j in range(h)]
    background = collections.Counter(c for row in rows for c in row).most_common(1)[0][0]
    cores = []
    for row in rows:
        best = None
        for c in row + [background]:
            if contrast(c, background) > 1.1:
                best = max(best or 0, contrast(c, background))
            elif best is not None:
                cores.append(best)
                best = None
    if not cores:
        return [1.0, 0]
    return [statistics.median(cores), len(cores)]


def changed(before, after, x, y, w, h):
    a, b = load(before), load(after)
    least, count = 21.0, 0
    for j in range(y, y + h):
        for i in range(x, x + w):
            p, q = pixel(a, i, j), pixel(b, i, j)
            if p != q:
                count += 1
                least = min(least, contrast(p, q))
    return [least if count else 1.0, count]


def apart(path, x1, x2, y, rows):
    image = load(path)
    return [max(contrast(pixel(image, x1, y + j), pixel(image, x2, y + j)) for j in range(rows))]


def pair(path, x1, y1, x2, y2):
    image = load(path)
    return [contrast(pixel(image, x1, y1), pixel(image, x2, y2))]


def tones(path, x, y, w, h):
    image = load(path)
    return [float(len({pixel(image, x + i, y + j) for i in range(w) for j in range(h)}))]


def room(path, *rects):
    image = load(path)
    least, which = None, 0
    for k in range(0, len(rects), 4):
        x, y, w, h = rects[k:k + 4]
        rows = [[pixel(image, x + i, y + j) for i in range(w)] for j in range(h)]
        background = collections.Counter(c for row in rows for c in row).most_common(1)[0][0]
        free = 0
        while free < w and all(contrast(row[w - 1 - free], background) <= 1.5 for row in rows):
            free += 1
        if least is None or free < least:
            least, which = free, k // 4
    return [float(least), which]


def main(argv):
    command, args = argv[1], argv[2:]
    floor = None
    if args and args[0] == "--at-least":
        floor, args = float(args[1]), args[2:]
    files = 2 if command == "changed" else 1
    figures = {"core": core, "changed": changed, "apart": apart, "pair": pair, "tones": tones,
               "room": room}[command](
        *args[:files], *map(int, args[files:]))
    print(" ".join(f"{v:.2f}" if isinstance(v, float) else str(v) for v in figures))
    return 1 if floor is not None and figures[0] < floor else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
