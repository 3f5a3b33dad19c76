#!/usr/bin/env python3
"""Draws Dostwin's toolbar images ResPic/tb_16x16.bmp: nine cells of 16 x 16
pixels in one row, in the order Open, Refresh, Down, Up, Search, Properties,
SelFont, Close, Info. The top-left pixel of each cell is the background
colour that the picture strip makes transparent. Run it again after changing
a drawing:
    resources/tools/draw_dostwin.py resources/Dostwin/ResPic/tb_16x16.bmp
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from strip import BLACK, BROWN, DARK, GREEN, GREY, RED, WHITE, YELLOW, Strip  # noqa: E402

BLUE = (0, 70, 200)
N, W, H = 9, 16, 16
strip = Strip(N, W, H)
put, rect, line, tri = strip.put, strip.rect, strip.line, strip.tri


# 0 Open: a folder
rect(0, 1, 4, 6, 5, BROWN); rect(0, 1, 5, 14, 13, YELLOW); rect(0, 1, 5, 14, 13, BROWN, False)
# 1 Refresh: two arrows in a circle
for x0, y0, x1, y1 in ((4, 3, 11, 3), (12, 4, 12, 8), (3, 8, 3, 12), (4, 13, 11, 13)):
    line(1, x0, y0, x1, y1, GREEN)
tri(1, [(10, 6), (14, 6), (12, 9)], GREEN); tri(1, [(1, 10), (5, 10), (3, 7)], GREEN)
# 2 Down, 3 Up: arrows
rect(2, 6, 2, 9, 8, BLUE); tri(2, [(2, 8), (13, 8), (7, 14)], BLUE)
rect(3, 6, 7, 9, 13, BLUE); tri(3, [(2, 7), (13, 7), (7, 1)], BLUE)
# 4 Search: a magnifier
for y in range(H):
    for x in range(W):
        d = (x - 6) ** 2 + (y - 6) ** 2
        if 12 <= d <= 24:
            put(4, x, y, DARK)
        elif d < 12:
            put(4, x, y, WHITE)
for i in range(5):
    line(4, 9 + i, 10 + i, 10 + i, 9 + i, BLACK)
# 5 Properties: a sheet with check marks
rect(5, 2, 1, 13, 14, WHITE); rect(5, 2, 1, 13, 14, DARK, False)
for y in (4, 8, 12):
    line(5, 4, y, 5, y + 1, GREEN); line(5, 5, y + 1, 7, y - 1, GREEN); line(5, 9, y, 11, y, BLACK)
# 6 SelFont: a letter A
line(6, 2, 14, 7, 1, BLACK); line(6, 3, 14, 8, 1, BLACK); line(6, 8, 1, 13, 14, BLACK); line(6, 9, 1, 14, 14, BLACK)
line(6, 5, 9, 10, 9, RED); line(6, 5, 10, 10, 10, RED)
# 7 Close: a door with an arrow out
rect(7, 2, 1, 9, 14, BROWN); rect(7, 3, 2, 8, 13, GREY); put(7, 7, 8, BLACK)
line(7, 9, 8, 14, 8, RED); tri(7, [(12, 5), (12, 11), (15, 8)], RED)
# 8 Info: an i in a circle
for y in range(H):
    for x in range(W):
        if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 52:
            put(8, x, y, BLUE)
rect(8, 7, 3, 8, 4, WHITE); rect(8, 7, 6, 8, 12, WHITE); rect(8, 6, 12, 9, 12, WHITE)

strip.save(sys.argv[1])
