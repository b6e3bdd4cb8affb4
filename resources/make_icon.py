#!/usr/bin/env python3
"""Draws ICON_MAIN: a camera looking at a square marker, 32 x 32 pixels in 16 colours.

The icon is our own drawing; this script is its source. Run it to rewrite quorvel.ico:
    python3 resources/make_icon.py resources/quorvel.ico
"""
import struct
import sys

# The 16 colours of the classic 4-bit palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREY, LIGHT_GREY, WHITE, BLUE, CYAN, YELLOW = 0, 8, 7, 15, 12, 14, 11
SIZE = 32


def draw():
    """Returns rows top-down of palette indices, or None for transparent pixels."""
    img = [[None] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                img[y][x] = colour

    # The marker: a black square with a white inner field and an off-centre block, so
    # it reads as a pattern marker and not as a plain frame.
    rect(14, 14, 31, 31, BLACK)
    rect(18, 18, 27, 27, WHITE)
    rect(18, 18, 23, 23, BLACK)
    # The camera: a body with a viewfinder bump, a lens looking down at the marker.
    rect(1, 5, 19, 16, DARK_GREY)
    rect(4, 3, 9, 5, DARK_GREY)
    rect(2, 6, 18, 7, LIGHT_GREY)
    rect(15, 4, 18, 5, YELLOW)  # the "recording" light
    cx, cy = 10, 11
    for y in range(SIZE):
        for x in range(SIZE):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 <= 16:
                img[y][x] = BLACK
            if d2 <= 9:
                img[y][x] = BLUE
            if d2 <= 2:
                img[y][x] = CYAN
    return img


def encode(img):
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor_rows, and_rows = [], []
    for row in reversed(img):  # a DIB stores the bottom row first
        nibbles = [0 if p is None else p for p in row]
        xor_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        bits = 0
        for x, p in enumerate(row):
            if p is None:
                bits |= 1 << (SIZE - 1 - x)
        and_rows.append(struct.pack(">I", bits))
    xor, mask = b"".join(xor_rows), b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "quorvel.ico"
    with open(out, "wb") as f:
        f.write(encode(draw()))
