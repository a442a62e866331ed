/*
 * Turns arc records into a centre, radius, start angle and signed sweep, and finds the points and
 * extents needed to draw them. The work is done in two in-plane axes and a normal, so the same
 * arithmetic serves all three planes; PlaneAxes goes into these axes and FromPlaneAxes comes back.
 * ArcFromRecord builds the arc the other functions read. The extents come from the outline: start,
 * quarter points and end.
 */
#include "preview/plot_geometry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2 * Pi;
// Ends closer than this (relative to the radius) make a full circle.
constexpr double FullCircleTolerance = 1e-9;

void PlaneAxes(const PlotArc& arc, const PlotPoint& point, double& a, double& b, double& n) {
  switch (arc.plane) {
    case NciPlane::XZ:
      a = point.x, b = point.z, n = point.y;
      return;
    case NciPlane::YZ:
      a = point.y, b = point.z, n = point.x;
      return;
    case NciPlane::XY:
      break;
  }
  a = point.x, b = point.y, n = point.z;
}

// The inverse of PlaneAxes: both must keep the same axis order for a plane, or points come back
// with coordinates exchanged.
PlotPoint FromPlaneAxes(NciPlane plane, double a, double b, double n) {
  switch (plane) {
    case NciPlane::XZ:
      return {a, n, b};
    case NciPlane::YZ:
      return {n, a, b};
    case NciPlane::XY:
      break;
  }
  return {a, b, n};
}

}  // namespace

PlotArc ArcFromRecord(const NciRecord& record) {
  PlotArc arc;
  arc.plane = record.plane;
  arc.start = RecordStart(record);
  arc.end = RecordEnd(record);
  double centreN = 0;
  PlaneAxes(arc, {record.centreX, record.centreY, record.centreZ}, arc.centreA, arc.centreB,
            centreN);
  double startA, startB, endA, endB, n;
  PlaneAxes(arc, arc.start, startA, startB, n);
  PlaneAxes(arc, arc.end, endA, endB, n);
  // From the centre to the ends; the turn between them from their cross
  // and dot products (one arctangent for the two angles).
  const double fromA = startA - arc.centreA, fromB = startB - arc.centreB;
  const double toA = endA - arc.centreA, toB = endB - arc.centreB;
  // Radius and start angle come from the start point alone; the end affects only the sweep.
  arc.radius = std::sqrt(fromA * fromA + fromB * fromB);
  arc.startAngle = std::atan2(fromB, fromA);
  bool counterClockwise = record.kind == NciRecordKind::ArcCounterClockwise;
  // This gives the signed turn between -Pi and Pi. The direction is applied afterwards: a quarter
  // turn of Pi/2 stays so counterclockwise but becomes -3 Pi/2 clockwise.
  double sweep = std::atan2(fromA * toB - fromB * toA, fromA * toA + fromB * toB);
  const double chordA = endA - startA, chordB = endB - startB;
  // Ends that coincide must be caught before the sign of the sweep is used, as rounding could make
  // it a tiny turn instead of a full one. The tolerance grows with the radius above 1: 5e-8 at
  // radius 50.
  const double least = FullCircleTolerance * (arc.radius > 1 ? arc.radius : 1);
  if (chordA * chordA + chordB * chordB <= least * least) {
    arc.sweep = counterClockwise ? TwoPi : -TwoPi;
    return arc;
  }
  if (counterClockwise) {
    while (sweep <= 0) sweep += TwoPi;
  } else {
    while (sweep >= 0) sweep -= TwoPi;
  }
  arc.sweep = sweep;
  return arc;
}

PlotPoint ArcPointAt(const PlotArc& arc, double fraction) {
  // The ends are returned as recorded, free of rounding; in between, the normal coordinate moves
  // evenly, which makes a helix.
  if (fraction <= 0) return arc.start;
  if (fraction >= 1) return arc.end;
  double startA, startB, startN, endA, endB, endN;
  PlaneAxes(arc, arc.start, startA, startB, startN);
  PlaneAxes(arc, arc.end, endA, endB, endN);
  double angle = arc.startAngle + arc.sweep * fraction;
  return FromPlaneAxes(arc.plane, arc.centreA + arc.radius * std::cos(angle),
                       arc.centreB + arc.radius * std::sin(angle),
                       startN + (endN - startN) * fraction);
}

