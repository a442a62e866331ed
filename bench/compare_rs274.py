#!/usr/bin/env python3
"""Compares millnci's NCI output with LinuxCNC's standalone interpreter rs274.

For every NC program of a folder (default ../shared/corpus beside the
repository) that rs274 accepts, the program is run through rs274 (tool table
and parameter file of its own, G28 and G30 home at 0, 0, 0) and converted by
millnci unattended; the canonical calls of rs274 and the NCI records are put
into one sequence of toolpath events each, and the two sequences are compared
event by event:

  linear   STRAIGHT_TRAVERSE / STRAIGHT_FEED  against  NCI 0 / 1
  arc      ARC_FEED (centre, rotation)        against  NCI 2 / 3
  hole     the moves rs274 makes for one hole of a canned cycle
           (position, bottom, R level)        against  NCI 81 / 100
  tool     SELECT_TOOL with a new number      against  NCI 1001 / 1002

Positions are compared in the frame the program started in (rs274's
coordinates plus its G92 offset) and in the units the program started in.
A file agrees when every end point agrees (within the tolerance) up to the end
of both sequences; arcs whose end points agree are also compared by centre and
direction. An NCI arc in the XZ or YZ plane holds only one centre coordinate
(the other centre field holds a start coordinate), so only that one is
compared, and the code of an XZ arc is the NCI's exchanged one.

Usage:
  bench/compare_rs274.py [--millnci build/millnci] [--millnci-args "--standard"]
                         [--corpus DIR] [--tolerance 0.001] [--jobs 6]
                         [--verbose] [FILE...]
"""

import argparse
import concurrent.futures
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

CALL = re.compile(r"^\s*\d+\s+N(\d+|\.+)\s+([A-Z_0-9]+)\((.*)\)\s*$")
MOTION_CALLS = {
    "STRAIGHT_TRAVERSE",
    "STRAIGHT_FEED",
    "ARC_FEED",
    "STRAIGHT_PROBE",
    "RIGID_TAP",
    "NURBS_FEED",
    "NURBS_G5_FEED",
    "NURBS_G6_FEED",
    "SPLINE_FEED",
}
# rs274's own message when a file ends without M2/M30 or a closing percent:
# every line was read, so the program counts as accepted.
NO_END_MESSAGE = "File ended with no percent sign or program end"
INCH_PER_MM = 1 / 25.4


# ---------------------------------------------------------------- NC text


def SplitLines(data):
    """Lines as millnci counts them: CR LF, CR and LF each end a line."""
    text = data.decode("latin-1")
    lines = re.split(r"\r\n|\r|\n", text)
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def Uncommented(line, semicolon=True):
    """The words of a line without ( ) comments (and ; comments)."""
    out = re.sub(r"\([^)]*\)?", " ", line)
    if semicolon:
        out = out.split(";", 1)[0]
    return out.upper()


def GCodes(words):
    return [float(g) for g in re.findall(r"G\s*([0-9]+(?:\.[0-9]*)?)", words)]


def HasMCode(words, codes):
    return any(int(float(m)) in codes for m in re.findall(r"M\s*([0-9]+(?:\.[0-9]*)?)", words))


MOTION_GROUP = {0, 1, 2, 3, 5, 5.1, 5.2, 33, 33.1, 38.2, 38.3, 38.4, 38.5, 73, 76, 80, 81, 82, 83,
                84, 85, 86, 87, 88, 89}
CYCLES = {73, 81, 82, 83, 84, 85, 86, 87, 88, 89}


def CycleLines(lines):
    """The 1-based numbers of the lines read while a canned cycle is modal."""
    result = set()
    motion = None
    for number, line in enumerate(lines, 1):
        words = Uncommented(line)
        for g in GCodes(words):
            if g in MOTION_GROUP:
                motion = g
        if motion in CYCLES:
            result.add(number)
    return result


