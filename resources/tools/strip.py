"""Picture strips of the toolbars: cells of W x H pixels in one row, drawn by
cell number and saved as a 24-bit bottom-up BMP. The top-left pixel of each
cell is the background colour that the strip makes transparent."""
import math
import struct

BG = (255, 0, 255)
BLACK, WHITE, GREY, DARK = (0, 0, 0), (255, 255, 255), (192, 192, 192), (96, 96, 96)
BLUE, NAVY, GREEN, RED, YELLOW, BROWN = (0, 90, 200), (0, 40, 120), (0, 150, 60), (200, 30, 30), (240, 200, 40), (150, 100, 20)


def save_bmp(path, px):
    """px: rows of (r, g, b), top row first."""
    width, height = len(px[0]), len(px)
    pad = (4 - (width * 3) % 4) % 4
    data = b"".join(bytes(v for (r, g, b) in px[y] for v in (b, g, r)) + b"\0" * pad for y in range(height - 1, -1, -1))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + data)


class Strip:
    def __init__(self, cells, w=24, h=24):
        self.n, self.w, self.h = cells, w, h
        self.px = [[BG] * (w * cells) for _ in range(h)]

    def put(self, c, x, y, col):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][c * self.w + x] = col

    def rect(self, c, x0, y0, x1, y1, col, fill=True):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or x in (x0, x1) or y in (y0, y1):
                    self.put(c, x, y, col)

    def area(self, c, inside, col):
        """Every pixel of the cell where inside(x, y) holds."""
        for y in range(self.h):
            for x in range(self.w):
                if inside(x, y):
                    self.put(c, x, y, col)

    def line(self, c, x0, y0, x1, y1, col, w=1, centred=False):
        """A line of w x w dots, each centred on the line or hanging right and down from it."""
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        lo, hi = (w // 2, (w - 1) // 2) if centred else (0, w - 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            self.rect(c, x - lo, y - lo, x + hi, y + hi, col)

    def tri(self, c, pts, col):
        (ax, ay), (bx, by), (cx, cy) = pts

        def inside(x, y):
            d = ((x - bx) * (ay - by) - (ax - bx) * (y - by), (x - cx) * (by - cy) - (bx - cx) * (y - cy),
                 (x - ax) * (cy - ay) - (cx - ax) * (y - ay))
            return all(v >= 0 for v in d) or all(v <= 0 for v in d)

        self.area(c, inside, col)

    def circle(self, c, cx, cy, r, col, fill=False, w=2):
        """A disc, or a ring w pixels wide inside the radius."""
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            return (fill and d <= r) or (not fill and r - w < d <= r)

        self.area(c, inside, col)

    def disc(self, c, cx, cy, r, col):
        self.area(c, lambda x, y: math.hypot(x - cx, y - cy) <= r, col)

    def save(self, path):
        for c in range(self.n):
            self.px[0][c * self.w] = BG  # the transparent colour of each cell
        save_bmp(path, self.px)
