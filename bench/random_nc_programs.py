#!/usr/bin/env python3
"""Writes small random mill programs that LinuxCNC's rs274 accepts, for
bench/compare_rs274.sh: rapids and feeds, arcs by I J (half and quarter
circles and full circles, also in XZ) and by R, G90/G91, G92/G52 shifts,
G28/G30, G53, G81 cycles with G98/G99 and L, G0 after a cycle, G20/G21
switches and comments with words after them.

  bench/random_nc_programs.py OUT_DIR COUNT [FIRST_SEED]
  bench/compare_rs274.sh build "--millnci-args=--standard --home=0,0,0 --home2=0,0,0" OUT_DIR/*.nc
"""

import os
import random
import sys


def Program(seed):
    r = random.Random(seed)
    lines = ["G21 G17 G90 G0 X0 Y0 Z10", "F100"]
    incremental = False
    cycle = False

    def num():
        return round(r.uniform(-20, 20), 3)

    def back_to_absolute():
        return "" if incremental else " G90"

    for _ in range(r.randint(5, 25)):
        k = r.random()
        if cycle:
            if k < 0.3:
                lines.append("X%s Y%s" % (num(), num()))
                continue
            lines.append(r.choice(["G80", "G0 X%s" % num(), "G0 G80 Z%s" % round(r.uniform(5, 15), 3)]))
            cycle = False
            continue
        if k < 0.2:
            lines.append("G%d X%s Y%s Z%s" % (r.choice([0, 1]), num(), num(), round(r.uniform(-5, 10), 3)))
        elif k < 0.4:
            g = r.choice([2, 3])
            if r.random() < 0.5:
                # Ends the centre makes consistent wherever the arc starts.
                i, j = num(), num()
                dx, dy = r.choice([(2 * i, 2 * j), (i + j, j - i), (i - j, j + i), (0, 0)])
                lines.append("G17 G%d G91 X%s Y%s I%s J%s" % (g, round(dx, 3), round(dy, 3), i, j))
                lines.append("G17" + back_to_absolute())
            else:
                radius = round(r.choice([1, -1]) * r.uniform(25, 40), 3)
                lines.append("G17 G%d X%s Y%s R%s" % (g, num(), num(), radius))
        elif k < 0.45:
            code = r.choice(["G91", "G90"])
            incremental = code == "G91"
            lines.append(code)
        elif k < 0.5:
            lines.append(r.choice(["G92 X%s" % num(), "G92.1", "G52 X%s Y%s" % (num(), num()),
                                   "G52 X0 Y0"]))
        elif k < 0.55:
            lines.append(r.choice(["G28 Z%s" % num(), "G30"] +
                                  ([] if incremental else ["G53 G0 X%s" % num()])))
        elif k < 0.65:
            lines.append("G0 Z%s" % round(r.uniform(5, 15), 3))
            lines.append("%s G81 X%s Y%s Z%s R%s%s" % (
                r.choice(["G98", "G99", ""]), num(), num(), round(r.uniform(-5, -1), 3),
                round(r.uniform(1, 3), 3), r.choice(["", " L2", " L3"])))
            cycle = True
        elif k < 0.7:
            lines.append("G1 X%s (c) Y%s ; Z99" % (num(), num()))
        elif k < 0.75:
            i, k2 = num(), num()
            lines.append("G18 G%d G91 X%s Z%s I%s K%s" % (r.choice([2, 3]), round(2 * i, 3),
                                                         round(2 * k2, 3), i, k2))
            lines.append("G17" + back_to_absolute())
        elif k < 0.8:
            lines.append(r.choice(["G20", "G21"]))
        else:
            lines.append("G1 X%s" % num())
    lines.append("M2")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder, count = sys.argv[1], int(sys.argv[2])
    first = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    os.makedirs(folder, exist_ok=True)
    for seed in range(first, first + count):
        with open(os.path.join(folder, "random%05d.nc" % seed), "w") as f:
            f.write(Program(seed))


if __name__ == "__main__":
    main()
