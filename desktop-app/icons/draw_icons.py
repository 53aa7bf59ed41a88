#!/usr/bin/env python3
"""Draws the ORVEK program icon at every size the program and the tray use.

The picture: a rounded square shaded from indigo to teal, a white ring (the
"O" of the name) and a small amber moon on the ring, for the agents that
meet people in the service. Each size is drawn on its own with 4 x 4
supersampling, so small sizes stay crisp, and written as an 8-bit RGBA PNG
without interlacing. orvek.ico bundles the same PNG images.

Run from anywhere: python3 desktop-app/icons/draw_icons.py
"""

import math
import os
import struct
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4

INDIGO = (59, 47, 143)
TEAL = (31, 138, 138)
WHITE = (255, 255, 255)
AMBER = (245, 176, 65)


def rounded_square_coverage(x, y, size):
    """1 inside a square with rounded corners filling the picture, else 0."""
    margin = size * 0.03
    radius = size * 0.22
    lo, hi = margin, size - margin
    if x < lo or x > hi or y < lo or y > hi:
        return 0.0
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return 1.0 if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius else 0.0


def shade(x, y, size):
    t = min(max((x + y) / (2.0 * size), 0.0), 1.0)
    return tuple(round(a + (b - a) * t) for a, b in zip(INDIGO, TEAL))


def sample(x, y, size):
    """Colour and alpha of one subpixel sample."""
    if not rounded_square_coverage(x, y, size):
        return (0, 0, 0, 0.0)
    colour = shade(x, y, size)
    c = size / 2.0
    d = math.hypot(x - c, y - c)
    ring_outer, ring_inner = size * 0.30, size * 0.185
    if ring_inner <= d <= ring_outer:
        colour = WHITE
    angle = math.radians(-45)
    mx = c + math.cos(angle) * (ring_outer + ring_inner) / 2.0
    my = c + math.sin(angle) * (ring_outer + ring_inner) / 2.0
    moon = size * 0.105
    dm = math.hypot(x - mx, y - my)
    if dm <= moon * 1.35 and dm > moon:
        colour = shade(x, y, size)  # a gap around the moon sets it off the ring
    if dm <= moon:
        colour = AMBER
    return colour + (1.0,)


def draw(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    sr, sg, sb, sa = sample(px + (sx + 0.5) / n, py + (sy + 0.5) / n, size)
                    r += sr * sa
                    g += sg * sa
                    b += sb * sa
                    a += sa
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / (n * n))))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8 bits, RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + entries + b"".join(data for _, data in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = []
    for size in SIZES:
        data = draw(size)
        images.append((size, data))
        with open(os.path.join(here, f"orvek-{size}.png"), "wb") as f:
            f.write(data)
    with open(os.path.join(here, "orvek.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
