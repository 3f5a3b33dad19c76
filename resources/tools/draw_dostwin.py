#!/usr/bin/env python3
"""Draws Dostwin's toolbar images ResPic/tb_16x16.bmp: nine cells of 16 x 16
pixels in one row, in the order Open, Refresh, Down, Up, Search, Properties,
SelFont, Close, Info. The top-left pixel of each cell is the background
colour that the picture strip makes transparent. Run it again after changing
a drawing:
    resources/tools/draw_dostwin.py resources/Dostwin/ResPic/tb_16x16.bmp
"""
import struct
import sys

N, W, H = 9, 16, 16
BG = (255, 0, 255)
BLACK, WHITE, GREY, DARK = (0, 0, 0), (255, 255, 255), (192, 192, 192), (96, 96, 96)
BLUE, GREEN, RED, YELLOW, BROWN = (0, 70, 200), (0, 150, 60), (200, 30, 30), (240, 200, 40), (150, 100, 20)
px = [[BG] * (W * N) for _ in range(H)]


def put(c, x, y, col):
    if 0 <= x < W and 0 <= y < H:
        px[y][c * W + x] = col


def rect(c, x0, y0, x1, y1, col, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1):
                put(c, x, y, col)


def line(c, x0, y0, x1, y1, col):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        put(c, round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), col)


def tri(c, pts, col):
    xs = [p[0] for p in pts]; ys = [p[1] for p in pts]
    for y in range(min(ys), max(ys) + 1):
        for x in range(min(xs), max(xs) + 1):
            def side(a, b):
                return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
            s = [side(pts[0], pts[1]), side(pts[1], pts[2]), side(pts[2], pts[0])]
            if all(v >= 0 for v in s) or all(v <= 0 for v in s):
                put(c, x, y, col)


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

row = W * N * 3
pad = (4 - row % 4) % 4
data = b"".join(bytes(b for p in px[y] for b in (p[2], p[1], p[0])) + b"\0" * pad for y in range(H - 1, -1, -1))
head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, W * N, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
with open(sys.argv[1], "wb") as f:
    f.write(head + info + data)
