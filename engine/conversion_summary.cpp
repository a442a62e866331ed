/*
 * Adds one conversion's records and diagnostics into a ConversionSummary that the caller owns and
 * passes to each call. A record takes two separate paths: CountRecord raises the counter of its
 * kind, and AddRecordPath adds lengths, cutting time and extents. Arcs are first turned into their
 * plane's own axes, so one set of formulas serves the three planes. Records must come in program
 * order, because the last feed given stays in force for the moves after it. Nothing guards against
 * a record passed twice, which is then added twice.
 */
#include "engine/conversion_summary.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

struct PlanePoint {
  double a, b, n;
};

// The record's point in its plane's axes: first, second, normal.
PlanePoint InPlane(NciPlane plane, double x, double y, double z) {
  switch (plane) {
    case NciPlane::XZ:
      return {x, z, y};
    case NciPlane::YZ:
      return {y, z, x};
    default:
      return {x, y, z};
  }
}

// The inverse of InPlane: both must pair the axes alike, or the arcs' extreme points land on the
// wrong axes.
void FromPlane(NciPlane plane, double a, double b, double n, double& x, double& y, double& z) {
  switch (plane) {
    case NciPlane::XZ:
      x = a, z = b, y = n;
      break;
    case NciPlane::YZ:
      y = a, z = b, x = n;
      break;
    default:
      x = a, y = b, z = n;
      break;
  }
}

// Plain comparisons: fmin and fmax are calls, and no coordinate is NaN.
inline void Extend(ConversionSummary& summary, double x, double y, double z) {
  // The first point sets both ends of each range; otherwise the initial zeros would count as a
  // point of the path.
  if (!summary.hasExtents) {
    summary.hasExtents = true;
    summary.minX = summary.maxX = x;
    summary.minY = summary.maxY = y;
    summary.minZ = summary.maxZ = z;
    return;
  }
  if (x < summary.minX) summary.minX = x;
  if (x > summary.maxX) summary.maxX = x;
  if (y < summary.minY) summary.minY = y;
  if (y > summary.maxY) summary.maxY = y;
  if (z < summary.minZ) summary.minZ = z;
  if (z > summary.maxZ) summary.maxZ = z;
}