def NumberedForRs274(lines):
    """The program with N<line> in front of every line, so that rs274's
    canonical calls name the line they come from."""
    out = []
    for number, line in enumerate(lines, 1):
        stripped = line.lstrip()
        if stripped.startswith("%"):
            out.append(line)
            continue
        prefix = ""
        if stripped.startswith("/"):
            prefix = "/"
            stripped = stripped[1:].lstrip()
        stripped = re.sub(r"^[Nn]\s*[0-9]+(\.[0-9]*)?", "", stripped)
        out.append("%sN%d %s" % (prefix, number, stripped))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- events


class Event:
    __slots__ = ("kind", "x", "y", "z", "line", "plane", "cw", "centre", "start", "level", "tool",
                 "arcByR", "rapid")

    def __init__(self, kind, x=0.0, y=0.0, z=0.0, line=None):
        self.kind = kind
        self.x, self.y, self.z = x, y, z
        self.line = line
        self.plane = 0
        self.cw = False
        self.centre = None  # (x, y, z); None where a coordinate is unknown
        self.start = None
        self.level = None
        self.tool = None
        self.arcByR = False
        self.rapid = None

    def Point(self):
        return (self.x, self.y, self.z)

    def Describe(self):
        if self.kind == "tool":
            return "tool T%d" % self.tool
        text = "%s %.4f %.4f %.4f" % (self.kind, self.x, self.y, self.z)
        if self.kind == "linear" and self.rapid is not None:
            text = ("rapid" if self.rapid else "feed") + text[len("linear"):]
        if self.kind == "arc":
            text += " %s centre %s" % ("cw" if self.cw else "ccw", "/".join(
                "-" if c is None else "%.4f" % c for c in self.centre))
        if self.kind == "hole":
            text += " R%.4f" % self.level
        return text


def Rs274Events(stdout, stderr, lines, args):
    """The toolpath events of rs274's canonical calls, and its error (None
    when it accepted the program)."""
    cycleLines = CycleLines(lines)
    events = []
    error = None
    for raw in stderr.splitlines():
        raw = raw.strip()
        if raw in ("executing", ""):
            continue
        if raw != NO_END_MESSAGE:
            error = raw
        break
    plane = "XY"
    units = None  # the units of the first move, which the others are converted into
    current = "MM"
    offset = [0.0, 0.0, 0.0]
    tool = 0
    started = False
    pos = (0.0, 0.0, 0.0)
    calls = []  # (line, name, args)
    scaled = [False]  # some values were converted from inches
    for raw in stdout.splitlines():
        m = CALL.match(raw)
        if m:
            n = m.group(1)
            calls.append((int(n) if n.isdigit() else None, m.group(2), m.group(3)))

    def Scale():
        if units is None or units == current:
            return 1.0
        scaled[0] = True
        return 25.4 if current == "INCHES" else INCH_PER_MM

    # Moves of cycle lines are gathered per line and made into holes.
    pendingLine = None
    pending = []

    def FlushHoles():
        # A hole starts with the line's first move and again at every rapid
        # in X Y alone (also one of length zero: an L repeat in G90) after a
        # feed; its level R is where its first feed starts and its bottom the
        # lowest point of its feeds.
        nonlocal pending, pendingLine
        holes = []
        hole = None
        for rapid, start, end in pending:
            level = rapid and abs(end[2] - start[2]) <= args.tolerance
            if hole is None or (level and hole.level is not None):
                if hole is not None:
                    holes.append(hole)
                hole = Event("hole", end[0], end[1], math.inf, pendingLine)
            elif rapid and hole.level is None:
                hole.x, hole.y = end[0], end[1]
            if not rapid:
                if hole.level is None:
                    hole.level = start[2]
                hole.z = min(hole.z, end[2])
        if hole is not None:
            holes.append(hole)
        drilled = [h for h in holes if h.level is not None]
        if drilled:
            # A last rapid that starts no feed is the return, not a hole.
            events.extend(drilled)
        else:
            # Not the moves of a drilling cycle: kept as plain moves.
            for rapid, start, end in pending:
                e = Event("linear", *end, line=pendingLine)
                e.rapid = rapid
                events.append(e)
        pending = []
        pendingLine = None

    for line, name, text in calls:
        if line is None and not started:
            continue  # rs274's own set-up before the program
        started = True
        if pendingLine is not None and line != pendingLine:
            FlushHoles()
        values = [a.strip() for a in text.split(",")] if text else []
        if name == "USE_LENGTH_UNITS":
            current = "INCHES" if "INCH" in text else "MM"
            continue
        if name == "SELECT_PLANE":
            plane = text.replace("CANON_PLANE_", "").strip()
            continue
        if name == "SET_G92_OFFSET":
            s = Scale()
            offset = [float(v) * s for v in values[:3]]
            continue
        if name == "SELECT_TOOL":
            number = int(float(values[0]))
            if number != tool:
                tool = number
                e = Event("tool", *pos, line=line)
                e.tool = number
                events.append(e)
            continue
        if name not in MOTION_CALLS:
            continue
        if units is None:
            units = current
        s = Scale()
        if name in ("STRAIGHT_TRAVERSE", "STRAIGHT_FEED"):
            end = tuple(float(values[k]) * s + offset[k] for k in range(3))
            rapid = name == "STRAIGHT_TRAVERSE"
            if line in cycleLines:
                pendingLine = line
                pending.append((rapid, pos, end))
                pos = end
            elif max(abs(end[k] - pos[k]) for k in range(3)) > (
                    args.tolerance if s == 1.0 else max(args.tolerance, 0.003)):
                e = Event("linear", *end, line=line)
                e.rapid = rapid
                events.append(e)
                pos = end
        elif name == "ARC_FEED":
            v = [float(a) for a in values[:6]]
            rotation = int(v[4])
            if plane == "XY":
                end = (v[0], v[1], v[5])
                centre = (v[2], v[3], None)
            elif plane == "XZ":
                end = (v[1], v[5], v[0])
                centre = (v[3], None, v[2])
            else:  # YZ
                end = (v[5], v[0], v[1])
                centre = (None, v[2], v[3])
            end = tuple(end[k] * s + offset[k] for k in range(3))
            centre = tuple(None if centre[k] is None else centre[k] * s + offset[k]
                           for k in range(3))
            e = Event("arc", *end, line=line)
            e.plane = {"XY": 0, "XZ": 1, "YZ": 2}[plane]
            e.cw = rotation < 0
            e.centre = centre
            e.start = pos
            events.append(e)
            pos = end
        else:
            e = Event("other:" + name, *pos, line=line)
            events.append(e)
    if pending:
        FlushHoles()
    return events, error, scaled[0]


