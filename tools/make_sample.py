#!/usr/bin/env python3
"""Writes examples/robna01.dat, the sample save shipped with the editor.

The figures are made up; every byte the editor does not know is varied, so a
byte that moves or changes by mistake shows at once. Run from the top folder:
    python3 tools/make_sample.py
"""
import struct

size = 1024
data = bytearray((i * 37 + 11) % 256 for i in range(size))

players = [
    # money, deposit, properties, shares, total, salary, attack, cards
    (123456, 50000, 5, 1200, 250000, 300, 45, 3),
    (8800, 0, 1, 0, 15000, 250, 10, 0),
    (999999, 999999, 12, 9999, 2500000, 9999, 255, 7),
    (0, 42, 0, 17, -1, 0, 0, 1),
]
for i, (money, deposit, props, shares, total, salary, attack, cards) in enumerate(players):
    b = 128 + 100 * i
    struct.pack_into("<B", data, b + 0, cards)
    struct.pack_into("<i", data, b + 12, money)
    struct.pack_into("<i", data, b + 16, deposit)
    struct.pack_into("<H", data, b + 20, shares)
    struct.pack_into("<B", data, b + 24, props)
    struct.pack_into("<i", data, b + 28, total)
    struct.pack_into("<H", data, b + 44, salary)
    struct.pack_into("<B", data, b + 48, attack)

with open("examples/robna01.dat", "wb") as f:
    f.write(data)