double Distance(double x0, double y0, double z0, double x1, double y1, double z1) {
  double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void AddFeedLength(ConversionSummary& summary, double length) {
  summary.feedLength += length;
  // modalFeed starts at -1, so this test also keeps the division from a zero or negative feed.
  if (summary.modalFeed > 0) {
    summary.cuttingMinutes += length / summary.modalFeed;
  } else {
    summary.feedLengthWithoutFeed += length;
  }
}

// A number that grows with the angle of (a, b) round the origin, 0 <= p < 4
// (0 along +a, 1 along +b, 2 along -a, 3 along -b): it orders directions
// as their angles do, without a trigonometric call. (0, 0) gives 0.
double PseudoAngle(double a, double b) {
  double sum = std::fabs(a) + std::fabs(b);
  if (sum == 0) return 0;
  double t = b / sum;  // -1 to 1
  // For example (1, 1) gives 0.5, (-1, -1) gives 2 + 0.5 = 2.5 and (1, -1) gives 4 - 0.5 = 3.5.
  if (a >= 0) return t >= 0 ? t : 4 + t;
  return 2 - t;
}

// The sweep of the arc record in radians (a start equal to the end is a full
// circle), its radius, and the start and end around the centre.
struct ArcShape {
  double sweep = 0, radius = 0;
  double startA = 0, startB = 0, endA = 0, endB = 0;  // relative to the centre
  double rise = 0;                                    // along the normal
  bool counterClockwise = false;
};

ArcShape ShapeOf(const NciRecord& record) {
  PlanePoint start = InPlane(record.plane, record.startX, record.startY, record.startZ);
  PlanePoint end = InPlane(record.plane, record.x, record.y, record.z);
  PlanePoint centre = InPlane(record.plane, record.centreX, record.centreY, record.centreZ);
  ArcShape shape;
  shape.startA = start.a - centre.a, shape.startB = start.b - centre.b;
  shape.endA = end.a - centre.a, shape.endB = end.b - centre.b;
  shape.rise = end.n - start.n;
  // Counter-clockwise means from the plane's first axis towards its second, so in XZ from +X
  // towards +Z.
  shape.counterClockwise = record.kind == NciRecordKind::ArcCounterClockwise;
  shape.radius = std::sqrt(shape.startA * shape.startA + shape.startB * shape.startB);
  // Written with a negation so that a NaN radius stops here too. The sweep stays 0, which AddArc
  // takes as an arc without quadrant points; with a zero radius the length is the rise alone.
  if (!(shape.radius > 0) || !std::isfinite(shape.radius)) return shape;
  // The angle from start to end, counter-clockwise, in one call.
  double cross = shape.startA * shape.endB - shape.startB * shape.endA;
  double dot = shape.startA * shape.endA + shape.startB * shape.endB;
  double turn = std::atan2(cross, dot);  // -pi to pi
  // A clockwise arc from (1, 0) to (0, -1) has cross -1 and dot 0, so turn is -pi/2, then 3pi/2
  // here, and the clockwise sweep is 2pi - 3pi/2 = pi/2.
  if (turn < 0) turn += TwoPi;
  double sweep = shape.counterClockwise ? turn : (turn == 0 ? 0 : TwoPi - turn);
  bool sameEnds = start.a == end.a && start.b == end.b;
  // An end in the same direction from the centre as the start also counts as a full circle, even
  // when the two points differ.
  shape.sweep = sameEnds || sweep == 0 ? TwoPi : sweep;
  return shape;
}

void AddArc(ConversionSummary& summary, const NciRecord& record) {
  ArcShape shape = ShapeOf(record);
  double along = shape.radius * shape.sweep;
  // Unrolled, a helix is the long side of a right triangle whose other sides are the arc in the
  // plane and the rise.
  AddFeedLength(summary, std::sqrt(along * along + shape.rise * shape.rise));
  Extend(summary, record.x, record.y, record.z);
  if (shape.sweep == 0) return;
  PlanePoint centre = InPlane(record.plane, record.centreX, record.centreY, record.centreZ);
  PlanePoint end = InPlane(record.plane, record.x, record.y, record.z);
  // The quadrant points the arc passes: those whose direction lies within
  // the sweep, counted from the start in the arc's own direction.
  double from = PseudoAngle(shape.startA, shape.startB);
  double to = PseudoAngle(shape.endA, shape.endB);
  // The exact comparison holds because ShapeOf assigns this same constant. A full circle needs the
  // flag, since its span comes out as 0 and would shut out the other quadrants.
  bool full = shape.sweep == TwoPi;
  double span = shape.counterClockwise ? to - from : from - to;
  // Wraps past the +a direction. Counter-clockwise from (1, 1) to (-1, 1), from is 0.5, to is 1.5
  // and the span 1: quadrant 1 lies at 0.5 and is kept, quadrant 0 at -0.5 + 4 = 3.5 and is
  // skipped.
  if (span < 0) span += 4;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    double at = shape.counterClockwise ? quadrant - from : from - quadrant;
    if (at < 0) at += 4;
    if (!full && at > span) continue;
    double a = centre.a, b = centre.b;
    switch (quadrant) {
      case 0:
        a += shape.radius;
        break;
      case 1:
        b += shape.radius;
        break;
      case 2:
        a -= shape.radius;
        break;
      default:
        b -= shape.radius;
        break;
    }
    double x, y, z;
    // The end's level is already in the extents, so these points can widen them only along the
    // plane's two axes.
    FromPlane(record.plane, a, b, end.n, x, y, z);
    Extend(summary, x, y, z);
  }
}

void AddCycleHole(ConversionSummary& summary, const NciRecord& record) {
  // To the hole at the level the tool is at, down to R, drilled to the
  // depth, and back to the initial level.
  double across = std::hypot(record.x - record.startX, record.y - record.startY);
  // With 30 across, initial level 50, R at 2 and depth -10, the rapids are 30 + 48 + 60 = 138 and
  // the drilling feed is 12.
  summary.rapidLength +=
      across + std::fabs(record.initialZ - record.levelR) + std::fabs(record.initialZ - record.z);
  AddFeedLength(summary, std::fabs(record.levelR - record.z));
  Extend(summary, record.x, record.y, record.z);
  Extend(summary, record.x, record.y, record.levelR);
  Extend(summary, record.x, record.y, record.initialZ);
}

}  // namespace