def NciEvents(data, tol):
    """The toolpath events of an NCI file."""
    rows = data.decode("latin-1").split("\r\n")
    events = []
    pos = (0.0, 0.0, 0.0)
    i = 0
    while i + 1 < len(rows):
        code = rows[i].strip()
        fields = rows[i + 1].split()
        i += 2
        if not code:
            continue
        code = int(code)
        f = [float(x) for x in fields]
        if code in (0, 1):
            end = (f[1], f[2], f[3])
            # Moves shorter than the tolerance are left out on both sides
            # (rs274 prints four decimals).
            if max(abs(end[k] - pos[k]) for k in range(3)) <= tol:
                continue
            e = Event("linear", *end)
            e.rapid = code == 0
            events.append(e)
            pos = end
        elif code in (2, 3):
            plane = int(f[0])
            end = (f[2], f[3], f[6])
            e = Event("arc", *end)
            e.plane = plane
            # The NCI writes an XZ arc with the code exchanged.
            e.cw = (code == 2) != (plane == 1)
            if plane == 0:
                e.centre = (f[4], f[5], None)
            elif plane == 1:
                e.centre = (None, None, f[5])
            else:
                e.centre = (None, f[4], None)
            e.start = pos
            events.append(e)
            pos = end
        elif code == 81:
            e = Event("hole", f[1], f[2], f[3])
            e.level = f[11]
            events.append(e)
        elif code == 100:
            e = Event("hole", f[1], f[2], f[3])
            e.level = f[4]
            events.append(e)
        elif code in (1001, 1002):
            tool = int(f[3])
            end = (f[10], f[11], f[12])
            e = Event("tool", *end)
            e.tool = tool
            events.append(e)
            if max(abs(end[k] - pos[k]) for k in range(3)) > tol:
                # The move of a tool-change line is not a record of its own;
                # the next record starts there.
                events.append(Event("linear", *end))
            pos = end
    return events


