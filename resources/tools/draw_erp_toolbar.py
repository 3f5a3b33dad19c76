#!/usr/bin/env python3
"""Draws the import windows' toolbar picture strips ResPic/tb_24x24.bmp: cells
of 24 x 24 pixels (settings, reload, machine, save, filter, filter off, select
all, import, exit, open, protocol), and for the transfer import a twelfth,
remove (a bin with a red cross). The top-left pixel of each cell is the
background colour that the picture strip makes transparent.
    resources/tools/draw_erp_toolbar.py Dornik resources/Dornik/ResPic/tb_24x24.bmp
    resources/tools/draw_erp_toolbar.py Selvath resources/Selvath/ResPic/tb_24x24.bmp
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from strip import BG, BLACK, BLUE, BROWN, DARK, GREEN, GREY, NAVY, RED, WHITE, YELLOW, Strip  # noqa: E402

REMOVE = sys.argv[1] == "Selvath"
N = 12 if REMOVE else 11
strip = Strip(N)
put, rect, circle = strip.put, strip.rect, strip.circle


def line(c, x0, y0, x1, y1, col, w=1):
    strip.line(c, x0, y0, x1, y1, col, w, centred=True)


def funnel(c):
    for y in range(4, 12):
        rect(c, 3 + (y - 4), y, 20 - (y - 4), y, YELLOW)
    rect(c, 10, 12, 13, 20, YELLOW)
    line(c, 3, 4, 20, 4, DARK)


# 0 settings: a gear
circle(0, 12, 12, 9, DARK, True)
for a in range(8):
    t = a * math.pi / 4
    rect(0, round(12 + 10 * math.cos(t)) - 1, round(12 + 10 * math.sin(t)) - 1, round(12 + 10 * math.cos(t)) + 1,
         round(12 + 10 * math.sin(t)) + 1, DARK)
circle(0, 12, 12, 4, GREY, True)
# 1 reload: a green ring with an arrow head
circle(1, 12, 12, 9, GREEN, False, 3)
rect(1, 14, 1, 22, 4, BG)
line(1, 15, 2, 21, 2, GREEN, 2)
line(1, 21, 2, 21, 8, GREEN, 2)
# 2 machine: a blue machine body with a spindle
rect(2, 2, 10, 21, 21, BLUE)
rect(2, 9, 3, 14, 10, NAVY)
rect(2, 4, 13, 19, 15, WHITE)
# 3 save: a floppy disk
rect(3, 3, 3, 20, 20, NAVY)
rect(3, 6, 3, 17, 9, WHITE)
rect(3, 7, 13, 16, 20, GREY)
# 4 filter
funnel(4)
# 5 filter off
funnel(5)
line(5, 13, 13, 21, 21, RED, 3)
line(5, 21, 13, 13, 21, RED, 3)
# 6 select all: a grid with marked rows
rect(6, 2, 3, 21, 20, WHITE)
rect(6, 2, 3, 21, 20, DARK, False)
for y in (7, 11, 15):
    line(6, 2, y, 21, y, DARK)
rect(6, 3, 4, 20, 6, BLUE)
rect(6, 3, 8, 20, 10, BLUE)
# 7 import: an arrow into a tray
rect(7, 3, 16, 20, 21, BROWN)
rect(7, 5, 16, 18, 18, BG)
rect(7, 10, 2, 13, 11, GREEN)
for i in range(5):
    rect(7, 7 + i, 11 + i, 16 - i, 11 + i, GREEN)
# 8 exit: a door with a red arrow
rect(8, 4, 2, 14, 21, BROWN)
rect(8, 12, 11, 13, 12, YELLOW)
line(8, 12, 12, 21, 12, RED, 3)
line(8, 17, 8, 21, 12, RED, 2)
line(8, 17, 16, 21, 12, RED, 2)
# 9 open: a folder
rect(9, 2, 6, 10, 8, YELLOW)
rect(9, 2, 8, 21, 20, YELLOW)
rect(9, 2, 8, 21, 20, BROWN, False)
# 10 protocol: a page with lines
rect(10, 5, 2, 18, 21, WHITE)
rect(10, 5, 2, 18, 21, DARK, False)
for y in (6, 9, 12, 15, 18):
    line(10, 8, y, 15, y, NAVY)
# 11 remove: a bin with a red cross
if REMOVE:
    rect(11, 5, 6, 18, 21, GREY)
    rect(11, 5, 6, 18, 21, DARK, False)
    rect(11, 3, 3, 20, 5, DARK)
    rect(11, 9, 1, 14, 3, DARK)
    line(11, 8, 10, 15, 18, RED, 3)
    line(11, 15, 10, 8, 18, RED, 3)

strip.save(sys.argv[2])