double ArcPathLength(const NciRecord& record, double* sweepOut) {
  ArcShape shape = ShapeOf(record);
  if (sweepOut != nullptr) *sweepOut = shape.sweep;
  double along = shape.radius * shape.sweep;
  return std::sqrt(along * along + shape.rise * shape.rise);
}

void CountRecord(ConversionSummary& summary, const NciRecord& record) {
  switch (record.kind) {
    case NciRecordKind::Rapid:
      ++summary.rapidRecords;
      break;
    case NciRecordKind::Linear:
      ++summary.linearRecords;
      break;
    case NciRecordKind::ArcClockwise:
    case NciRecordKind::ArcCounterClockwise:
      ++summary.arcRecords;
      break;
    case NciRecordKind::CycleStart:
      ++summary.cycleStartRecords;
      break;
    case NciRecordKind::CycleRepeat:
      ++summary.cycleRepeatRecords;
      break;
    case NciRecordKind::CycleCancel:
      ++summary.cycleCancelRecords;
      break;
    case NciRecordKind::FirstToolChange:
    case NciRecordKind::ToolChange:
      ++summary.toolChangeRecords;
      // The array's bound. A 65th change leaves toolCount at 64 and raises toolsNotKept to 1; a
      // tool changed to again takes another place.
      if (summary.toolCount < SummaryToolRoom) {
        summary.tools[summary.toolCount++] = record.tool;
      } else {
        ++summary.toolsNotKept;
      }
      break;
    case NciRecordKind::End:
      ++summary.endRecords;
      break;
  }
}

void AddRecordPath(ConversionSummary& summary, const NciRecord& record) {
  summary.hasPathFigures = true;
  // Taken before the switch, so a record's own feed already applies to its own move. A record
  // without a positive feed leaves the earlier one in force.
  if (record.feed > 0) summary.modalFeed = record.feed;
  switch (record.kind) {
    case NciRecordKind::Rapid:
      summary.rapidLength +=
          Distance(record.startX, record.startY, record.startZ, record.x, record.y, record.z);
      Extend(summary, record.x, record.y, record.z);
      break;
    case NciRecordKind::Linear:
      AddFeedLength(summary, Distance(record.startX, record.startY, record.startZ, record.x,
                                      record.y, record.z));
      Extend(summary, record.x, record.y, record.z);
      break;
    case NciRecordKind::ArcClockwise:
    case NciRecordKind::ArcCounterClockwise:
      AddArc(summary, record);
      break;
    case NciRecordKind::CycleStart:
    case NciRecordKind::CycleRepeat:
      AddCycleHole(summary, record);
      break;
    default:
      break;
  }
}

void AddRecordToSummary(ConversionSummary& summary, const NciRecord& record) {
  CountRecord(summary, record);
  AddRecordPath(summary, record);
}

void AddDiagnosticToSummary(ConversionSummary& summary, const Diagnostic& diagnostic) {
  // The name's value is the index, so it must stay below DiagnosticNameCount.
  ++summary.diagnosticsByName[static_cast<int>(NameOf(diagnostic))];
  if (SeverityOf(diagnostic) == DiagnosticSeverity::Warning) {
    ++summary.warnings;
  } else {
    ++summary.notes;
  }
}

// Cycle cancels are left out, even those that move. FinishDiagnostics reports NoMotion when this
// is 0, so it adds its tallied counts to the summary first.
uint64_t MotionRecordCount(const ConversionSummary& summary) {
  return summary.rapidRecords + summary.linearRecords + summary.arcRecords +
         summary.cycleStartRecords + summary.cycleRepeatRecords;
}

uint64_t RecordCount(const ConversionSummary& summary) {
  return MotionRecordCount(summary) + summary.cycleCancelRecords + summary.toolChangeRecords +
         summary.endRecords;
}
