// The geometry every toolpath picture shares: the three views, an arc's
// sweep from the record's whole centre and ends, the points where an arc
// turns in a view (its extremes), and the box around everything drawn.
#pragma once

#include <cstdint>

#include "engine/nci_record.h"

struct PlotPoint {
  double x = 0, y = 0, z = 0;
};

// A flat point in one view: h to the right, v upwards.
struct ViewPoint {
  double h = 0, v = 0;
};

enum class PlotView : uint8_t { Top = 0, Front = 1, Side = 2 };
constexpr int PlotViewCount = 3;

// Top: X right, Y up. Front: X right, Z up. Side: Z right, Y up (the view
// beside the top view shares its Y).
inline ViewPoint ProjectPoint(const PlotPoint& point, PlotView view) {
  switch (view) {
    case PlotView::Front:
      return {point.x, point.z};
    case PlotView::Side:
      return {point.z, point.y};
    case PlotView::Top:
      break;
  }
  return {point.x, point.y};
}

// An arc record taken apart in its plane. The plane's axes a and b are
// (X, Y), (X, Z) or (Y, Z); an NCI counter-clockwise arc turns from a
// towards b. The third axis (n) runs linearly from start to end (a helix).
struct PlotArc {
  NciPlane plane = NciPlane::XY;
  double centreA = 0, centreB = 0;
  double radius = 0;
  double startAngle = 0;  // radians
  double sweep = 0;       // radians, positive counter-clockwise; a full circle is +-2 pi
  PlotPoint start, end;
};

PlotArc ArcFromRecord(const NciRecord& record);
// The point at a fraction (0 to 1) of the arc's sweep, the third axis
// interpolated.
PlotPoint ArcPointAt(const PlotArc& arc, double fraction);

// True when the view looks straight at the arc's plane (it shows as an arc).
bool ViewShowsArc(NciPlane plane, PlotView view);

// The fractions of the sweep (in order) at which the arc passes a quarter
// angle (0, 90, 180, 270 degrees): the points where its outline turns, so a
// polyline through start, these and end has the arc's extent in every view.
// Returns how many (at most 8, for a sweep of up to two turns).
int ArcQuarterFractions(const PlotArc& arc, double fractions[8]);

// The arc's start, its quarter points and its end: the polyline an edge-on
// view draws, and the points its extents come from.
struct ArcOutline {
  int count = 0;
  PlotPoint points[10];
};
ArcOutline OutlineOf(const PlotArc& arc);

struct PlotBox {
  bool empty = true;
  double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
};
void IncludePoint(PlotBox& box, const PlotPoint& point);
// The end points and the quarter points of the arc.
void IncludeArc(PlotBox& box, const PlotArc& arc);
void IncludeOutline(PlotBox& box, const ArcOutline& outline);

inline bool IsArc(NciRecordKind kind) {
  return kind == NciRecordKind::ArcClockwise || kind == NciRecordKind::ArcCounterClockwise;
}
inline bool IsMove(NciRecordKind kind) {
  return kind == NciRecordKind::Rapid || kind == NciRecordKind::Linear || IsArc(kind);
}
inline bool IsHole(NciRecordKind kind) {
  return kind == NciRecordKind::CycleStart || kind == NciRecordKind::CycleRepeat;
}
inline bool IsToolChange(NciRecordKind kind) {
  return kind == NciRecordKind::FirstToolChange || kind == NciRecordKind::ToolChange;
}
inline PlotPoint RecordStart(const NciRecord& record) {
  return {record.startX, record.startY, record.startZ};
}
inline PlotPoint RecordEnd(const NciRecord& record) {
  return {record.x, record.y, record.z};
}