# ---------------------------------------------------------------- comparison


def Close(a, b, tol):
    return abs(a - b) <= tol


def PointsAgree(a, b, tol):
    return all(Close(a[k], b[k], tol) for k in range(3))


def PlaneAxes(plane):
    return {0: (0, 1), 1: (0, 2), 2: (1, 2)}[plane]


def MirroredCentre(arc):
    """rs274's centre reflected across the arc's chord."""
    a, b = PlaneAxes(arc.plane)
    sa, sb = arc.start[a], arc.start[b]
    ea, eb = arc.Point()[a], arc.Point()[b]
    ca, cb = arc.centre[a], arc.centre[b]
    da, db = ea - sa, eb - sb
    length2 = da * da + db * db
    if length2 == 0:
        return None
    t = ((ca - sa) * da + (cb - sb) * db) / length2
    pa, pb = sa + t * da, sb + t * db
    mirrored = [None, None, None]
    mirrored[a] = 2 * pa - ca
    mirrored[b] = 2 * pb - cb
    return mirrored


def Sweep(arc):
    """The degrees rs274's arc turns through (0 to 360; 360 for a full circle)."""
    a, b = PlaneAxes(arc.plane)
    start = math.atan2(arc.start[b] - arc.centre[b], arc.start[a] - arc.centre[a])
    end = math.atan2(arc.Point()[b] - arc.centre[b], arc.Point()[a] - arc.centre[a])
    turn = math.degrees(end - start) % 360.0
    if arc.cw:
        turn = (360.0 - turn) % 360.0
    return 360.0 if turn < 1e-6 or turn > 360.0 - 1e-6 else turn


ARC_OUTCOMES = ("agree", "mirrored", "full circle", "over 180", "semicircle", "direction",
                "centre")


def CompareArc(ref, got, tol, relative):
    """One of ARC_OUTCOMES: how millnci's arc stands to rs274's. Centres
    agree within the tolerance or the relative tolerance times the radius,
    whichever is larger."""
    a, b = PlaneAxes(ref.plane)
    radius = math.hypot(ref.start[a] - ref.centre[a], ref.start[b] - ref.centre[b])
    tol = max(tol, relative * radius)
    same = True
    for k in range(3):
        if got.centre[k] is None or ref.centre[k] is None:
            continue
        if not Close(ref.centre[k], got.centre[k], tol):
            same = False
    sweep = Sweep(ref)
    if same and ref.cw == got.cw:
        return "agree"
    if sweep == 360.0:
        return "full circle"
    if same:
        if abs(sweep - 180.0) < 0.01:
            return "semicircle"
        return "over 180" if sweep > 180.0 else "direction"
    mirrored = MirroredCentre(ref)
    if mirrored is not None:
        # Mirrored within a tolerance relative to the radius (the centre that
        # is rebuilt from the chord takes its radius from other words), and
        # nearer the mirrored centre than the given one.
        loose = max(tol, 0.01 * radius)
        toMirrored = max(abs(mirrored[k] - got.centre[k]) for k in range(3)
                         if got.centre[k] is not None and mirrored[k] is not None)
        toGiven = max(abs(ref.centre[k] - got.centre[k]) for k in range(3)
                      if got.centre[k] is not None and ref.centre[k] is not None)
        if toMirrored <= loose and toMirrored < toGiven:
            return "over 180" if sweep > 180.0 else "mirrored"
    return "centre"


def EventsAgree(ref, got, tol):
    if ref.kind == "tool" or got.kind == "tool":
        return ref.kind == got.kind and ref.tool == got.tool
    if ref.kind != got.kind:
        return False
    if not PointsAgree(ref.Point(), got.Point(), tol):
        return False
    if ref.kind == "hole":
        return Close(ref.level, got.level, tol)
    if ref.kind == "linear" and ref.rapid is not None and got.rapid is not None:
        return ref.rapid == got.rapid
    return True


