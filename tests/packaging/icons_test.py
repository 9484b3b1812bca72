#!/usr/bin/env python3
"""The rendered icons: every name in every fixed size is a PNG of that size
with a picture on a transparent ground, and the renderer refuses bad input
with a message naming it."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

NAMES = {
    "apps": ["korvessan"],
    "mimetypes": ["application-x-korvessan-encrypted", "application-x-korvessan-key"],
}
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """(width, height, alpha values by row) of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path}: not a PNG file")
    at, header, idat = 8, None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if header is None:
        fail(f"{path}: no IHDR chunk")
    width, height, depth, color, _, _, interlace = header
    if (depth, color, interlace) != (8, 6, 0):
        fail(f"{path}: not 8-bit RGBA without interlace (depth {depth}, colour type {color})")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            line[x] = (line[x] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 0xFF
        rows.append(line[3::4])
        previous = line
    return width, height, rows


def check_icons(folder):
    for context, names in NAMES.items():
        for name in names:
            for size in SIZES:
                path = os.path.join(folder, f"{size}x{size}", context, name + ".png")
                if not os.path.isfile(path):
                    fail(f"{path} was not rendered")
                width, height, alpha = read_png(path)
                if (width, height) != (size, size):
                    fail(f"{path} is {width}x{height}")
                if alpha[0][0] != 0:
                    fail(f"{path}: the top left corner is not transparent")
                opaque = sum(1 for row in alpha for a in row if a == 255)
                if opaque < size * size // 3:
                    fail(f"{path}: only {opaque} of {size * size} pixels are opaque")


def check_refusals(renderer):
    with tempfile.TemporaryDirectory() as scratch:
        good = os.path.join(scratch, "good.svg")
        with open(good, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>')
        broken = os.path.join(scratch, "broken.svg")
        with open(broken, "w") as f:
            f.write("<svg")
        missing = os.path.join(scratch, "missing.svg")
        output = os.path.join(scratch, "out.png")
        cases = [
            ([broken, "16", output], broken),
            ([missing, "16", output], missing),
            ([good, "0", output], "0"),
            ([good, "16px", output], "16px"),
            ([good, "16", os.path.join(scratch, "no", "out.png")], os.path.join(scratch, "no", "out.png")),
        ]
        for arguments, named in cases:
            run = subprocess.run([renderer, *arguments], capture_output=True, text=True)
            if run.returncode != 1 or named not in run.stderr:
                fail(f"render_icon {' '.join(arguments)}: status {run.returncode}, message {run.stderr!r}")
            if os.path.exists(output):
                fail(f"render_icon {' '.join(arguments)} left {output}")
        run = subprocess.run([renderer, good], capture_output=True, text=True)
        if run.returncode != 2:
            fail(f"render_icon with one argument: status {run.returncode}")


def main():
    if len(sys.argv) != 3:
        fail("usage: icons_test.py RENDER_ICON ICON_FOLDER")
    check_icons(sys.argv[2])
    check_refusals(sys.argv[1])
    print("ok: the icons")


main()
