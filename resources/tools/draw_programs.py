#!/usr/bin/env python3
"""Draws the pictures of the program types that the configuration window
exports into the job manager's add-in list: ResPic/<program type>.bmp, 32 x 32
pixels, a coloured tile with the type's letters. Run it again after a change:
    resources/tools/draw_programs.py resources/Tavrel/ResPic
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from strip import save_bmp  # noqa: E402

S = 32
# 5 x 7 glyphs of the letters the tiles use.
FONT = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'I': ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'V': ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "11011", "10001"],
    'X': ["10001", "01010", "00100", "00100", "00100", "01010", "10001"],
}
TYPES = {
    'Word': ("W", (40, 80, 170)),
    'Excel': ("X", (30, 120, 60)),
    'AcLt': ("LT", (180, 40, 40)),
    'Acad': ("AC", (200, 30, 30)),
    'Inventor': ("IV", (200, 140, 20)),
    'SolidEdge': ("SE", (60, 140, 160)),
    'SolidWorks': ("SW", (170, 30, 50)),
    'MasterCam': ("MC", (90, 60, 150)),
    'TopSolid': ("TS", (40, 110, 130)),
}


def tile(letters, colour):
    px = [[(255, 255, 255)] * S for _ in range(S)]
    for y in range(2, S - 2):
        for x in range(2, S - 2):
            corner = (x < 4 or x > S - 5) and (y < 4 or y > S - 5)
            px[y][x] = (255, 255, 255) if corner else colour
    scale = 3 if len(letters) == 1 else 2
    width = len(letters) * 5 * scale + (len(letters) - 1) * scale
    x0 = (S - width) // 2
    y0 = (S - 7 * scale) // 2
    for i, ch in enumerate(letters):
        for gy, row in enumerate(FONT[ch]):
            for gx, bit in enumerate(row):
                if bit == '1':
                    for dy in range(scale):
                        for dx in range(scale):
                            px[y0 + gy * scale + dy][x0 + i * 6 * scale + gx * scale + dx] = (255, 255, 255)
    return px


for name, (letters, colour) in TYPES.items():
    save_bmp(os.path.join(sys.argv[1], name + '.bmp'), tile(letters, colour))