class FileResult:
    def __init__(self, path):
        self.path = path
        self.status = None  # agree, differ, rejected, failed
        self.detail = ""
        self.line = None
        self.cause = None
        self.arcs = {}  # (plane, 'ijk'|'r', outcome) -> count
        self.firstArcDifference = None
        self.events = 0


def ArcIsByR(lines, number):
    if number is None or number > len(lines):
        return False
    return re.search(r"(?<![A-Z])R\s*[-+.0-9]", Uncommented(lines[number - 1])) is not None


# ---------------------------------------------------------------- causes

LATHE = {7, 8, 32, 70, 71, 72, 74, 75, 76, 96, 97}


def LineCauses(words, raw, state):
    """The causes that the line itself shows, most telling first."""
    causes = []
    g = GCodes(words)
    if re.search(r"\bO\s*[0-9<]", words) and re.search(r"CALL|SUB|WHILE|IF|DO|REPEAT", words) or \
            HasMCode(words, {97, 98, 99}) or 65 in g:
        causes.append("subprograms")
    if "#" in words or "[" in words:
        causes.append("# parameters")
    if any(c in g for c in (28, 28.1, 30, 30.1)):
        causes.append("G28/G30")
    if any(c in g for c in (10, 92, 92.1, 92.2, 92.3, 52, 53)):
        causes.append("G10/G92/G52/G53")
    if ";" in Uncommented(raw, semicolon=False) and re.search(
            r"[A-Z]", Uncommented(raw, semicolon=False).split(";", 1)[1]):
        causes.append("; comments")
    if re.search(r"\)\s*[A-Za-z]", raw):
        causes.append("comment words")
    if 0 in g and state["cycle"] and 80 not in g:
        causes.append("G0 after cycle")
    if 0 in g and 80 in g:
        causes.append("G0 and G80 in a block")
    if 91 in g:
        causes.append("G91")
    if 16 in g or 15 in g or re.search(r"[@^]", words):
        causes.append("polar")
    if any(c in g for c in (5, 5.1, 5.2, 5.3)):
        causes.append("spline")
    if any(c in g for c in LATHE):
        causes.append("lathe")
    if any(c in g for c in (20, 21)) and state["units"] is not None and \
            (20 in g) != (state["units"] == 20):
        causes.append("units")
    if re.search(r"T\s*[0-9]", words) and re.search(r"[XYZ]\s*[-+.0-9]", words):
        causes.append("tool-change move")
    if any(c in g for c in (2, 3)) or (state["motion"] in (2, 3) and re.search(r"[XYZIJKR]", words)):
        causes.append("arc")
    if 87 in g or (state["motion"] == 87 and not g):
        causes.append("G87 back boring")
    if re.search(r"L\s*[0-9]", words) and (state["cycle"] or any(c in CYCLES for c in g)):
        causes.append("cycle L repeat")
    return causes


def Classify(lines, fromLine, toLine):
    """The cause of a first difference that shows between fromLine
    (exclusive) and toLine (inclusive), judged from the lines' words and the
    state that earlier lines left."""
    state = {"cycle": False, "motion": None, "units": None, "g91": False, "g92": False, "end": None}
    found = []
    for number, raw in enumerate(lines, 1):
        if number > toLine:
            break
        words = Uncommented(raw)
        if number > fromLine:
            if state["end"] is not None:
                found.append("after M30")
            found += LineCauses(words, raw, state)
            if state["g91"]:
                found.append("G91")
            if state["g92"]:
                found.append("G10/G92/G52/G53")
        g = GCodes(words)
        for c in g:
            if c in MOTION_GROUP:
                state["motion"] = c
                state["cycle"] = c in CYCLES
            if c in (20, 21) and state["units"] is None:
                state["units"] = c
            if c == 91:
                state["g91"] = True
            if c == 90:
                state["g91"] = False
            if c in (92, 52) or c == 10:
                state["g92"] = True
            if c == 92.1:
                state["g92"] = False
        if HasMCode(words, {2, 30}) and state["end"] is None:
            state["end"] = number
    order = ["subprograms", "# parameters", "after M30", "G28/G30", "G10/G92/G52/G53", "; comments",
             "comment words", "G0 and G80 in a block", "G0 after cycle", "polar", "spline", "lathe",
             "units", "G87 back boring", "G91", "cycle L repeat", "tool-change move", "arc"]
    for cause in order:
        if cause in found:
            return cause
    return "other"


