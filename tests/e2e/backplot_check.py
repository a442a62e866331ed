#!/usr/bin/env python3
"""Reads the backplot of backplot_square.nc from a captured 80 x 25 screen.

    backplot_check.py SCREEN.txt braille|fallback

The output window is columns 2 to 79 of rows 10 to 22 (1-based): 78 x 13
cells, 156 x 52 dots. The program's extents (X 0 to 10, Y 0 to 10) fit its
52 dots down, so the square spans dots 52 to 103 across and 0 to 51 down.
braille: the square's corners are the corner dots of the expected cells, and
the circle of radius 3 about (5, 5) has every dot within half a cell of it
(a dot across, two dots down) and a dot near each of its points.
fallback: the corner cells are '#' (feed), a cell of the rapid move's
diagonal alone is '.'.
"""
import math
import sys

rows = open(sys.argv[1], encoding="utf-8").read().split("\n")
mode = sys.argv[2]
failures = []


def cell(column, row):  # 1-based screen position
    line = rows[row - 1]
    return line[column - 1] if column - 1 < len(line) else " "


SCALE, LEFT = 5.1, 52.0
corners = {"top left": (28, 10, 0, 0), "top right": (53, 10, 1, 0),
           "bottom left": (28, 22, 0, 3), "bottom right": (53, 22, 1, 3)}


def bit(dx, dy):
    return (0x40 if dx == 0 else 0x80) if dy == 3 else 1 << (dx * 3 + dy)


if mode == "fallback":
    for name, (c, r, _, _) in corners.items():
        if cell(c, r) != "#":
            failures.append(f"{name} corner cell ({c},{r}) is {cell(c, r)!r}, not '#'")
    # The rapid move from (0, 0) to (2, 5) crosses (1, 2.5): dot 57, 38.
    c, r = 2 + 57 // 2, 10 + 38 // 4
    if cell(c, r) != ".":
        failures.append(f"rapid cell ({c},{r}) is {cell(c, r)!r}, not '.'")
else:
    dots = []
    for r in range(10, 23):
        for c in range(2, 80):
            ch = cell(c, r)
            code = ord(ch) - 0x2800
            if ch == " ":
                continue
            if not 0 <= code <= 0xFF:
                failures.append(f"cell ({c},{r}) holds {ch!r}, not braille")
                continue
            for dx in range(2):
                for dy in range(4):
                    if code & bit(dx, dy):
                        dots.append(((c - 2) * 2 + dx, (r - 10) * 4 + dy))
    for name, (c, r, dx, dy) in corners.items():
        code = ord(cell(c, r)) - 0x2800
        if not 0 <= code <= 0xFF or not code & bit(dx, dy):
            failures.append(f"{name} corner: cell ({c},{r}) {cell(c, r)!r} lacks dot {dx},{dy}")

    def model(x, y):
        return (x - LEFT) / SCALE, 10 - y / SCALE

    def near_rapid(px, py):  # the rapid move (0, 0) to (2, 5)
        t = max(0, min(1, (px * 2 + py * 5) / 29))
        return math.hypot(px - 2 * t, py - 5 * t) < 0.5

    circle = []
    for x, y in dots:
        px, py = model(x, y)
        if min(px, 10 - px, py, 10 - py) < 0.4 or near_rapid(px, py):
            continue  # the square's sides, the rapid move
        circle.append((x, y))
        angle = math.atan2(py - 5, px - 5)
        ex = (px - 5 - 3 * math.cos(angle)) * SCALE
        ey = (py - 5 - 3 * math.sin(angle)) * SCALE
        if abs(ex) > 1 or abs(ey) > 2:
            failures.append(f"dot {x},{y} ({px:.2f}, {py:.2f}) is {ex:.1f}, {ey:.1f} dots off the circle")
    if len(circle) < 50:
        failures.append(f"only {len(circle)} dots of the circle")
    for i in range(360):
        a = math.radians(i)
        x, y = LEFT + (5 + 3 * math.cos(a)) * SCALE, (10 - 5 - 3 * math.sin(a)) * SCALE
        if not any(abs(dx - x) <= 1 and abs(dy - y) <= 2 for dx, dy in dots):
            failures.append(f"no dot within half a cell of the circle at {i} degrees")
            break
for failure in failures[:20]:
    print(failure)
sys.exit(1 if failures else 0)
