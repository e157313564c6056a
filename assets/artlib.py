"""Drawing helpers for the art generator: a palette-index canvas with simple shapes."""
import math

# ---- palette ---------------------------------------------------------------
# Levels are the engine's 6-bit DAC levels (0..63); the .gpl holds them as 8-bit
# (v << 2 | v >> 4), which converts back exactly.

def expand(v):
    return (v << 2) | (v >> 4)


def lerp(a, b, t):
    return a + (b - a) * t


def ramp(stops, n):
    """n colours along a polyline of 6-bit RGB stops (evenly spaced)."""
    out = []
    for i in range(n):
        t = i / (n - 1) * (len(stops) - 1) if n > 1 else 0
        k = min(int(t), len(stops) - 2) if len(stops) > 1 else 0
        f = t - k
        a, b = stops[k], stops[min(k + 1, len(stops) - 1)]
        out.append(tuple(int(round(lerp(a[j], b[j], f))) for j in range(3)))
    return out


# Named ranges of the palette (first index, count); each is dark -> light.
RANGES = {}
PAL = [(0, 0, 0)] * 256


def put_range(name, first, colours):
    RANGES[name] = (first, len(colours))
    for i, c in enumerate(colours):
        PAL[first + i] = c


def shade(name, t):
    """Index of a range at brightness t (0 darkest .. 1 lightest)."""
    first, n = RANGES[name]
    k = int(round(max(0.0, min(1.0, t)) * (n - 1)))
    return first + k


def build_palette():
    P = PAL
    P[0] = (0, 0, 0)
    ui = {
        1: (3, 3, 5),      # outline black (not 0: 0 is transparent)
        2: (52, 10, 10),   # red
        3: (32, 4, 6),     # dark red
        4: (14, 48, 14),   # green
        5: (6, 28, 8),     # dark green
        6: (14, 28, 58),   # blue
        7: (6, 12, 34),    # dark blue
        8: (62, 54, 14),   # yellow
        9: (60, 36, 8),    # orange
        10: (16, 52, 56),  # cyan
        11: (50, 16, 52),  # magenta
        12: (36, 22, 10),  # brown
        13: (52, 52, 50),  # light grey
        14: (60, 40, 44),  # pink
        15: (62, 62, 58),  # warm white
    }
    for k, v in ui.items():
        P[k] = v
    put_range("grey", 16, [(4, 4, 5), (8, 8, 9), (12, 12, 13), (16, 16, 17), (20, 20, 21),
                           (27, 27, 28), (31, 31, 32), (39, 39, 40), (47, 47, 48)])
    # Copper sky, 25 (top) .. 41 (horizon): night blue to a warm dusk.
    put_range("sky", 25, ramp([(2, 4, 16), (8, 14, 36), (20, 30, 50), (40, 36, 48), (60, 44, 34)], 17))
    put_range("grass", 42, ramp([(2, 10, 2), (8, 26, 4), (18, 42, 8), (40, 58, 22)], 14))
    put_range("dirt", 56, ramp([(8, 4, 2), (20, 11, 5), (34, 21, 10), (48, 34, 20)], 14))
    put_range("stone", 70, ramp([(5, 6, 9), (16, 18, 24), (30, 32, 38), (50, 52, 56)], 14))
    put_range("brick", 84, ramp([(10, 3, 2), (26, 8, 5), (42, 16, 10), (56, 32, 24)], 14))
    put_range("water", 98, ramp([(1, 4, 14), (4, 14, 32), (12, 30, 50), (40, 54, 62)], 14))
    put_range("lava", 112, ramp([(16, 0, 0), (40, 6, 0), (58, 24, 0), (63, 50, 8), (63, 62, 36)], 14))
    put_range("wood", 126, ramp([(10, 5, 2), (24, 12, 4), (40, 24, 10), (54, 38, 20)], 14))
    put_range("gold", 140, ramp([(18, 10, 0), (40, 26, 0), (58, 46, 6), (63, 62, 36)], 14))
    put_range("purple", 154, ramp([(8, 2, 14), (22, 6, 34), (40, 16, 54), (58, 40, 63)], 13))
    P[167] = (43, 43, 43)   # interface mid
    P[168] = (30, 40, 12)   # moss
    P[169] = (35, 35, 35)   # interface dark
    P[170] = (20, 28, 8)    # dark moss
    P[171] = (63, 63, 48)   # pale light
    P[172] = (23, 23, 23)   # interface darkest
    put_range("teal", 173, ramp([(0, 10, 12), (2, 26, 30), (10, 46, 48), (42, 63, 62)], 14))
    put_range("skin", 187, ramp([(16, 6, 4), (36, 18, 12), (54, 34, 26), (63, 52, 44)], 14))
    put_range("far", 201, ramp([(10, 10, 24), (20, 18, 38), (30, 28, 48), (44, 42, 56)], 14))
    put_range("forest", 215, ramp([(1, 6, 4), (4, 14, 8), (8, 24, 12), (16, 36, 18)], 14))
    put_range("snow", 229, ramp([(30, 36, 46), (42, 48, 56), (54, 58, 62), (62, 63, 63)], 14))
    P[243] = (63, 40, 40)   # light red
    P[244] = (36, 60, 36)   # light green
    P[245] = (44, 50, 63)   # light blue
    P[246] = (63, 63, 63)   # interface white
    extra = [(63, 58, 20), (63, 44, 10), (40, 0, 0), (0, 20, 0), (26, 16, 40),
             (50, 50, 20), (8, 8, 20), (60, 60, 60), (12, 6, 2)]
    for i, c in enumerate(extra):
        P[247 + i] = c
    # The four interface greys must be the palette's only exact matches below their
    # own index, so the editor's nearest-colour choice finds them.
    for idx, v in ((246, 63), (167, 43), (172, 23), (169, 35)):
        for j in range(idx):
            assert P[j] != (v, v, v), (idx, j)
    return P