# ---------------------------------------------------------------- running


def ToolTable(lines):
    tools = set(range(0, 100))
    for line in lines:
        for t in re.findall(r"T\s*([0-9]+)", Uncommented(line)):
            tools.add(int(t))
    return "".join("T%d P%d Z0 D0 ;\n" % (t, t) for t in sorted(tools) if t > 0)


def HomeParameters():
    # G28 (5161-5169) and G30 (5181-5189) positions at 0.
    return "".join("%d\t0.000000\n" % p for p in list(range(5161, 5170)) + list(range(5181, 5190)))


def CompareFile(path, args):
    result = FileResult(path)
    with open(path, "rb") as f:
        data = f.read()
    lines = SplitLines(data)
    work = tempfile.mkdtemp(prefix="cmp_rs274_")
    try:
        ngc = os.path.join(work, "prog.ngc")
        with open(ngc, "w", encoding="latin-1") as f:
            f.write(NumberedForRs274(lines))
        with open(os.path.join(work, "tool.tbl"), "w") as f:
            f.write(ToolTable(lines))
        with open(os.path.join(work, "home.var"), "w") as f:
            f.write(HomeParameters())
        try:
            # rs274 keeps its tool table in $HOME/.tool.mmap: runs side by
            # side that share it die of SIGBUS, so each has a home of its own.
            run = subprocess.run(["rs274", "-g", "-t", "tool.tbl", "-v", "home.var", "prog.ngc"],
                                 cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=args.timeout, env=dict(os.environ, HOME=work))
        except subprocess.TimeoutExpired:
            result.status = "rejected"
            result.detail = "rs274 timed out"
            return result
        ref, error, scaled = Rs274Events(run.stdout.decode("latin-1"),
                                         run.stderr.decode("latin-1"), lines, args)
        if run.returncode < 0:
            result.status = "rejected"
            result.detail = "rs274 died of signal %d" % -run.returncode
            return result
        if error is not None:
            result.status = "rejected"
            result.detail = "rs274: " + error
            return result
        nc = os.path.join(work, "in.nc")
        shutil.copyfile(path, nc)
        command = [args.millnci] + args.millnci_args.split() + [nc, os.path.join(work, "out"), "1"]
        try:
            conv = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=args.timeout)
        except subprocess.TimeoutExpired:
            result.status = "failed"
            result.detail = "millnci timed out"
            return result
        nci = os.path.join(work, "out.NCI")
        if conv.returncode != 0 or not os.path.exists(nci):
            result.status = "failed"
            result.detail = "millnci exit %d: %s" % (conv.returncode,
                                                     conv.stderr.decode("latin-1").strip()[:200])
            return result
        with open(nci, "rb") as f:
            got = NciEvents(f.read(), args.tolerance)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    # rs274 prints four decimals: in inches converted to mm that is 0.00254.
    tol = max(args.tolerance, 0.003) if scaled else args.tolerance
    result.events = len(ref)
    lastLine = 0
    for index in range(max(len(ref), len(got))):
        r = ref[index] if index < len(ref) else None
        g = got[index] if index < len(got) else None
        if r is not None and g is not None and EventsAgree(r, g, tol):
            if r.kind == "arc":
                outcome = CompareArc(r, g, tol, args.centre_tolerance)
                key = (r.plane, "r" if ArcIsByR(lines, r.line) else "ijk", outcome)
                result.arcs[key] = result.arcs.get(key, 0) + 1
                if outcome != "agree" and result.firstArcDifference is None:
                    result.firstArcDifference = "line %s: %s: rs274 %s, millnci %s" % (
                        r.line, outcome, r.Describe(), g.Describe())
            if r.line is not None:
                lastLine = r.line
            continue
        result.status = "differ"
        toLine = r.line if r is not None and r.line is not None else len(lines)
        result.line = toLine
        result.cause = Classify(lines, lastLine, toLine)
        if result.cause == "other":
            result.cause = Classify(lines, 0, toLine)
        result.detail = "event %d: rs274 %s, millnci %s" % (
            index + 1, r.Describe() if r else "(end)", g.Describe() if g else "(end)")
        return result
    result.status = "agree"
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--millnci", default=os.path.join(REPO, "build", "millnci"))
    parser.add_argument("--millnci-args", default="",
                        help="options put in front of the file names, e.g. --standard")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(REPO), "shared", "corpus"))
    parser.add_argument("--tolerance", type=float, default=1e-3)
    parser.add_argument("--centre-tolerance", type=float, default=1e-4,
                        help="arc centres also agree within this times the radius")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--verbose", action="store_true", help="also list the first arc difference")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if shutil.which("rs274") is None:
        sys.exit("rs274 not found: apt-get install linuxcnc-uspace")
    if not os.access(args.millnci, os.X_OK):
        sys.exit("%s not found: build first (make)" % args.millnci)
    files = args.files
    if not files:
        manifest = os.path.join(args.corpus, "MANIFEST.tsv")
        with open(manifest) as f:
            rows = [line.split("\t")[0] for line in f.read().splitlines()[1:] if line.strip()]
        files = [os.path.join(args.corpus, r) for r in rows]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda p: CompareFile(p, args), files))

    base = os.path.commonpath([os.path.abspath(p) for p in files]) if len(files) > 1 else ""
    arcTotals = {}
    causes = {}
    counts = {}
    for r in results:
        name = os.path.relpath(r.path, base) if base else r.path
        counts[r.status] = counts.get(r.status, 0) + 1
        if r.status == "differ":
            causes[r.cause] = causes.get(r.cause, 0) + 1
            print("differ   %s: line %d [%s] %s" % (name, r.line, r.cause, r.detail))
        elif r.status == "agree":
            print("agree    %s (%d events)" % (name, r.events))
        else:
            print("%-8s %s: %s" % (r.status, name, r.detail))
        if args.verbose and r.firstArcDifference:
            outcomes = {}
            for key, n in r.arcs.items():
                outcomes[key[2]] = outcomes.get(key[2], 0) + n
            print("         arcs %s; first arc difference %s" % (
                ", ".join("%s %d" % kv for kv in sorted(outcomes.items())), r.firstArcDifference))
        for key, n in r.arcs.items():
            arcTotals[key] = arcTotals.get(key, 0) + n

    accepted = counts.get("agree", 0) + counts.get("differ", 0)
    print()
    print("files: %d, rs274 rejects %d, millnci fails %d, compared %d: agree %d, differ %d" % (
        len(results), counts.get("rejected", 0), counts.get("failed", 0), accepted,
        counts.get("agree", 0), counts.get("differ", 0)))
    arcFiles = sum(1 for r in results if any(k[2] != "agree" for k in r.arcs))
    print("files with an arc whose end agrees but centre or direction does not: %d" % arcFiles)
    print("arcs whose end points agree, by plane and form (ijk or r): compared, then how many")
    print("  agree / have the centre mirrored across the chord / are full circles that differ /")
    print("  turn over 180 degrees and differ / are half circles run the other way / run the")
    print("  other way / have another centre:")
    planes = ["XY", "XZ", "YZ"]
    for plane in range(3):
        for form in ("ijk", "r"):
            row = [arcTotals.get((plane, form, o), 0) for o in ARC_OUTCOMES]
            if sum(row):
                print("  %s %-3s %7d: %s" % (planes[plane], form, sum(row),
                                            " / ".join("%d" % n for n in row)))
    total = [sum(n for k, n in arcTotals.items() if k[2] == o) for o in ARC_OUTCOMES]
    print("  all    %7d: %s" % (sum(total), " / ".join("%d" % n for n in total)))
    if causes:
        print("causes of the first difference:")
        for cause, n in sorted(causes.items(), key=lambda kv: (-kv[1], kv[0])):
            print("  %-24s %d" % (cause, n))


if __name__ == "__main__":
    main()
