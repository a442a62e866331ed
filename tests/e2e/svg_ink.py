#!/usr/bin/env python3
"""Counts drawn pixels of a rendered SVG preview inside rectangles of its top view.

    svg_ink.py PREVIEW.svg RENDERED.png [--ink|--blank] X0 Y0 X1 Y1 ...

The rectangles are in program units of the top view; the view's transform is
read from the SVG. A pixel is ink when one of its channels is darker than 200
(the view's frame is white). --ink rectangles must hold at least 100 ink
pixels, --blank rectangles none. Exits 1 with a line per failed rectangle.
"""
import re
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                sys.exit(f"{path}: only 8-bit RGB or RGBA, not interlaced (got {depth} {colour})")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


def main():
    svg, png = sys.argv[1], sys.argv[2]
    text = open(svg, encoding="utf-8").read()
    match = re.search(r'<g id="view-top" data-unit="([^"]+)" '
                      r'transform="matrix\(([^ ]+) 0 0 ([^ ]+) ([^ ]+) ([^ ]+)\)"', text)
    if not match:
        sys.exit(f"{svg}: no top view")
    unit, a, d, e, f = (float(v) for v in match.groups())
    width, height, channels, rows = read_png(png)
    failures, mode, args = [], None, sys.argv[3:]
    while args:
        if args[0] in ("--ink", "--blank"):
            mode, args = args[0], args[1:]
            continue
        x0, y0, x1, y1 = (float(v) / unit for v in args[:4])
        args = args[4:]
        px0, px1 = sorted((a * x0 + e, a * x1 + e))
        py0, py1 = sorted((d * y0 + f, d * y1 + f))
        ink = 0
        for y in range(max(0, int(py0)), min(height, int(py1) + 1)):
            row = rows[y]
            for x in range(max(0, int(px0)), min(width, int(px1) + 1)):
                if min(row[x * channels:x * channels + 3]) < 200:
                    ink += 1
        where = f"X {x0 * unit:g} to {x1 * unit:g}, Y {y0 * unit:g} to {y1 * unit:g} " \
                f"(pixels {px0:.0f},{py0:.0f} to {px1:.0f},{py1:.0f})"
        if mode == "--ink" and ink < 100:
            failures.append(f"{png}: only {ink} ink pixels in {where}")
        if mode == "--blank" and ink != 0:
            failures.append(f"{png}: {ink} ink pixels in the empty {where}")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


main()