def palette8():
    return [tuple(expand(v) for v in c) for c in PAL]


# ---- canvas -----------------------------------------------------------------

class Canvas:
    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.px = bytearray([fill]) * (w * h)

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y * self.w + x]
        return 0

    def set(self, x, y, c):
        if c is None:
            return
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills x0..x1-1, y0..y1-1."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y * self.w + x] = c

    def hline(self, x0, x1, y, c):
        self.rect(x0, y, x1, y + 1, c)

    def vline(self, x, y0, y1, c):
        self.rect(x, y0, x + 1, y1, c)

    def frame(self, x0, y0, x1, y1, c):
        self.hline(x0, x1, y0, c)
        self.hline(x0, x1, y1 - 1, c)
        self.vline(x0, y0, y1, c)
        self.vline(x1 - 1, y0, y1, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), abs(y1 - y0)
        sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
        err = dx - dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 > -dy:
                err -= dy
                x0 += sx
            if e2 < dx:
                err += dx
                y0 += sy

    def shape(self, inside, colour):
        """Sets every pixel whose centre satisfies inside(x + .5, y + .5); colour may be a
        function of (x, y)."""
        for y in range(self.h):
            for x in range(self.w):
                if inside(x + 0.5, y + 0.5):
                    c = colour(x, y) if callable(colour) else colour
                    self.set(x, y, c)

    def disc(self, cx, cy, r, colour):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def poly(self, pts, colour):
        def inside(x, y):
            n, c = len(pts), False
            j = n - 1
            for i in range(n):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.shape(inside, colour)

    def blit(self, src, ox, oy, transparent=True):
        for y in range(src.h):
            for x in range(src.w):
                c = src.px[y * src.w + x]
                if c or not transparent:
                    self.set(ox + x, oy + y, c)

    def outline(self, colour, around=None):
        """Draws `colour` on transparent pixels next to drawn ones (4-neighbourhood)."""
        old = bytes(self.px)
        for y in range(self.h):
            for x in range(self.w):
                if old[y * self.w + x]:
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    xx, yy = x + dx, y + dy
                    if 0 <= xx < self.w and 0 <= yy < self.h and old[yy * self.w + xx] and \
                            (around is None or old[yy * self.w + xx] in around):
                        self.px[y * self.w + x] = colour
                        break

    def scaled(self, fx, fy):
        out = Canvas(self.w * fx, self.h * fy)
        for y in range(out.h):
            for x in range(out.w):
                out.px[y * out.w + x] = self.px[(y // fy) * self.w + x // fx]
        return out


def hash2(x, y, seed=0):
    """Deterministic noise 0..1 for integer coordinates."""
    h = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def vnoise(x, y, scale, seed=0, period=None):
    """Smooth value noise; with `period` (in cells) it wraps around horizontally."""
    gx, gy = x / scale, y / scale
    x0, y0 = math.floor(gx), math.floor(gy)
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def at(i, j):
        if period:
            i %= period
        return hash2(i, j, seed)
    a, b = at(x0, y0), at(x0 + 1, y0)
    c, d = at(x0, y0 + 1), at(x0 + 1, y0 + 1)
    return lerp(lerp(a, b, fx), lerp(c, d, fx), fy)
