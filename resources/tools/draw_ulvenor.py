#!/usr/bin/env python3
"""Draws Ulvenor's picture strip ResPic/tb_24x24.bmp: 35 cells of 24 x 24
pixels in one row. Cells 0 help, 5 expand, 7 remove, 13 filter, 17 merge,
18 filter off, 23 merge all, 29 run, 34 requery; 30 to 33 the tree's module,
registry, database and both-sources pictures; the others stay empty.
    resources/tools/draw_ulvenor.py resources/Ulvenor/ResPic/tb_24x24.bmp
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from strip import BLUE, GREEN, GREY, RED, WHITE, YELLOW, Strip  # noqa: E402

DARK, TEAL = (64, 64, 64), (0, 150, 150)
N = 35
strip = Strip(N)
put, rect, circle = strip.put, strip.rect, strip.disc


def line(c, x0, y0, x1, y1, col, w=2):
    strip.line(c, x0, y0, x1, y1, col, w)


# 0 help: a blue disc with a question mark
circle(0, 12, 12, 10, BLUE); line(0, 9, 8, 14, 7, WHITE); line(0, 14, 7, 14, 12, WHITE); line(0, 14, 12, 12, 14, WHITE)
rect(0, 11, 17, 13, 19, WHITE)
# 5 expand: a tree with an open branch
rect(5, 3, 3, 9, 7, DARK, False); line(5, 6, 8, 6, 19, DARK, 1); line(5, 6, 12, 12, 12, DARK, 1); line(5, 6, 19, 12, 19, DARK, 1)
rect(5, 13, 10, 20, 14, GREEN); rect(5, 13, 17, 20, 21, GREEN)
# 7 remove: a red cross
line(7, 4, 4, 19, 19, RED, 3); line(7, 19, 4, 4, 19, RED, 3)
# 13 filter: a funnel
for y in range(4, 13):
    rect(13, 2 + (y - 4), y, 21 - (y - 4), y, BLUE)
rect(13, 10, 13, 13, 21, BLUE)
# 17 merge: two arrows into one
line(17, 3, 4, 11, 12, TEAL); line(17, 3, 20, 11, 12, TEAL); line(17, 11, 12, 20, 12, TEAL); line(17, 17, 9, 20, 12, TEAL)
line(17, 17, 15, 20, 12, TEAL)
# 18 filter off: the funnel struck through
for y in range(4, 13):
    rect(18, 2 + (y - 4), y, 21 - (y - 4), y, GREY)
rect(18, 10, 13, 13, 21, GREY); line(18, 3, 20, 20, 3, RED, 2)
# 23 merge all: merge arrows twice
for off in (0, 8):
    line(23, 2, 2 + off, 9, 6 + off, TEAL); line(23, 2, 10 + off, 9, 6 + off, TEAL); line(23, 9, 6 + off, 20, 6 + off, TEAL)
# 29 run: a green triangle
for x in range(5, 20):
    h = (x - 5) * 8 // 15
    rect(29, x, 4 + h, x, 19 - h, GREEN)
# 34 requery: a circular arrow
for i in range(0, 300, 10):
    import math
    a = math.radians(i)
    put(34, round(12 + 8 * math.cos(a)), round(12 + 8 * math.sin(a)), BLUE)
    put(34, round(12 + 7 * math.cos(a)), round(12 + 7 * math.sin(a)), BLUE)
line(34, 20, 4, 20, 12, BLUE); line(34, 14, 12, 20, 12, BLUE)
# 30 module: a folder
rect(30, 2, 6, 10, 8, YELLOW); rect(30, 2, 8, 21, 19, YELLOW); rect(30, 2, 8, 21, 19, DARK, False)
# 31 registry machine: a blue cube
rect(31, 4, 6, 19, 19, BLUE); rect(31, 4, 6, 19, 19, DARK, False); rect(31, 7, 9, 16, 12, WHITE)
# 32 database machine: a cylinder
rect(32, 5, 6, 18, 19, GREEN); rect(32, 5, 5, 18, 7, WHITE); rect(32, 5, 5, 18, 19, DARK, False)
# 33 both: cube and cylinder side by side
rect(33, 2, 6, 10, 19, BLUE); rect(33, 13, 6, 21, 19, GREEN); rect(33, 13, 5, 21, 7, WHITE)
strip.save(sys.argv[1])