bool ViewShowsArc(NciPlane plane, PlotView view) {
  return (plane == NciPlane::XY && view == PlotView::Top) ||
         (plane == NciPlane::XZ && view == PlotView::Front) ||
         (plane == NciPlane::YZ && view == PlotView::Side);
}

namespace {

// ArcQuarterFractions, with the quarter each passes (its angle in quarter
// turns).
int QuarterFractions(const PlotArc& arc, double fractions[8], int64_t quarters[8]) {
  // An arc from 45 degrees through 180 counterclockwise starts at k = 1: 90 and 180 degrees give
  // fractions 0.25 and 0.75, and 270 gives 1.25, which ends the loop. Clockwise, k counts down.
  int count = 0;
  if (arc.sweep == 0) return 0;
  double quarter = Pi / 2;
  double step = arc.sweep > 0 ? quarter : -quarter;
  const double quarterTurn = arc.sweep > 0 ? 1 : -1;  // k's step
  // The first quarter angle strictly after the start in the sweep's direction.
  double k = arc.sweep > 0 ? std::floor(arc.startAngle / quarter) + 1
                           : std::ceil(arc.startAngle / quarter) - 1;
  for (double angle = k * quarter; count < 8; angle += step, k += quarterTurn) {
    double fraction = (angle - arc.startAngle) / arc.sweep;
    // A quarter angle right at the end is left out, because OutlineOf adds the end point itself.
    if (fraction >= 1) break;
    if (fraction > 0) {
      quarters[count] = static_cast<int64_t>(k);
      fractions[count++] = fraction;
    }
  }
  return count;
}

}  // namespace

int ArcQuarterFractions(const PlotArc& arc, double fractions[8]) {
  int64_t quarters[8];
  return QuarterFractions(arc, fractions, quarters);
}

void IncludePoint(PlotBox& box, const PlotPoint& point) {
  // The first point sets both bounds of each axis, so the values an empty box holds never count.
  if (box.empty) {
    box = {false, point.x, point.x, point.y, point.y, point.z, point.z};
    return;
  }
  if (point.x < box.minX) box.minX = point.x;
  if (point.x > box.maxX) box.maxX = point.x;
  if (point.y < box.minY) box.minY = point.y;
  if (point.y > box.maxY) box.maxY = point.y;
  if (point.z < box.minZ) box.minZ = point.z;
  if (point.z > box.maxZ) box.maxZ = point.z;
}

// A circle reaches its extremes along the plane's axes at quarter angles, so these points and the
// two ends bound the arc without sampling it. A full turn from angle 0 gives five points: start,
// three quarters and end.
ArcOutline OutlineOf(const PlotArc& arc) {
  ArcOutline outline;
  double fractions[8];
  int64_t quarters[8];
  int count = QuarterFractions(arc, fractions, quarters);
  outline.points[outline.count++] = arc.start;
  double startA, startB, startN, endA, endB, endN;
  PlaneAxes(arc, arc.start, startA, startB, startN);
  PlaneAxes(arc, arc.end, endA, endB, endN);
  for (int i = 0; i < count; ++i) {
    // At a quarter angle the cosine and sine are 1, 0 or -1: the point
    // needs neither (as ArcPointAt would give it, to the last bit or so).
    static constexpr double cosines[4] = {1, 0, -1, 0}, sines[4] = {0, 1, 0, -1};
    // The low two bits reduce any k to one turn, negative ones too: -1 becomes 3, the point at 270
    // degrees.
    const auto at = static_cast<size_t>(quarters[i] & 3);
    outline.points[outline.count++] = FromPlaneAxes(
        arc.plane, arc.centreA + arc.radius * cosines[at], arc.centreB + arc.radius * sines[at],
        startN + (endN - startN) * fractions[i]);
  }
  outline.points[outline.count++] = arc.end;
  return outline;
}

void IncludeOutline(PlotBox& box, const ArcOutline& outline) {
  for (int i = 0; i < outline.count; ++i) IncludePoint(box, outline.points[i]);
}

void IncludeArc(PlotBox& box, const PlotArc& arc) {
  IncludeOutline(box, OutlineOf(arc));
}
