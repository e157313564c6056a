#!/usr/bin/env python3
"""Draws the editor's art and the demo tile set as indexed PNG sources.

Run once after changing it: `python3 assets/gen_art.py`. It writes the PNG sheets, their
layout files (.txt) and palette.gpl into assets/; the build converts those with trvtool.
The PNGs can equally be edited by hand in any editor that keeps indexed colour."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artlib import Canvas, build_palette, palette8, shade, hash2, vnoise, RANGES, PAL, expand  # noqa: E402
from font5 import draw_text, text_width, bits  # noqa: E402
from pngio import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

WHITE, MID, DARK2, DARK = 246, 167, 172, 169   # the interface greys (63, 43, 23, 35)
INK = 1                                          # outline black (0 is transparent)


# ---- sheets -------------------------------------------------------------------

def write_sheet(name, frames, columns=8):
    """frames: list of (Canvas, next, speed, cycle). Writes NAME.png and NAME.txt."""
    same = len({(c.w, c.h) for c, *_ in frames}) == 1
    cw = max(c.w for c, *_ in frames) + (0 if same else 1)
    ch = max(c.h for c, *_ in frames) + (0 if same else 1)
    cols = min(columns, len(frames))
    rows = (len(frames) + cols - 1) // cols
    sheet = Canvas(cw * cols, ch * rows)
    lines = ["# " + name + ": frame K X Y WIDTH HEIGHT NEXT SPEED CYCLE", "xas"]
    for k, (c, nxt, speed, cycle) in enumerate(frames):
        x, y = (k % cols) * cw, (k // cols) * ch
        sheet.blit(c, x, y, transparent=False)
        lines.append("frame %d %d %d %d %d %d %d %d" % (k, x, y, c.w, c.h, nxt, speed, cycle))
    write_png(os.path.join(HERE, name + ".png"), sheet.w, sheet.h, sheet.px, palette8())
    with open(os.path.join(HERE, name + ".txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def still(c):
    return (c, 0, 0, 0)


# ---- palette ----------------------------------------------------------------

def write_gpl():
    lines = ["GIMP Palette", "Name: Kado", "Columns: 16", "#",
             "# Levels are 6-bit DAC levels shown as 8-bit ((v << 2) | (v >> 4)).",
             "# 246, 167, 172, 169: interface greys. 25..41: copper sky gradient."]
    names = {}
    for n, (first, count) in RANGES.items():
        for i in range(count):
            names[first + i] = "%s %d" % (n, i)
    names.update({0: "transparent black", 1: "outline", 246: "interface white", 167: "interface mid",
                  172: "interface darkest", 169: "interface dark"})
    for i, c in enumerate(palette8()):
        lines.append("%3d %3d %3d\t%s" % (c[0], c[1], c[2], names.get(i, "colour %d" % i)))
    with open(os.path.join(HERE, "palette.gpl"), "w") as f:
        f.write("\n".join(lines) + "\n")


# ---- charset: 64 glyphs of 7 x 6, white with a dark shadow ---------------------

def charset():
    sheet = Canvas(16 * 7, 4 * 6)
    for code in range(32, 96):
        g = code - 32
        draw_text(sheet, (g % 16) * 7, (g // 16) * 6, chr(code), WHITE, shadow=INK)
    write_png(os.path.join(HERE, "charset.png"), sheet.w, sheet.h, sheet.px, palette8(),
              texts=[("trv-chr", "count 64")])


# ---- the editor's art table --------------------------------------------------

def bevel(w, h, pressed=False):
    c = Canvas(w, h, DARK if pressed else MID)
    light, dark = (DARK2, WHITE) if pressed else (WHITE, DARK2)
    c.hline(0, w, 0, light)
    c.vline(0, 0, h, light)
    c.hline(0, w, h - 1, dark)
    c.vline(w - 1, 0, h, dark)
    return c


def button(draw, w=16, h=16):
    """The normal and the under-the-pointer picture of a button."""
    out = []
    for pressed in (False, True):
        c = bevel(w, h, pressed)
        draw(c, 1 if pressed else 0)
        out.append(c)
    return out


def icon_folder(c, d):
    c.poly([(2 + d, 4 + d), (7 + d, 4 + d), (8 + d, 5 + d), (13 + d, 5 + d), (13 + d, 13 + d), (2 + d, 13 + d)],
           shade("gold", 0.35))
    c.poly([(4 + d, 8 + d), (15 + d, 8 + d), (13 + d, 13 + d), (2 + d, 13 + d)], shade("gold", 0.75))
    c.hline(4 + d, 14 + d, 8 + d, shade("gold", 0.95))
    # green arrow coming out
    c.poly([(9 + d, 1 + d), (13 + d, 4.5 + d), (10.5 + d, 4.5 + d), (10.5 + d, 7 + d), (7.5 + d, 7 + d),
            (7.5 + d, 4.5 + d), (5 + d, 4.5 + d)], 4)


def icon_floppy(c, d):
    c.rect(3 + d, 2 + d, 13 + d, 14 + d, 6)
    c.frame(3 + d, 2 + d, 13 + d, 14 + d, 7)
    c.rect(5 + d, 2 + d, 11 + d, 6 + d, 13)
    c.rect(8 + d, 3 + d, 10 + d, 5 + d, 7)
    c.rect(5 + d, 8 + d, 11 + d, 14 + d, 15)
    c.hline(6 + d, 10 + d, 10 + d, DARK)
    c.hline(6 + d, 10 + d, 12 + d, DARK)


def icon_quit(c, d):
    c.rect(3 + d, 2 + d, 10 + d, 14 + d, INK)                       # doorway
    c.poly([(3 + d, 2 + d), (8 + d, 4 + d), (8 + d, 15 + d), (3 + d, 14 + d)], shade("wood", 0.6))
    c.set(7 + d, 9 + d, shade("gold", 0.9))
    c.poly([(9 + d, 7 + d), (12 + d, 7 + d), (12 + d, 5 + d), (15 + d, 8.5 + d), (12 + d, 12 + d),
            (12 + d, 10 + d), (9 + d, 10 + d)], 2)


def icon_check(c, d):
    c.poly([(2 + d, 10 + d), (5 + d, 7 + d), (7 + d, 10 + d), (12 + d, 3 + d), (15 + d, 5 + d),
            (7 + d, 15 + d)], 4 if not d else 244)
    c.outline(5)


def icon_cross(c, d):
    col = 2 if not d else 243
    c.poly([(3 + d, 5 + d), (5 + d, 3 + d), (13 + d, 13 + d), (11 + d, 15 + d)], col)
    c.poly([(11 + d, 3 + d), (13 + d, 5 + d), (5 + d, 15 + d), (3 + d, 13 + d)], col)


def icon_size(c, d):
    c.rect(5 + d, 5 + d, 11 + d, 11 + d, shade("grass", 0.6))
    c.frame(5 + d, 5 + d, 11 + d, 11 + d, INK)
    for (x0, y0, sx, sy) in ((2, 2, 1, 1), (13, 2, -1, 1), (2, 13, 1, -1), (13, 13, -1, -1)):
        x, y = x0 + d, y0 + d
        c.line(x, y, x + 2 * sx, y + 2 * sy, INK)
        c.line(x, y, x + 2 * sx, y, INK)
        c.line(x, y, x, y + 2 * sy, INK)


def icon_about(c, d):
    c.disc(8 + d, 8 + d, 6, 6)
    draw_text(c, 6 + d, 6 + d, "?", WHITE)


def icon_tiles(c, d):
    cols = [("grass", 0.6), ("brick", 0.5), ("water", 0.6), ("stone", 0.6)]
    for i, (n, t) in enumerate(cols):
        x, y = 3 + d + (i % 2) * 5, 3 + d + (i // 2) * 5
        c.rect(x, y, x + 5, y + 5, shade(n, t))
        c.hline(x, x + 5, y, shade(n, t + 0.3))
    c.frame(2 + d, 2 + d, 14 + d, 14 + d, INK)


def icon_palette(c, d):
    c.shape(lambda x, y: ((x - 8.5 - d) / 6.5) ** 2 + ((y - 8.5 - d) / 5.5) ** 2 <= 1
            and (x - 10.5 - d) ** 2 + (y - 11 - d) ** 2 > 2.2, shade("wood", 0.75))
    for (x, y, col) in ((5, 6, 2), (8, 5, 8), (11, 6, 4), (5, 9, 6), (8, 8, 11)):
        c.rect(x + d, y + d, x + 2 + d, y + 2 + d, col)


def icon_clear(c, d):
    c.poly([(3 + d, 10 + d), (9 + d, 4 + d), (14 + d, 9 + d), (8 + d, 15 + d)], 14)
    c.poly([(3 + d, 10 + d), (6 + d, 7 + d), (11 + d, 12 + d), (8 + d, 15 + d)], 6)
    c.line(2 + d, 3 + d, 4 + d, 5 + d, DARK2)
    c.line(5 + d, 1 + d, 6 + d, 3 + d, DARK2)


def icon_library(c, d):
    for i, col in enumerate((2, 4, 6)):
        x = 3 + d + i * 4
        c.rect(x, 3 + d + (i % 2), x + 3, 14 + d, col)
        c.hline(x, x + 3, 5 + d + (i % 2), shade("gold", 0.9))
        c.hline(x, x + 3, 11 + d, shade("gold", 0.9))
    c.hline(2 + d, 15 + d, 14 + d, shade("wood", 0.4))


def mountains(c, d, grey):
    back = shade("far", 0.85) if not grey else DARK2
    front = shade("grass", 0.6) if not grey else DARK
    c.rect(2 + d, 2 + d, 14 + d, 14 + d, shade("sky", 0.3) if not grey else 13)
    c.poly([(2 + d, 12 + d), (6 + d, 5 + d), (10 + d, 11 + d), (14 + d, 6 + d), (14 + d, 14 + d), (2 + d, 14 + d)],
           back)
    c.poly([(2 + d, 14 + d), (2 + d, 11 + d), (8 + d, 9 + d), (14 + d, 12 + d), (14 + d, 14 + d)], front)


def icon_parallax(on):
    def draw(c, d):
        mountains(c, 0, not on)
        c.frame(2, 2, 14, 14, INK)
        if not on:
            c.line(3, 13, 13, 3, 2)
            c.line(4, 13, 13, 4, 2)
    return draw


def icon_info(c, d):
    c.rect(3 + d, 2 + d, 14 + d, 14 + d, 15)
    c.frame(3 + d, 2 + d, 14 + d, 14 + d, INK)
    for i, (h, col) in enumerate(((4, 4), (8, 8), (6, 2))):
        x = 5 + d + i * 3
        c.rect(x, 13 + d - h, x + 2, 13 + d, col)


def icon_copper(c, d):
    for i in range(10):
        c.hline(3 + d, 14 + d, 3 + d + i, 25 + (i * 16) // 9)
    c.frame(2 + d, 2 + d, 15 + d, 14 + d, INK)


def icon_layer(c, d):
    c.rect(1 + d, 2 + d, 15 + d, 14 + d, shade("wood", 0.55))
    c.frame(1 + d, 2 + d, 15 + d, 14 + d, shade("wood", 0.25))
    c.rect(3 + d, 4 + d, 13 + d, 12 + d, shade("sky", 0.3))
    c.poly([(3 + d, 11 + d), (7 + d, 6 + d), (10 + d, 9 + d), (13 + d, 7 + d), (13 + d, 12 + d), (3 + d, 12 + d)],
           shade("far", 0.85))
    c.hline(3 + d, 13 + d, 11 + d, shade("grass", 0.6))
    c.disc(10.5 + d, 5.5 + d, 1.2, 8)


def icon_light(c, d):
    c.disc(8 + d, 6.5 + d, 4.6, 8 if not d else 171)
    c.disc(7 + d, 5.5 + d, 1.5, 171 if not d else WHITE)
    c.rect(6 + d, 11 + d, 11 + d, 14 + d, 13)
    c.hline(6 + d, 11 + d, 12 + d, DARK)
    for (x0, y0, x1, y1) in ((2, 2, 3, 3), (14, 2, 13, 3), (1, 7, 2, 7), (15, 7, 14, 7)):
        c.line(x0 + d, y0 + d, x1 + d, y1 + d, 8)


def arrow_button(up):
    out = []
    for pressed in (False, True):
        c = bevel(15, 8, pressed)
        d = 1 if pressed else 0
        if up:
            c.poly([(7.5 + d, 1.5 + d), (11.5 + d, 6 + d), (3.5 + d, 6 + d)], INK)
        else:
            c.poly([(3.5 + d, 2 + d), (11.5 + d, 2 + d), (7.5 + d, 6.5 + d)], INK)
        out.append(c)
    return out


def pointer():
    c = Canvas(11, 16)
    pts = [(0.2, 0.2), (0.2, 13), (3.3, 10.2), (5.6, 15.2), (7.6, 14.3), (5.4, 9.4), (9.6, 9.4)]
    c.poly(pts, WHITE)
    c.outline(INK)
    c.set(0, 0, WHITE)
    return c


def digit(ch):
    c = Canvas(7, 7, INK)
    draw_text(c, 1, 1, ch, WHITE)
    return c


def start_marker(n):
    s = n / 16
    c = Canvas(n, n)
    c.rect(int(3 * s), int(1 * s), int(3 * s) + max(1, int(s)), n - int(s), shade("stone", 0.85))
    c.shape(lambda x, y: 4 * s <= x <= 13.5 * s and 1.5 * s + 0.8 * s * math.sin(x / s * 0.9) <= y
            <= 7.5 * s + 0.8 * s * math.sin(x / s * 0.9), lambda x, y: shade("grass", 0.55 + 0.25 * math.sin(x / s)))
    draw_text(c, int(6 * s), int(2.5 * s), "S", WHITE, sx=max(1, int(s * 0.6)), sy=max(1, int(s * 0.6)))
    c.rect(int(1 * s), n - int(2 * s), int(7 * s), n, shade("stone", 0.5))
    c.outline(INK)
    return c


def emblem():
    c = Canvas(32, 40, DARK)
    for y in range(28):
        c.hline(1, 31, y + 1, 25 + (y * 16) // 27)
    c.poly([(1, 22), (8, 12), (14, 20), (22, 9), (31, 19), (31, 29), (1, 29)], shade("far", 0.45))
    for x in range(1, 31):
        h = 23 + int(2 * math.sin(x * 0.45))
        c.vline(x, h, 29, shade("grass", 0.5 + 0.2 * math.sin(x)))
    c.disc(24, 7, 2.5, 171)
    c.frame(0, 0, 32, 30, INK)
    c.rect(0, 30, 32, 40, MID)
    c.hline(0, 32, 30, WHITE)
    c.hline(0, 32, 39, DARK2)
    draw_text(c, 16 - text_width("KADO") // 2, 32, "KADO", WHITE, shadow=INK)
    return c


def art(n):
    t = [None] * 49
    t[0] = pointer()
    t[1], t[2] = arrow_button(True)
    t[3], t[4] = arrow_button(False)
    t[5], t[6] = button(icon_folder)
    t[7], t[8] = button(icon_floppy)
    t[9], t[10] = button(icon_quit)
    t[11], t[12] = button(icon_check, 16, 20)
    t[13], t[14] = button(icon_cross, 16, 20)
    t[15], t[16] = button(icon_size)
    t[17], t[18] = button(icon_about)
    t[19] = emblem()
    t[20], t[21] = button(icon_tiles)
    t[22], t[23] = button(icon_palette)
    t[24], t[25] = button(icon_clear)
    t[26], t[27] = button(icon_library)
    for i in range(1, 10):
        t[27 + i] = digit(str(i))
    t[37] = button(icon_parallax(False))[0]
    t[38] = button(icon_parallax(True))[0]
    t[39], t[40] = button(icon_info)
    t[41], t[42] = button(icon_copper)
    t[43] = start_marker(n)
    t[44], t[45] = button(icon_layer)
    t[46], t[47] = button(icon_light)
    t[48] = digit("0")
    write_sheet("art%d" % n, [still(c) for c in t])


# ---- tiles ---------------------------------------------------------------------

class T:
    """Tile painting helpers for an n x n tile (coordinates in 16ths of a tile)."""

    def __init__(self, n, seed):
        self.n, self.s, self.seed = n, n / 16, seed
        self.c = Canvas(n, n)

    def fill(self, f, y0=0.0, y1=16.0):
        """f(u, v, x, y) -> colour or None; u, v in 16ths; x, y pixels."""
        s = self.s
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(self.n):
                col = f((x + 0.5) / s, (y + 0.5) / s, x, y)
                if col is not None:
                    self.c.set(x, y, col)

    def noise(self, x, y, scale, k=0):
        return vnoise(x, y, scale * self.s, self.seed + k, period=max(1, round(self.n / (scale * self.s))))

    def grain(self, x, y, k=0):
        return hash2(x % self.n, y, self.seed * 7 + k)


def dirt(t, dark=0.0):
    t.fill(lambda u, v, x, y: shade("dirt", 0.35 + 0.3 * t.noise(x, y, 5) + 0.2 * t.grain(x, y) - dark))


def grass_top(t, base="dirt"):
    if base == "dirt":
        dirt(t)
    else:
        stone_block(t)

    def f(u, v, x, y):
        edge = 5 + 1.5 * math.sin(u * 1.7 + 1) + 0.8 * math.sin(u * 3.1)
        if v < edge:
            return shade("grass", 0.45 + 0.35 * (1 - v / 6) + 0.2 * t.grain(x, y, 3))
        if v < edge + 1:
            return shade("grass", 0.15)
        return None
    t.fill(f)
    for k in range(5):
        bx = int((1 + k * 3.2) * t.s)
        t.c.line(bx, int(2 * t.s), bx + 1, 0, shade("grass", 0.95))


def rocks(t):
    dirt(t)
    for (cx, cy, r) in ((4, 10, 2.2), (11, 6, 1.8), (12, 13, 2.0)):
        t.c.disc(cx * t.s, cy * t.s, r * t.s, lambda x, y: shade("stone", 0.45 + 0.4 * ((y / t.s) < cy - 0.5)))


def stone_block(t, dark=0.0):
    def f(u, v, x, y):
        row = int(v // 8)
        off = 0 if row % 2 == 0 else 8
        uu = (u + off) % 16
        if v % 8 < 0.9 or uu % 16 < 0.9:
            return shade("stone", 0.12 - dark)
        base = 0.45 + 0.25 * t.noise(x, y, 4) + 0.1 * t.grain(x, y) - dark
        if v % 8 < 2:
            base += 0.2
        if v % 8 > 7:
            base -= 0.15
        return shade("stone", base)
    t.fill(f)


def bevelled(t, name, light, dark, inner, width=1):
    """A tile with a light top-left and a dark bottom-right edge around `inner`."""
    def f(u, v, x, y):
        if u < width or v < width:
            return shade(name, light)
        if u > 16 - width or v > 16 - width:
            return shade(name, dark)
        return inner(u, v, x, y)
    t.fill(f)


def big_block(t):
    bevelled(t, "stone", 0.85, 0.15, lambda u, v, x, y: shade("stone", 0.5 + 0.15 * t.noise(x, y, 6) + 0.1 * t.grain(x, y)))
    t.c.rect(int(5 * t.s), int(5 * t.s), int(11 * t.s), int(11 * t.s), shade("stone", 0.4))
    t.c.hline(int(5 * t.s), int(11 * t.s), int(5 * t.s), shade("stone", 0.3))


def bricks(t, moss=False):
    def f(u, v, x, y):
        row = int(v // 4)
        off = 0 if row % 2 == 0 else 4
        if v % 4 < 0.9 or (u + off) % 8 < 0.9:
            return shade("stone", 0.3)
        b = 0.45 + 0.15 * hash2(int((u + off) // 8), row, t.seed) + 0.12 * t.grain(x, y)
        if v % 4 < 1.8:
            b += 0.15
        if moss and t.noise(x, y, 3, 5) > 0.58 - 0.02 * v:
            return shade("grass", 0.25 + 0.3 * t.grain(x, y, 1))
        return shade("brick", b)
    t.fill(f)


def plank(t):
    def f(u, v, x, y):
        if v < 1:
            return shade("wood", 0.9)
        if v > 5:
            return shade("wood", 0.15) if v < 6 else None
        return shade("wood", 0.5 + 0.2 * math.sin(u * 0.7 + v * 2) + 0.1 * t.grain(x, y))
    t.fill(f)
    for u in (2, 14):
        t.c.rect(int(u * t.s), int(6 * t.s), int(u * t.s) + max(1, int(t.s)), int(9 * t.s), shade("wood", 0.25))


def crate(t):
    def f(u, v, x, y):
        if u < 1.5 or v < 1.5 or u > 14.5 or v > 14.5:
            return shade("wood", 0.3 + 0.3 * (u < 1.5 or v < 1.5))
        if abs(u - v) < 1.3 or abs(u + v - 16) < 1.3:
            return shade("wood", 0.35)
        return shade("wood", 0.6 + 0.15 * math.sin(v * 1.3) + 0.1 * t.grain(x, y))
    t.fill(f)


def metal(t):
    bevelled(t, "stone", 0.95, 0.2, lambda u, v, x, y: shade("stone", 0.62 + 0.1 * math.sin((u + v) * 0.5)))
    for (cx, cy) in ((3, 3), (13, 3), (3, 13), (13, 13)):
        t.c.disc(cx * t.s, cy * t.s, 1.1 * t.s, shade("stone", 0.9))
        t.c.set(int(cx * t.s + 0.5 * t.s), int(cy * t.s + 0.5 * t.s), shade("stone", 0.2))


def ice(t):
    def inner(u, v, x, y):
        if abs(u - v * 0.6 - 3) < 0.6 or abs(u - v * 0.6 - 9) < 0.4:
            return shade("snow", 0.95)
        return shade("snow", 0.45 + 0.2 * t.noise(x, y, 5))
    bevelled(t, "snow", 1.0, 0.1, inner)


def gold_block(t):
    def inner(u, v, x, y):
        if u < 2.5 or v < 2.5 or u > 13.5 or v > 13.5:
            return shade("gold", 0.75)
        return shade("gold", 0.5 + 0.1 * math.sin(u + v))
    bevelled(t, "gold", 1.0, 0.15, inner)
    draw_text(t.c, int(t.n / 2 - 2.5 * max(1, int(t.s))), int(t.n / 2 - 2.5 * max(1, int(t.s))), "?",
              shade("gold", 0.2), sx=max(1, int(t.s)), sy=max(1, int(t.s)))


def water(t, phase, surface):
    def f(u, v, x, y):
        top = 4 + 1.2 * math.sin((u / 16 + phase / 4) * 2 * math.pi) if surface else -1
        if v < top:
            return None
        if surface and v < top + 1.1:
            return shade("water", 0.95)
        w = math.sin((u / 16 * 2 + v / 8 + phase / 4) * 2 * math.pi) * math.sin((v / 16 - phase / 4) * 2 * math.pi)
        return shade("water", 0.45 + 0.18 * w + 0.08 * t.grain(x, y) - 0.01 * v)
    t.fill(f)


def lava(t, phase, surface):
    def f(u, v, x, y):
        top = 3 + 1.0 * math.sin((u / 16 + phase / 4) * 2 * math.pi) if surface else -1
        if v < top:
            return None
        if surface and v < top + 1.2:
            return shade("lava", 1.0)
        n = vnoise(x + phase * t.n / 4, y - phase * t.n / 8, 4 * t.s, t.seed, period=max(1, round(t.n / (4 * t.s))))
        m = 0.5 + 0.5 * math.sin((u / 16 + v / 16 + phase / 4) * 2 * math.pi)
        return shade("lava", 0.3 + 0.45 * n + 0.25 * m)
    t.fill(f)


def torch(t, phase):
    stone_block(t, dark=0.15)
    s = t.s
    t.c.rect(int(7 * s), int(8 * s), int(9 * s), int(14 * s), shade("wood", 0.4))
    t.c.rect(int(6 * s), int(7 * s), int(10 * s), int(8.5 * s), shade("stone", 0.8))
    flick = [0, 0.8, -0.5, 0.4][phase]
    h = [4.8, 5.6, 4.4, 5.2][phase]
    t.c.shape(lambda x, y: ((x / s - 8 - flick * (7 - y / s) / 5) / 2.0) ** 2 + ((y / s - 5) / (h / 2 + 0.6)) ** 2 <= 1
              and y / s < 7.2, lambda x, y: shade("lava", 0.6 + 0.35 * (y / s - 2) / 5))
    t.c.shape(lambda x, y: ((x / s - 8 - flick * 0.4) / 0.9) ** 2 + ((y / s - 5.6) / 1.3) ** 2 <= 1, shade("lava", 1.0))


def crystal(t, phase):
    s = t.s
    glow = [0.35, 0.6, 0.85, 0.6][phase]
    pts = [(8, 2), (12, 7), (10, 14), (6, 14), (4, 7)]
    t.c.poly([(x * s, y * s) for x, y in pts], lambda x, y: shade("teal", glow + 0.25 * (x / s < 8) - 0.2 * (y / s > 10)))
    t.c.line(int(8 * s), int(2 * s), int(8 * s), int(13 * s), shade("teal", min(1, glow + 0.4)))
    t.c.outline(shade("teal", 0.1))
    if phase == 2:
        t.c.set(int(11 * s), int(3 * s), WHITE)
        t.c.set(int(3 * s), int(5 * s), WHITE)


def ladder(t):
    s = t.s
    for u in (3, 12):
        t.c.rect(int(u * s), 0, int((u + 1.5) * s), t.n, shade("wood", 0.55))
        t.c.vline(int(u * s), 0, t.n, shade("wood", 0.8))
    for v in (2, 6, 10, 14):
        t.c.rect(int(3 * s), int(v * s), int(13.5 * s), int((v + 1.2) * s), shade("wood", 0.45))


def spikes(t):
    s = t.s
    for k in range(4):
        x0 = k * 4
        t.c.poly([(x0 * s, 16 * s), ((x0 + 2) * s, 6 * s), ((x0 + 4) * s, 16 * s)],
                 lambda x, y, x0=x0: shade("stone", 0.9 if x / s < x0 + 2 else 0.5))
    t.c.rect(0, int(14.5 * s), t.n, t.n, shade("stone", 0.3))


def tufts(t):
    s = t.s
    for k, x0 in enumerate((2, 6, 9, 13)):
        for dx in (-1.5, 0, 1.5):
            t.c.line(int(x0 * s), t.n - 1, int((x0 + dx) * s), int((10 - k % 2 * 2 + abs(dx)) * s), shade("grass", 0.5 + 0.2 * dx))


def flowers(t):
    tufts(t)
    s = t.s
    for (x0, y0, col) in ((3, 9, 2), (8, 7, 8), (12, 10, 11), (6, 11, 15)):
        t.c.disc(x0 * s, y0 * s, 1.3 * s, col)
        t.c.set(int(x0 * s), int(y0 * s), shade("gold", 0.9))


def bush(t):
    s = t.s
    for (cx, cy, r) in ((4, 11, 4), (11, 10, 5), (8, 7, 4.5)):
        t.c.disc(cx * s, cy * s, r * s, lambda x, y: shade("grass", 0.25 + 0.35 * t.noise(x, y, 3) + 0.2 * (y / s < 8)))
    t.c.rect(0, int(15 * s), t.n, t.n, 0)
    for (x0, y0) in ((6, 6), (11, 9), (3, 11)):
        t.c.disc(x0 * s, y0 * s, 0.8 * s, 2)


def vines(t):
    s = t.s
    for x0, length in ((3, 14), (8, 9), (12, 16)):
        for v in range(int(length * s)):
            x = int(x0 * s + 1.2 * s * math.sin(v / s * 0.8 + x0))
            t.c.set(x, v, shade("grass", 0.4))
            if v % int(3 * s) == 0:
                t.c.rect(x - int(s), v, x + int(s), v + max(1, int(s)), shade("grass", 0.7))


def chain(t):
    s = t.s
    for k in range(4):
        y = int(k * 4 * s)
        if k % 2:
            t.c.rect(int(7 * s), y, int(9 * s), y + int(4 * s), shade("stone", 0.75))
            t.c.vline(int(8 * s), y + int(s), y + int(3 * s), 0)
        else:
            t.c.frame(int(6 * s), y, int(10 * s), y + int(4 * s), shade("stone", 0.6))


def window(t):
    bricks(t)
    s = t.s
    t.c.rect(int(4 * s), int(3 * s), int(12 * s), int(14 * s), shade("stone", 0.05))
    t.c.disc(8 * s, 5 * s, 4 * s, lambda x, y: shade("stone", 0.05) if y < 6 * s else None)
    for u in (6, 8, 10):
        t.c.vline(int(u * s), int(3 * s), int(14 * s), shade("stone", 0.5))
    t.c.rect(int(3 * s), int(14 * s), int(13 * s), int(15 * s), shade("stone", 0.8))


def column(t, part):
    s = t.s
    t.fill(lambda u, v, x, y: shade("stone", 0.35 + 0.5 * math.sin((u - 3) / 10 * math.pi)) if 3 <= u < 13 else None)
    if part == "top":
        t.c.rect(int(1 * s), 0, int(15 * s), int(4 * s), shade("stone", 0.75))
        t.c.hline(int(1 * s), int(15 * s), int(4 * s) - 1, shade("stone", 0.3))
    if part == "base":
        t.c.rect(int(1 * s), int(12 * s), int(15 * s), t.n, shade("stone", 0.7))
        t.c.hline(int(1 * s), int(15 * s), int(12 * s), shade("stone", 0.9))


def trunk(t):
    t.fill(lambda u, v, x, y: shade("wood", 0.3 + 0.25 * math.sin(u * 1.1) + 0.1 * t.grain(x, y)) if 4 <= u < 12 else None)


def canopy(t):
    s = t.s
    for (cx, cy, r) in ((8, 8, 7.5), (4, 10, 4.5), (12, 10, 4.5)):
        t.c.disc(cx * s, cy * s, r * s, lambda x, y: shade("grass", 0.2 + 0.4 * t.noise(x, y, 2.5) + 0.2 * (y / s < 6)))


def sand(t):
    t.fill(lambda u, v, x, y: shade("gold", 0.5 + 0.12 * math.sin(u * 0.8 + v * 1.6) + 0.15 * t.grain(x, y)))


def snow_top(t):
    dirt(t)
    t.fill(lambda u, v, x, y: shade("snow", 0.95 - v / 12) if v < 5 + math.sin(u * 0.9) else None)


def ledge(t):
    def f(u, v, x, y):
        if v >= 7:
            return None
        if v < 1:
            return shade("stone", 0.9)
        if v > 6:
            return shade("stone", 0.15)
        return shade("stone", 0.55 + 0.1 * t.grain(x, y))
    t.fill(f)


def bridge(t):
    s = t.s
    t.c.line(0, int(2 * s), t.n - 1, int(2 * s), shade("wood", 0.7))
    for u in range(0, 16, 4):
        t.c.rect(int(u * s), int(6 * s), int((u + 3.5) * s), int(8 * s), shade("wood", 0.55 + 0.1 * (u % 8 == 0)))
        t.c.vline(int((u + 1) * s), int(2 * s), int(6 * s), shade("wood", 0.4))


def sign(t):
    s = t.s
    t.c.rect(int(7 * s), int(6 * s), int(9 * s), t.n, shade("wood", 0.35))
    t.c.poly([(2 * s, 2 * s), (11 * s, 2 * s), (14 * s, 5 * s), (11 * s, 8 * s), (2 * s, 8 * s)], shade("wood", 0.7))
    t.c.hline(int(4 * s), int(10 * s), int(5 * s), shade("wood", 0.2))


def cave(t):
    t.fill(lambda u, v, x, y: shade("stone", 0.05 + 0.18 * t.noise(x, y, 5) + 0.06 * t.grain(x, y)))


def dirt_bg(t):
    dirt(t, dark=0.3)


def waterfall(t, phase):
    def f(u, v, x, y):
        w = math.sin((v / 16 - phase / 4) * 2 * math.pi * 2 + u * 0.9)
        return shade("water", 0.55 + 0.25 * w + 0.1 * t.grain(x, y) + 0.15 * (abs(u - 8) < 2))
    t.fill(f)


def mushroom(t):
    s = t.s
    t.c.rect(int(6.5 * s), int(9 * s), int(9.5 * s), t.n, shade("skin", 0.85))
    t.c.shape(lambda x, y: ((x / s - 8) / 6) ** 2 + ((y / s - 9) / 6) ** 2 <= 1 and y / s < 9.5, 2)
    for (x0, y0) in ((6, 6), (10, 5), (8, 8)):
        t.c.disc(x0 * s, y0 * s, 0.9 * s, 15)
    t.c.outline(3)


def boulder(t):
    s = t.s
    t.c.shape(lambda x, y: ((x / s - 8) / 7) ** 2 + ((y / s - 10) / 6) ** 2 <= 1,
              lambda x, y: shade("stone", 0.3 + 0.3 * t.noise(x, y, 3) + 0.25 * ((x + y) / s < 14)))
    t.c.outline(shade("stone", 0.05))


def flag(t, phase):
    s = t.s
    t.c.rect(int(3 * s), int(1 * s), int(3 * s) + max(1, int(s)), t.n, shade("stone", 0.8))
    t.c.disc(3.5 * s, 1 * s, 1 * s, shade("gold", 0.9))
    t.c.shape(lambda x, y: 4 * s <= x <= 14 * s and
              2 * s + 1.2 * s * math.sin(x / s * 0.8 - phase * math.pi / 2) * (x / s - 4) / 10 <= y <=
              8 * s + 1.2 * s * math.sin(x / s * 0.8 - phase * math.pi / 2) * (x / s - 4) / 10,
              lambda x, y: shade("brick", 0.55 + 0.3 * math.sin(x / s * 0.8 - phase * math.pi / 2)))


def lavafall(t, phase):
    def f(u, v, x, y):
        if abs(u - 8) > 5 + math.sin(v * 0.7 + phase * math.pi / 2):
            return None
        w = math.sin((v / 16 - phase / 4) * 2 * math.pi * 2 + u * 0.6)
        return shade("lava", 0.5 + 0.3 * w + 0.2 * (abs(u - 8) < 2))
    t.fill(f)


def stalactites(t):
    cave(t)
    s = t.s
    for x0, length in ((2, 8), (7, 13), (12, 6)):
        t.c.poly([((x0 - 1.8) * s, 0), ((x0 + 1.8) * s, 0), (x0 * s, length * s)],
                 lambda x, y, x0=x0: shade("stone", 0.75 if x / s < x0 else 0.45))
    t.c.rect(0, 0, t.n, int(2 * s), shade("stone", 0.35))


def grass_edge(t, left):
    def f(u, v, x, y):
        uu = u if left else 16 - u
        if uu < 3 + math.sin(v * 0.9):
            return None
        edge = 5 + 1.5 * math.sin(u * 1.7 + 1) + 0.8 * math.sin(u * 3.1)
        if v < edge and uu > 2:
            return shade("grass", 0.45 + 0.35 * (1 - v / 6) + 0.2 * t.grain(x, y, 3))
        if uu < 4.2:
            return shade("dirt", 0.15)
        return shade("dirt", 0.35 + 0.3 * t.noise(x, y, 5) + 0.2 * t.grain(x, y))
    t.fill(f)


def grass_over_dirt(t, ne, se, sw, nw, flowers=False):
    """Seen from above: grass (corner 1) over dirt (corner 0). The border runs where the
    corners blend to one half; its wobble fades out at the tile's sides, so neighbouring
    tiles with the same corners meet without a seam."""
    dirt(t)

    def g(u, v, x, y):
        a, b = u / 16, v / 16
        w = (nw * (1 - a) + ne * a) * (1 - b) + (sw * (1 - a) + se * a) * b
        return w + 0.45 * (t.noise(x, y, 3, 11) - 0.5) * math.sin(math.pi * a) * math.sin(math.pi * b)

    def f(u, v, x, y):
        w = g(u, v, x, y)
        if w > 0.56:
            return shade("grass", 0.4 + 0.3 * t.noise(x, y, 4, 7) + 0.25 * t.grain(x, y, 3))
        if w > 0.46:
            return shade("grass", 0.12)
        if w > 0.40:
            return shade("dirt", 0.12)
        return None
    t.fill(f)
    if flowers:
        s = t.s
        for (x0, y0, col) in ((3, 4, 2), (10, 3, 8), (6, 10, 11), (13, 12, 15)):
            t.c.disc(x0 * s, y0 * s, 1.1 * s, col)
            t.c.set(int(x0 * s), int(y0 * s), shade("gold", 0.9))


def chest(t):
    s = t.s
    t.c.rect(int(2 * s), int(6 * s), int(14 * s), int(15 * s), shade("wood", 0.5))
    t.c.shape(lambda x, y: 2 * s <= x < 14 * s and ((x / s - 8) / 6) ** 2 + ((y / s - 7) / 4) ** 2 <= 1 and y < 7 * s,
              shade("wood", 0.7))
    for u in (2, 13):
        t.c.rect(int(u * s), int(3 * s), int((u + 1) * s), int(15 * s), shade("gold", 0.6))
    t.c.hline(int(2 * s), int(14 * s), int(7 * s), shade("gold", 0.7))
    t.c.rect(int(7 * s), int(7 * s), int(9 * s), int(10 * s), shade("gold", 0.95))
    t.c.outline(INK)


def cloud(t):
    s = t.s
    for (cx, cy, r) in ((4, 10, 3.5), (8, 8, 4.5), (12, 10, 3.5)):
        t.c.disc(cx * s, cy * s, r * s, lambda x, y: shade("snow", 0.95 - 0.4 * max(0, y / s - 9) / 4))
    t.c.rect(0, int(13 * s), t.n, t.n, 0)


def stairs(t):
    def f(u, v, x, y):
        if u + v < 15.5 - (u % 4 < 0) and int(u) // 4 + int(v) // 4 < 3:
            return None
        step = (int(u) // 4 + int(v) // 4)
        if (u % 4 < 1 or v % 4 < 1) and step == 3:
            return shade("stone", 0.85)
        return shade("stone", 0.4 + 0.1 * t.grain(x, y) + 0.05 * step)
    t.fill(f)


def post(t):
    s = t.s
    t.c.rect(int(6 * s), 0, int(10 * s), t.n, shade("wood", 0.45))
    t.c.vline(int(6 * s), 0, t.n, shade("wood", 0.7))
    for v in (3, 11):
        t.c.rect(int(5 * s), int(v * s), int(11 * s), int((v + 1.5) * s), shade("stone", 0.5))


def tiles(n):
    seq = []

    def add(painter, *args, nxt=0, speed=0, seed=None):
        t = T(n, seed if seed is not None else len(seq) * 13 + 5)
        painter(t, *args)
        seq.append((t.c, nxt, speed, 0))

    def chain_of(painter, frames, speed, *args):
        first = len(seq)
        for k in range(frames):
            nxt = first + (k + 1) % frames
            add(painter, *(args + (k,)) if args else (k,), nxt=nxt, speed=speed, seed=first)
        return first

    seq.append((Canvas(n, n), 0, 0, 0))       # 0: empty
    add(grass_top)                              # 1
    add(dirt)                                   # 2
    add(rocks)                                  # 3
    add(stone_block)                            # 4
    add(big_block)                              # 5
    add(bricks)                                 # 6
    add(bricks, True)                           # 7
    add(plank)                                  # 8
    add(crate)                                  # 9
    add(metal)                                  # 10
    add(ice)                                    # 11
    add(gold_block)                             # 12
    for k in range(4):                          # 13..16 water surface
        add(lambda t, k=k: water(t, k, True), nxt=13 + (k + 1) % 4, speed=7, seed=13)
    for k in range(4):                          # 17..20 deep water
        add(lambda t, k=k: water(t, k, False), nxt=17 + (k + 1) % 4, speed=7, seed=17)
    for k in range(4):                          # 21..24 lava surface
        add(lambda t, k=k: lava(t, k, True), nxt=21 + (k + 1) % 4, speed=9, seed=21)
    for k in range(4):                          # 25..28 deep lava
        add(lambda t, k=k: lava(t, k, False), nxt=25 + (k + 1) % 4, speed=9, seed=25)
    for k in range(4):                          # 29..32 wall torch
        add(lambda t, k=k: torch(t, k), nxt=29 + (k + 1) % 4, speed=4, seed=29)
    for k in range(4):                          # 33..36 glowing crystal
        add(lambda t, k=k: crystal(t, k), nxt=33 + (k + 1) % 4, speed=10, seed=33)
    add(ladder)                                 # 37
    add(spikes)                                 # 38
    add(tufts)                                  # 39
    add(flowers)                                # 40
    add(bush)                                   # 41
    add(vines)                                  # 42
    add(chain)                                  # 43
    add(window)                                 # 44
    add(column, "top")                          # 45
    add(column, "mid")                          # 46
    add(column, "base")                         # 47
    add(trunk)                                  # 48
    add(canopy)                                 # 49
    add(sand)                                   # 50
    add(snow_top)                               # 51
    add(ledge)                                  # 52
    add(bridge)                                 # 53
    add(sign)                                   # 54
    add(cave)                                   # 55
    add(dirt_bg)                                # 56
    for k in range(4):                          # 57..60 waterfall
        add(lambda t, k=k: waterfall(t, k), nxt=57 + (k + 1) % 4, speed=3, seed=57)
    add(mushroom)                               # 61
    add(boulder)                                # 62
    add(grass_top, "stone")                     # 63
    for k in range(4):                          # 64..67 waving flag
        add(lambda t, k=k: flag(t, k), nxt=64 + (k + 1) % 4, speed=8, seed=64)
    for k in range(4):                          # 68..71 lava fall
        add(lambda t, k=k: lavafall(t, k), nxt=68 + (k + 1) % 4, speed=3, seed=68)
    add(stalactites)                            # 72
    add(grass_edge, True)                       # 73
    add(grass_edge, False)                      # 74
    add(chest)                                  # 75
    add(cloud)                                  # 76
    add(stairs)                                 # 77
    add(post)                                   # 78
    # 79..94: grass over dirt seen from above, for the terrain brush (tiles.terrain):
    # 79 all grass, 80..93 the corner mixes (bit 0 ne, 1 se, 2 sw, 3 nw), 94 grass with
    # flowers; all dirt is tile 2, whose dirt (seed 31) they share.
    for mask in [15] + list(range(1, 15)):
        add(grass_over_dirt, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1, seed=31)
    add(grass_over_dirt, 1, 1, 1, 1, True, seed=31)
    write_sheet("tiles%d" % n, seq, columns=16)


# ---- parallax pictures (64 x 64, wrapping every 64 pixels) ----------------------

def sky_rows(c, first, last):
    for y in range(64):
        c.hline(0, 64, y, first + (y * (last - first + 1)) // 64)


def ridge(c, base, amp, waves, colour, seed):
    for x in range(64):
        h = base
        for k, (f, a) in enumerate(waves):
            h += amp * a * math.sin(2 * math.pi * f * x / 64 + seed * (k + 1))
        for y in range(max(0, int(h)), 64):
            c.set(x, y, colour(x, y) if callable(colour) else colour)


def parallax():
    pics = []
    # 0: ground level forest, the bottom row of the full layer
    c = Canvas(64, 64)
    sky_rows(c, 41, 41)
    ridge(c, 10, 4, [(2, 1), (5, 0.5)], lambda x, y: shade("forest", 0.5 - y / 140), 1.0)
    ridge(c, 24, 3, [(3, 1), (7, 0.4)], lambda x, y: shade("forest", 0.25 - y / 300), 2.0)
    pics.append(c)
    # 1: green hills over the horizon (the single-row layer)
    c = Canvas(64, 64)
    for y in range(64):
        c.hline(0, 64, y, 40 if y < 8 else 41)
    ridge(c, 30, 6, [(1, 1), (3, 0.35)], lambda x, y: shade("far", 0.35 + 0.2 * vnoise(x, y, 8, 3, period=8)), 0.3)
    ridge(c, 44, 5, [(2, 1), (4, 0.3)], lambda x, y: shade("forest", 0.75 - (y - 38) / 60), 1.7)
    pics.append(c)
    # 2: mountains with snow
    c = Canvas(64, 64)
    sky_rows(c, 33, 40)
    for x in range(64):
        h = 32 - 14 * (1 - abs(((x % 32) - 16) / 16)) + 3 * math.sin(2 * math.pi * 3 * x / 64)
        for y in range(max(0, int(h)), 64):
            if y < h + 4 + 2 * math.sin(x):
                col = shade("snow", 0.8 - (y - h) / 10)
            else:
                col = shade("far", 0.55 - (y - h) / 90 + 0.15 * ((x % 32) < 16))
            c.set(x, y, col)
    pics.append(c)
    # 3: high sky with stars and clouds
    c = Canvas(64, 64)
    sky_rows(c, 25, 32)
    for k in range(9):
        c.set(int(hash2(k, 1, 9) * 64), int(hash2(k, 2, 9) * 40), 171 if k % 3 else WHITE)
    for x in range(64):
        for y in range(36, 58):
            v = vnoise(x, y * 2, 12, 4, period=6) - abs(y - 47) / 14
            if v > 0.35:
                c.set(x, y, shade("far", 0.55 + 0.8 * (v - 0.35)))
    pics.append(c)
    # 4: town roofs
    c = Canvas(64, 64)
    sky_rows(c, 36, 41)
    for k, (x0, w, h) in enumerate(((0, 14, 30), (14, 12, 22), (26, 16, 34), (42, 10, 26), (52, 12, 30))):
        c.rect(x0, 64 - h, x0 + w, 64, shade("far", 0.2 + 0.05 * k))
        c.poly([(x0 - 1, 64 - h), (x0 + w / 2, 64 - h - 8), (x0 + w + 1, 64 - h)], shade("brick", 0.3))
        for wy in range(64 - h + 4, 62, 7):
            c.rect(x0 + 3, wy, x0 + 5, wy + 3, shade("gold", 0.85) if hash2(k, wy, 2) > 0.4 else shade("far", 0.1))
    pics.append(c)
    # 5: cave wall
    c = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            c.set(x, y, shade("stone", 0.05 + 0.2 * vnoise(x, y, 8, 6, period=8) + 0.05 * hash2(x, y, 6)))
    for (cx, cy) in ((12, 20), (44, 40)):
        c.disc(cx, cy, 2, shade("teal", 0.8))
    pics.append(c)
    write_sheet("parallax", [still(p) for p in pics])


# ---- object pictures -------------------------------------------------------------
# Each object is its own XAS resource; the editor shows the first picture.

def obj(n):
    return Canvas(n, n), n / 16


def coin(n, k):
    c, s = obj(n)
    wid = [6, 4.5, 1.5, 4.5][k]
    c.shape(lambda x, y: ((x / s - 8) / wid) ** 2 + ((y / s - 8) / 6) ** 2 <= 1,
            lambda x, y: shade("gold", 0.55 + 0.35 * (x / s < 8) - 0.2 * (y / s > 11)))
    if wid > 3:
        c.shape(lambda x, y: ((x / s - 8) / (wid * 0.55)) ** 2 + ((y / s - 8) / 3.5) ** 2 <= 1, shade("gold", 0.45))
        c.rect(int(7.5 * s), int(5.5 * s), int(8.5 * s) + (1 if s < 1.5 else 0), int(10.5 * s), shade("gold", 0.95))
    c.outline(shade("gold", 0.05))
    return c


def gem(n, k=0):
    c, s = obj(n)
    c.poly([(4 * s, 5 * s), (12 * s, 5 * s), (14.5 * s, 8 * s), (8 * s, 14.5 * s), (1.5 * s, 8 * s)],
           lambda x, y: shade("purple", 0.45 + 0.3 * (y / s < 8) + 0.2 * (x / s < 8)))
    c.poly([(4 * s, 5 * s), (12 * s, 5 * s), (10 * s, 8 * s), (6 * s, 8 * s)], shade("purple", 0.95))
    c.line(int(8 * s), int(8 * s), int(8 * s), int(14 * s), shade("purple", 0.3))
    c.outline(shade("purple", 0.0))
    c.set(int(5 * s), int(6 * s), WHITE)
    return c


def key(n, k=0):
    c, s = obj(n)
    c.disc(5 * s, 8 * s, 3.6 * s, shade("gold", 0.75))
    c.disc(5 * s, 8 * s, 1.5 * s, 0)
    c.rect(int(8 * s), int(7 * s), int(15 * s), int(9 * s), shade("gold", 0.7))
    c.rect(int(12 * s), int(9 * s), int(13.5 * s), int(12 * s), shade("gold", 0.6))
    c.rect(int(14 * s), int(9 * s), int(15 * s), int(11 * s), shade("gold", 0.6))
    c.outline(shade("gold", 0.05))
    return c


def slime(n, k):
    c, s = obj(n)
    squash = [0, 0.8, 1.4, 0.8][k]
    c.shape(lambda x, y: ((x / s - 8) / (6.5 + squash * 0.5)) ** 2 + ((y / s - 10.5 - squash / 2) / (5.5 - squash)) ** 2
            <= 1 and y / s < 15.5, lambda x, y: shade("grass", 0.4 + 0.4 * (y / s < 9)))
    for ex in (6, 10):
        c.disc(ex * s, (9 + squash / 2) * s, 1.3 * s, WHITE)
        c.disc((ex + 0.3) * s, (9.3 + squash / 2) * s, 0.6 * s, INK)
    c.outline(5)
    return c


def door(n, k=0):
    c, s = obj(n)
    c.shape(lambda x, y: 2 * s <= x <= 14 * s and (y >= 6 * s or (x / s - 8) ** 2 + (y / s - 6) ** 2 <= 36),
            lambda x, y: shade("wood", 0.4 + 0.2 * ((int(x / s) // 3) % 2)))
    c.shape(lambda x, y: 2 * s <= x <= 14 * s and (y >= 6 * s or (x / s - 8) ** 2 + (y / s - 6) ** 2 <= 36)
            and not (3 * s <= x <= 13 * s and (y >= 6 * s or (x / s - 8) ** 2 + (y / s - 6) ** 2 <= 25)),
            shade("stone", 0.6))
    c.disc(11 * s, 10 * s, 0.9 * s, shade("gold", 0.9))
    c.outline(INK)
    return c


def torch_obj(n, k):
    c, s = obj(n)
    c.poly([(6.5 * s, 8 * s), (9.5 * s, 8 * s), (8.8 * s, 15.5 * s), (7.2 * s, 15.5 * s)], shade("wood", 0.5))
    h = [5.5, 6.5, 5.0, 6.0][k]
    sway = [0, 0.7, -0.5, 0.3][k]
    c.shape(lambda x, y: ((x / s - 8 - sway * (8 - y / s) / 6) / 2.6) ** 2 + ((y / s - 5) / (h / 2 + 0.5)) ** 2 <= 1
            and y / s < 8.3, lambda x, y: shade("lava", 0.55 + 0.4 * (y / s - 1) / 7))
    c.disc((8 + sway * 0.4) * s, 6 * s, 1.1 * s, shade("lava", 1.0))
    c.outline(3)
    return c


def spring(n, k=0):
    c, s = obj(n)
    c.rect(int(2 * s), int(13 * s), int(14 * s), int(15.5 * s), shade("stone", 0.4))
    for i in range(3):
        y = (6 + i * 2.3) * s
        c.rect(int(4 * s), int(y), int(12 * s), int(y + 1.2 * s), shade("stone", 0.85))
    c.rect(int(2 * s), int(3.5 * s), int(14 * s), int(6 * s), 2)
    c.hline(int(2 * s), int(14 * s), int(3.5 * s), 243)
    c.outline(INK)
    return c


def heart(n, k=0):
    c, s = obj(n)
    def inside(x, y):
        u, v = (x / s - 8) / 6.5, -(y / s - 8.5) / 6.5
        return (u * u + v * v - 0.6) ** 3 - u * u * v ** 3 <= 0 and abs(u) <= 1.2
    c.shape(inside, lambda x, y: 243 if (x / s < 6 and y / s < 7) else 2)
    c.outline(3)
    return c


OBJECTS = [("COIN", coin, 4, 6), ("GEM", gem, 1, 0), ("KEY", key, 1, 0), ("SLIME", slime, 4, 8),
           ("DOOR", door, 1, 0), ("TORCH", torch_obj, 4, 5), ("SPRING", spring, 1, 0), ("HEART", heart, 1, 0)]


def objects(n):
    os.makedirs(os.path.join(HERE, "objects"), exist_ok=True)
    for name, fn, frames, speed in OBJECTS:
        seq = [(fn(n, k), (k + 1) % frames if frames > 1 else 0, speed, 1 if frames > 1 else 0) for k in range(frames)]
        write_sheet(os.path.join("objects", "%s%d" % (name.lower(), n)), seq)


# ---- the joystick calibration pictures ------------------------------------------

def joystick():
    pics = []
    for k, lines in enumerate((["CENTRE THE", "STICK THEN", "PRESS FIRE"], ["TURN STICK", "ALL ROUND", "THEN FIRE"])):
        c = bevel(66, 66)
        c.rect(4, 4, 62, 36, DARK2)
        c.rect(23, 28, 43, 33, shade("stone", 0.4))
        ang = -0.5 if k else 0
        tx, ty = 33 + 14 * math.sin(ang), 10
        c.line(33, 29, int(tx), ty, INK)
        c.line(34, 29, int(tx) + 1, ty, INK)
        c.disc(tx + 0.5, ty, 4, 2)
        c.disc(tx - 0.7, ty - 1.2, 1.2, 243)
        if k:
            for a in range(0, 360, 30):
                c.set(int(33 + 20 * math.cos(math.radians(a))), int(17 + 11 * math.sin(math.radians(a))), 8)
        for i, line in enumerate(lines):
            draw_text(c, 33 - text_width(line) // 2, 39 + i * 8, line, WHITE, shadow=INK)
        pics.append(c)
    write_sheet("joystick", [still(p) for p in pics])


# ---- the start picture (360 x 480, shown with wide pixels on a 4:3 screen) -------

def logo():
    W, H = 360, 480
    c = Canvas(W, H)
    for y in range(H):
        c.hline(0, W, y, 25 + min(16, (y * 17) // 400))
    for k in range(40):
        c.set(int(hash2(k, 3, 1) * W), int(hash2(k, 4, 1) * 200), 171 if k % 4 else WHITE)
    # far mountains and hills
    for x in range(W):
        u = x * 640 / W
        h1 = 300 - 50 * abs(math.sin(u / 140)) - 20 * math.sin(u / 37)
        h2 = 350 - 25 * math.sin(u / 90 + 1) - 10 * math.sin(u / 23)
        for y in range(int(h1), H):
            c.set(x, y, shade("far", 0.45 - (y - h1) / 500))
        for y in range(int(h2), H):
            c.set(x, y, shade("forest", 0.7 - (y - h2) / 220))
    # ground of grass tiles, 32 rows tall per tile (16 pixels scaled, wide pixels)
    t = T(16, 5)
    grass_top(t)
    d = T(16, 7)
    dirt(d)
    for ty, tile in ((416, t.c), (448, d.c)):
        for tx in range(0, W, 18):
            c.blit(tile.scaled(1, 2), tx, ty, transparent=False)
            c.blit(Canvas(2, 32, 0), tx + 16, ty, transparent=False)
    for tx in range(0, W, 18):   # close the gaps between the stretched tiles
        for ty in (416, 448):
            for y in range(32):
                c.set(tx + 16, ty + y, c.get(tx + 15, ty + y))
                c.set(tx + 17, ty + y, c.get(tx, ty + y))
    # the title, in blocks of 9 x 16 pixels (square on the screen)
    title = "KADO"
    bw, bh = 9, 16
    x0 = (W - text_width(title, bw)) // 2
    y0 = 80
    for i, ch in enumerate(title):
        b = bits(ch)
        for r in range(5):
            for col in range(5):
                if not b[r][col]:
                    continue
                x = x0 + (i * 6 + col) * bw
                y = y0 + r * bh
                c.rect(x + 3, y + 5, x + bw + 3, y + bh + 5, INK)
        for r in range(5):
            for col in range(5):
                if not b[r][col]:
                    continue
                x = x0 + (i * 6 + col) * bw
                y = y0 + r * bh
                c.rect(x, y, x + bw, y + bh, shade("gold", 0.75 - r * 0.08))
                c.hline(x, x + bw, y, shade("gold", 1.0))
                c.hline(x, x + bw, y + 1, shade("gold", 0.95))
                c.vline(x, y, y + bh, shade("gold", 0.9))
                c.hline(x, x + bw, y + bh - 1, shade("gold", 0.3))
                c.vline(x + bw - 1, y, y + bh, shade("gold", 0.35))
    for i, (text, y, sx, sy, col) in enumerate((("TORVANE ENGINE", 200, 3, 6, WHITE), ("MAP MAKER", 250, 3, 6, 171),
                                                 ("VERSION 2.0", 380, 2, 4, WHITE))):
        draw_text(c, (W - text_width(text, sx)) // 2, y, text, col, shadow=INK, sx=sx, sy=sy)
    write_png(os.path.join(HERE, "logo.png"), W, H, c.px, palette8())


def main():
    build_palette()
    write_gpl()
    charset()
    for n in (16, 32):
        art(n)
        tiles(n)
        objects(n)
    parallax()
    joystick()
    logo()


if __name__ == "__main__":
    main()
