#!/usr/bin/env python3
"""Writes the small images of this folder that the tests read: PNG files
that the reader expands (1-bit grey, grey+alpha, grey with a transparent
level, a palette with transparency, an interlaced RGB image), a grey PGM
on which one filter is best and another worse than the raw samples, and two
grey PGMs of 4-bit samples (maxval 15), one of them holding a sample above
its maxval. Only the
standard library: each PNG is built chunk by chunk, so its bytes are exactly
what is described.

    python3 make_images.py [folder]
"""
import struct
import sys
import zlib
from pathlib import Path

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
         (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def pack_row(pixels, channels, depth):
    """One row of pixels (tuples of samples) as filter type 0 and its bytes."""
    samples = [s for p in pixels for s in p]
    if depth == 8:
        return b"\0" + bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = acc << depth | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return b"\0" + bytes(out)


def png(pixels, colour_type, depth, plte=None, trns=None, interlace=False):
    height, width = len(pixels), len(pixels[0])
    channels = CHANNELS[colour_type]
    raw = b""
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            row = [pixels[y][x] for x in range(x0, width, dx)]
            if row:
                raw += pack_row(row, channels, depth)
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlace))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if plte is not None:
        data += chunk(b"PLTE", bytes(c for rgb in plte for c in rgb))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    return data + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def random_walk_rows(width, height):
    """Each row a random walk of steps -2 to 2 from a random start, the rows
    independent: Left predicts it well, Up worse than no filter at all."""
    state = 12345

    def draw():
        nonlocal state
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        return state >> 16

    samples = bytearray()
    for _ in range(height):
        v = draw() % 256
        for _ in range(width):
            v = (v + draw() % 5 - 2) % 256
            samples.append(v)
    return b"P5\n%d %d\n255\n" % (width, height) + bytes(samples)


def files():
    return {
        # 5 x 2, 1-bit grey: 1 0 1 1 0 / 0 1 0 0 1.
        "grey1-5x2.png": png([[(1,), (0,), (1,), (1,), (0,)], [(0,), (1,), (0,), (0,), (1,)]],
                             0, 1),
        # 2 x 2 grey+alpha: (10, 255) (20, 128) / (30, 0) (40, 1).
        "grey-alpha-2x2.png": png([[(10, 255), (20, 128)], [(30, 0), (40, 1)]], 4, 8),
        # 3 x 1 grey, level 7 transparent: 7 8 7.
        "grey-trns-3x1.png": png([[(7,), (8,), (7,)]], 0, 8, trns=struct.pack(">H", 7)),
        # 3 x 1, 2-bit palette of 3 colours, the second half transparent.
        "palette-trns-3x1.png": png([[(0,), (1,), (2,)]], 3, 2,
                                    plte=[(255, 0, 0), (0, 255, 0), (0, 0, 255)],
                                    trns=bytes([255, 128])),
        # 3 x 3 RGB, Adam7-interlaced: pixel (x, y) is (10x + y, 100 + y, 200 - x).
        "interlaced-3x3.png": png([[(10 * x + y, 100 + y, 200 - x) for x in range(3)]
                                   for y in range(3)], 2, 8, interlace=True),
        "walk-64x32.pgm": random_walk_rows(64, 32),
        # 4 x 1 grey of maxval 15: 0 5 10 15, which read as 0 85 170 255.
        "maxval15-4x1.pgm": b"P5\n4 1\n15\n" + bytes([0, 5, 10, 15]),
        # The same with 16 in place of 10: above the maxval.
        "above-maxval15-4x1.pgm": b"P5\n4 1\n15\n" + bytes([0, 5, 16, 15]),
    }


if __name__ == "__main__":
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    for name, data in files().items():
        (folder / name).write_bytes(data)
