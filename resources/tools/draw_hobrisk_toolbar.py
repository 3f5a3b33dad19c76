#!/usr/bin/env python3
"""Draws Hobrisk's toolbar picture strip tb_24x24.bmp: 23 cells of 24 x 24
pixels in one row, the record moves (0-5), new, delete, save record (6-8),
a spare (9), open, save, exit, category, action, group, user, remove,
refresh, select all, find, find next, help (10-22). The top-left pixel of
each cell is the background colour that the picture strip makes clear.
    resources/tools/draw_hobrisk_toolbar.py resources/Hobrisk/tb_24x24.bmp
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from strip import BG, BLACK, BLUE, BROWN, DARK, GREEN, GREY, NAVY, RED, WHITE, YELLOW, Strip  # noqa: E402

SKIN = (240, 190, 140)
N = 23
strip = Strip(N)
put, rect, circle = strip.put, strip.rect, strip.circle


def line(c, x0, y0, x1, y1, col, w=1):
    strip.line(c, x0, y0, x1, y1, col, w, centred=True)


def triangle(c, x0, left, col):
    # a filled arrow head pointing left or right, 10 wide
    for i in range(10):
        h = i if left else 9 - i
        rect(c, x0 + i, 12 - h, x0 + i, 12 + h, col)


def person(c, x, col):
    circle(c, x + 5, 7, 4, SKIN, True)
    rect(c, x, 12, x + 10, 21, col)


def page(c):
    rect(c, 5, 2, 18, 21, WHITE)
    rect(c, 5, 2, 18, 21, DARK, False)


# 0-5 record moves: bar and arrows
rect(0, 4, 4, 6, 20, NAVY)
triangle(0, 8, True, NAVY)
triangle(1, 2, True, NAVY)
triangle(1, 11, True, NAVY)
triangle(2, 7, True, NAVY)
triangle(3, 7, False, NAVY)
triangle(4, 3, False, NAVY)
triangle(4, 12, False, NAVY)
triangle(5, 6, False, NAVY)
rect(5, 17, 4, 19, 20, NAVY)
# 6 new record: a page with a green plus
page(6)
rect(6, 10, 6, 13, 17, GREEN)
rect(6, 6, 10, 17, 13, GREEN)
# 7 delete record: a page with a red cross
page(7)
line(7, 7, 6, 16, 17, RED, 3)
line(7, 16, 6, 7, 17, RED, 3)
# 8 save record: a page with a tick
page(8)
line(8, 7, 12, 10, 16, GREEN, 3)
line(8, 10, 16, 16, 7, GREEN, 3)
# 10 open: a folder
rect(10, 2, 6, 10, 8, YELLOW)
rect(10, 2, 8, 21, 20, YELLOW)
rect(10, 2, 8, 21, 20, BROWN, False)
# 11 save: a floppy disk
rect(11, 3, 3, 20, 20, NAVY)
rect(11, 6, 3, 17, 9, WHITE)
rect(11, 7, 13, 16, 20, GREY)
# 12 exit: a door with an arrow
rect(12, 3, 2, 13, 21, BROWN)
rect(12, 11, 11, 12, 13, YELLOW)
line(12, 14, 12, 21, 12, RED, 3)
line(12, 18, 8, 21, 12, RED, 2)
line(12, 18, 16, 21, 12, RED, 2)
# 13 category: a folder tab stack
rect(13, 3, 5, 20, 19, GREY)
rect(13, 3, 5, 20, 19, DARK, False)
rect(13, 3, 3, 10, 5, DARK)
for y in (9, 13, 16):
    line(13, 6, y, 17, y, NAVY)
# 14 action: a lightning bolt
for y in range(2, 13):
    rect(14, 14 - (y - 2) // 2 - 2, y, 14 - (y - 2) // 2 + 1, y, YELLOW)
for y in range(11, 22):
    rect(14, 9 + (21 - y) // 2 - 1, y, 9 + (21 - y) // 2 + 2, y, YELLOW)
# 15 group: two people
person(15, 1, BLUE)
person(15, 12, GREEN)
# 16 user: one person
person(16, 6, BLUE)
# 17 remove: a red cross
line(17, 5, 5, 18, 18, RED, 4)
line(17, 18, 5, 5, 18, RED, 4)
# 18 refresh: a green ring with an arrow head
circle(18, 12, 12, 9, GREEN, False, 3)
rect(18, 14, 1, 22, 4, BG)
line(18, 15, 2, 21, 2, GREEN, 2)
line(18, 21, 2, 21, 8, GREEN, 2)
# 19 select all: rows with a frame
for y in (5, 10, 15):
    rect(19, 4, y, 19, y + 3, BLUE)
rect(19, 2, 3, 21, 20, DARK, False)
# 20 find: a magnifier
circle(20, 9, 9, 7, NAVY, False, 2)
line(20, 14, 14, 21, 21, BROWN, 3)
# 21 find next: a magnifier and an arrow
circle(21, 8, 8, 6, NAVY, False, 2)
line(21, 12, 12, 16, 16, BROWN, 3)
triangle(21, 14, False, GREEN)
# 22 help: a blue circle with a question mark
circle(22, 12, 12, 10, BLUE, True)
rect(22, 9, 6, 15, 8, WHITE)
rect(22, 13, 8, 15, 12, WHITE)
rect(22, 11, 12, 13, 14, WHITE)
rect(22, 11, 17, 13, 19, WHITE)

strip.save(sys.argv[1])
