#!/usr/bin/env python3
"""Draws Tavrel's toolbar picture strip ResPic/tb_24x24.bmp: 25 cells of 24 x 24
pixels in one row (23 commands, then the two sort arrows of the grid header).
The top-left pixel of each cell is the background colour that the picture
strip makes transparent. Run it again after changing a drawing:
    resources/tools/draw_toolbar.py resources/Tavrel/ResPic/tb_24x24.bmp
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from strip import BLACK, BLUE, BROWN, DARK, GREEN, GREY, NAVY, RED, WHITE, YELLOW, Strip  # noqa: E402

N = 25
strip = Strip(N)
put, rect, line, tri = strip.put, strip.rect, strip.line, strip.tri


def circle(c, cx, cy, r, col, fill=True, width=1.5):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        return (fill and d <= r) or (not fill and abs(d - r) <= width / 2)

    strip.area(c, inside, col)


def left(c, x, col=BLUE):
    tri(c, [(x, 12), (x + 7, 5), (x + 7, 19)], col)


def right(c, x, col=BLUE):
    tri(c, [(x + 7, 12), (x, 5), (x, 19)], col)


def page(c, x, y, col=WHITE):
    rect(c, x, y, x + 10, y + 13, col)
    rect(c, x, y, x + 10, y + 13, DARK, False)
    for yy in range(y + 3, y + 12, 3):
        line(c, x + 2, yy, x + 8, yy, GREY)


def magnifier(c, col=NAVY):
    circle(c, 9, 9, 6, WHITE)
    circle(c, 9, 9, 6, col, False, 2)
    line(c, 13, 13, 20, 20, col, 3)


def folder(c):
    rect(c, 2, 7, 20, 19, YELLOW)
    rect(c, 2, 5, 9, 7, YELLOW)
    rect(c, 2, 5, 20, 19, BROWN, False)


# 0 Help
circle(c := 0, 12, 12, 10, BLUE)
line(c, 9, 8, 12, 6, WHITE, 2); line(c, 12, 6, 15, 8, WHITE, 2); line(c, 15, 8, 12, 12, WHITE, 2)
rect(c, 11, 12, 12, 14, WHITE); rect(c, 11, 17, 12, 18, WHITE)
# 1..6 moves
rect(1, 4, 5, 6, 19, BLUE); left(1, 8)
left(2, 3); left(2, 11)
left(3, 8)
right(4, 9)
right(5, 5); right(5, 13)
right(6, 9); rect(6, 18, 5, 20, 19, BLUE)
# 7 delete, 8 commit, 9 copy
line(7, 5, 5, 18, 18, RED, 3); line(7, 18, 5, 5, 18, RED, 3)
line(8, 4, 12, 9, 17, GREEN, 3); line(8, 9, 17, 19, 6, GREEN, 3)
page(9, 3, 3); page(9, 10, 8)
# 10, 11 sort ascending and descending
for i, hgt in enumerate((4, 8, 12, 16)):
    rect(10, 3 + i * 4, 20 - hgt, 5 + i * 4, 20, NAVY)
    rect(11, 3 + i * 4, 4 + i * 4, 5 + i * 4, 20, NAVY)
tri(10, [(20, 3), (17, 8), (23, 8)], GREEN); line(10, 20, 8, 20, 14, GREEN, 1)
tri(11, [(20, 20), (17, 15), (23, 15)], GREEN); line(11, 20, 8, 20, 15, GREEN, 1)
# 12 select all
for x in range(3, 21, 2):
    put(12, x, 3, DARK); put(12, x, 20, DARK)
for y in range(3, 21, 2):
    put(12, 3, y, DARK); put(12, 20, y, DARK)
for y in (6, 10, 14):
    rect(12, 6, y, 17, y + 2, BLUE)
# 13 find, 14 find next
magnifier(13)
magnifier(14); right(14, 15, GREEN)
# 15 filter remove: funnel crossed out
tri(15, [(3, 4), (20, 4), (12, 13)], GREY); rect(15, 10, 12, 13, 20, GREY)
line(15, 14, 14, 21, 21, RED, 2); line(15, 21, 14, 14, 21, RED, 2)
# 16 load
folder(16); tri(16, [(15, 9), (11, 14), (19, 14)], GREEN)
# 17 save: a disk
rect(17, 3, 3, 20, 20, NAVY); rect(17, 6, 3, 17, 9, WHITE); rect(17, 7, 13, 16, 20, GREY); rect(17, 13, 4, 15, 8, NAVY)
# 18 exit: a door and an arrow leaving it
rect(18, 4, 3, 13, 20, BROWN); rect(18, 4, 3, 13, 20, BLACK, False); put(18, 11, 12, YELLOW)
line(18, 14, 12, 21, 12, RED, 2); tri(18, [(23, 12), (19, 8), (19, 16)], RED)
# 19 import: an arrow into a tray
rect(19, 3, 15, 20, 20, DARK); rect(19, 5, 15, 18, 17, GREY)
rect(19, 10, 2, 13, 10, GREEN); tri(19, [(11, 15), (6, 10), (17, 10)], GREEN)
# 20 restore: a window with its toolbar docked again
rect(20, 2, 4, 21, 19, WHITE); rect(20, 2, 4, 21, 19, DARK, False); rect(20, 3, 5, 20, 7, BLUE)
for x in range(4, 20, 4):
    rect(20, x, 9, x + 2, 11, NAVY)
# 21 machine: a machine with its control panel
rect(21, 2, 6, 21, 20, GREY); rect(21, 2, 6, 21, 20, DARK, False); rect(21, 4, 8, 12, 14, NAVY)
circle(21, 17, 11, 2, RED); rect(21, 4, 16, 19, 18, DARK)
# 22 add-in: a list entry with a plus
page(22, 2, 3); rect(22, 15, 9, 17, 21, GREEN); rect(22, 10, 14, 22, 16, GREEN)
# 23, 24 the grid header's sort arrows
tri(23, [(12, 7), (6, 16), (18, 16)], DARK)
tri(24, [(12, 16), (6, 7), (18, 7)], DARK)
strip.save(sys.argv[1])
