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

void Extend(ConversionSummary& summary, double x, double y, double z) {
  if (!summary.hasExtents) {
    summary.hasExtents = true;
    summary.minX = summary.maxX = x;
    summary.minY = summary.maxY = y;
    summary.minZ = summary.maxZ = z;
    return;
  }
  summary.minX = std::fmin(summary.minX, x);
  summary.maxX = std::fmax(summary.maxX, x);
  summary.minY = std::fmin(summary.minY, y);
  summary.maxY = std::fmax(summary.maxY, y);
  summary.minZ = std::fmin(summary.minZ, z);
  summary.maxZ = std::fmax(summary.maxZ, z);
}

double Distance(double x0, double y0, double z0, double x1, double y1, double z1) {
  double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void AddFeedLength(ConversionSummary& summary, double length) {
  summary.feedLength += length;
  if (summary.modalFeed > 0) {
    summary.cuttingMinutes += length / summary.modalFeed;
  } else {
    summary.feedLengthWithoutFeed += length;
  }
}

// The angle of the point around the centre, 0 <= angle < 2 pi.
double AngleAround(double a, double b, double centreA, double centreB) {
  double angle = std::atan2(b - centreB, a - centreA);
  return angle < 0 ? angle + TwoPi : angle;
}

void AddArc(ConversionSummary& summary, const NciRecord& record) {
  double sweep = 0;
  AddFeedLength(summary, ArcPathLength(record, &sweep));
  Extend(summary, record.x, record.y, record.z);
  PlanePoint start = InPlane(record.plane, record.startX, record.startY, record.startZ);
  PlanePoint centre = InPlane(record.plane, record.centreX, record.centreY, record.centreZ);
  double radius = std::hypot(start.a - centre.a, start.b - centre.b);
  if (!(radius > 0) || !std::isfinite(radius)) return;
  // The quadrant points the arc passes through.
  bool counterClockwise = record.kind == NciRecordKind::ArcCounterClockwise;
  double startAngle = AngleAround(start.a, start.b, centre.a, centre.b);
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    double angle = quadrant * std::numbers::pi / 2;
    double along = counterClockwise ? angle - startAngle : startAngle - angle;
    along = std::fmod(along + 2 * TwoPi, TwoPi);
    if (along > sweep) continue;
    // The normal coordinate of a helix at that point.
    PlanePoint end = InPlane(record.plane, record.x, record.y, record.z);
    double n = start.n + (sweep > 0 ? (end.n - start.n) * along / sweep : 0);
    double x, y, z;
    FromPlane(record.plane, centre.a + radius * std::cos(angle),
              centre.b + radius * std::sin(angle), n, x, y, z);
    Extend(summary, x, y, z);
  }
}

void AddCycleHole(ConversionSummary& summary, const NciRecord& record) {
  // To the hole at the level the tool is at, down to R, drilled to the
  // depth, and back to the initial level.
  double across = std::hypot(record.x - record.startX, record.y - record.startY);
  summary.rapidLength +=
      across + std::fabs(record.initialZ - record.levelR) + std::fabs(record.initialZ - record.z);
  AddFeedLength(summary, std::fabs(record.levelR - record.z));
  Extend(summary, record.x, record.y, record.z);
  Extend(summary, record.x, record.y, record.levelR);
  Extend(summary, record.x, record.y, record.initialZ);
}

}  // namespace

double ArcPathLength(const NciRecord& record, double* sweepOut) {
  PlanePoint start = InPlane(record.plane, record.startX, record.startY, record.startZ);
  PlanePoint end = InPlane(record.plane, record.x, record.y, record.z);
  PlanePoint centre = InPlane(record.plane, record.centreX, record.centreY, record.centreZ);
  double radius = std::hypot(start.a - centre.a, start.b - centre.b);
  double sweep = 0;
  if (radius > 0 && std::isfinite(radius)) {
    double from = AngleAround(start.a, start.b, centre.a, centre.b);
    double to = AngleAround(end.a, end.b, centre.a, centre.b);
    bool sameEnds = start.a == end.a && start.b == end.b;
    sweep = record.kind == NciRecordKind::ArcCounterClockwise ? to - from : from - to;
    if (sweep < 0) sweep += TwoPi;
    if (sameEnds || sweep == 0) sweep = TwoPi;
  }
  if (sweepOut != nullptr) *sweepOut = sweep;
  double along = radius * sweep;
  double rise = end.n - start.n;
  return std::sqrt(along * along + rise * rise);
}

void AddRecordToSummary(ConversionSummary& summary, const NciRecord& record) {
  if (record.feed > 0) summary.modalFeed = record.feed;
  switch (record.kind) {
    case NciRecordKind::Rapid:
      ++summary.rapidRecords;
      summary.rapidLength +=
          Distance(record.startX, record.startY, record.startZ, record.x, record.y, record.z);
      Extend(summary, record.x, record.y, record.z);
      break;
    case NciRecordKind::Linear:
      ++summary.linearRecords;
      AddFeedLength(summary, Distance(record.startX, record.startY, record.startZ, record.x,
                                      record.y, record.z));
      Extend(summary, record.x, record.y, record.z);
      break;
    case NciRecordKind::ArcClockwise:
    case NciRecordKind::ArcCounterClockwise:
      ++summary.arcRecords;
      AddArc(summary, record);
      break;
    case NciRecordKind::CycleStart:
      ++summary.cycleStartRecords;
      AddCycleHole(summary, record);
      break;
    case NciRecordKind::CycleRepeat:
      ++summary.cycleRepeatRecords;
      AddCycleHole(summary, record);
      break;
    case NciRecordKind::CycleCancel:
      ++summary.cycleCancelRecords;
      break;
    case NciRecordKind::FirstToolChange:
    case NciRecordKind::ToolChange:
      ++summary.toolChangeRecords;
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

void AddDiagnosticToSummary(ConversionSummary& summary, const Diagnostic& diagnostic) {
  ++summary.diagnosticsByName[static_cast<int>(NameOf(diagnostic))];
  if (SeverityOf(diagnostic) == DiagnosticSeverity::Warning) {
    ++summary.warnings;
  } else {
    ++summary.notes;
  }
}

uint64_t MotionRecordCount(const ConversionSummary& summary) {
  return summary.rapidRecords + summary.linearRecords + summary.arcRecords +
         summary.cycleStartRecords + summary.cycleRepeatRecords;
}

uint64_t RecordCount(const ConversionSummary& summary) {
  return MotionRecordCount(summary) + summary.cycleCancelRecords + summary.toolChangeRecords +
         summary.endRecords;
}
