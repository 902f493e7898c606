#!/usr/bin/env python3
"""Writes app_icon.ico: the program's logo (a white tick on a rounded blue
square) at seven sizes, each as a PNG image. Run it after changing the logo;
the icon file is kept in the tree so the build needs no Python."""
import math
import struct
import zlib

SIZES = [16, 20, 24, 32, 48, 64, 256]
BLUE = (0x2E, 0x6B, 0xE6)


def coverage_rounded_square(x, y, n):
    r = n * 0.22
    cx = min(max(x, r), n - r)
    cy = min(max(y, r), n - r)
    d = math.hypot(x - cx, y - cy)
    return max(0.0, min(1.0, r - d + 0.5))


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def tick(x, y, n):
    w = n * 0.085
    a = (0.27 * n, 0.53 * n)
    b = (0.44 * n, 0.70 * n)
    c = (0.75 * n, 0.34 * n)
    d = min(distance_to_segment(x, y, *a, *b), distance_to_segment(x, y, *b, *c))
    return max(0.0, min(1.0, w - d + 0.5))


def pixels(n):
    rows = []
    for j in range(n):
        row = bytearray([0])
        for i in range(n):
            x, y = i + 0.5, j + 0.5
            base = coverage_rounded_square(x, y, n)
            t = tick(x, y, n)
            rgb = [round(c * (1 - t) + 255 * t) for c in BLUE]
            row += bytes(rgb + [round(255 * base)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(n):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels(n), 9)) + chunk(b"IEND", b""))


def main():
    images = [png(n) for n in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(SIZES, images):
        side = 0 if n >= 256 else n
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open("app_icon.ico", "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
