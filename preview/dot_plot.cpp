/*
 * Draws a toolpath seen from above into a square raster of fine dots, then scales that raster to a
 * picture of braille cells. DotBegin must come first, as it allocates the raster; DotAddRecord
 * then takes the records in turn, and DrawDotPicture reads the result without changing it. For
 * each drawn record the box grows first, FitBox then makes the raster cover it, and only then are
 * dots set, because SetDot drops whatever falls outside. BrailleShows is separate and looks only
 * at the environment values it is given.
 */
#include "preview/dot_plot.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int Side = DotFineSide;
constexpr size_t FineDots = static_cast<size_t>(Side) * Side;
constexpr double FirstDotSize = 1e-4;
// A full circle across the 636 usable dots takes about 3998 samples, so this cap of 5120 leaves
// ordinary arcs at their full density.
constexpr int MaxSamples = 8 * Side;

// Makes the raster hold the box: a larger dot size while the box is wider
// than the raster (with a dot to spare each side), then an origin that
// centres it; the dots drawn so far are carried over.
void FitBox(DotPlot& plot) {
  const PlotBox& box = plot.box;
  double size = plot.dotSize;
  int factor = 1;
  // From a dot of 0.0001 the room is 0.0636; a box 1 wide needs four doublings, giving a dot of
  // 0.0016, room 1.0176 and factor 16.
  for (int i = 0; i < 64; ++i) {
    double room = (Side - 4) * size;
    if (box.maxX - box.minX <= room && box.maxY - box.minY <= room) break;
    size *= 2;
    factor *= 2;
    // Keeps factor from overflowing. Any factor of 640 or more already sends every old index to 0,
    // so the cap changes no result.
    if (factor > (1 << 20)) factor = 1 << 20;
  }
  bool inside = box.minX >= plot.originX + plot.dotSize &&
                box.minY >= plot.originY + plot.dotSize &&
                box.maxX < plot.originX + (Side - 1) * plot.dotSize &&
                box.maxY < plot.originY + (Side - 1) * plot.dotSize;
  if (factor == 1 && inside) return;
  // The new origin, a whole number of new dots from the old one.
  double centreX = (box.minX + box.maxX) / 2, centreY = (box.minY + box.maxY) / 2;
  // Whole-dot shifts let an old dot's new index be i / factor plus the shift, with no resampling.
  // With factor 2, old dots 6 and 7 both land on 3 plus the shift, and their inks are joined by
  // the OR.
  double shiftX = std::round((plot.originX - (centreX - Side * size / 2)) / size);
  double shiftY = std::round((plot.originY - (centreY - Side * size / 2)) / size);
  std::memset(plot.spare.get(), 0, FineDots);
  for (int j = 0; j < Side; ++j) {
    const uint8_t* row = plot.fine.get() + static_cast<size_t>(j) * Side;
    int64_t nj = j / factor + static_cast<int64_t>(shiftY);
    if (nj < 0 || nj >= Side) continue;
    for (int i = 0; i < Side; ++i) {
      if (row[i] == 0) continue;
      int64_t ni = i / factor + static_cast<int64_t>(shiftX);
      if (ni < 0 || ni >= Side) continue;
      plot.spare[static_cast<size_t>(nj) * Side + static_cast<size_t>(ni)] |= row[i];
    }
  }
  // The old raster becomes the spare with its dots still in it, which is why the spare is cleared
  // before each refit.
  plot.fine.swap(plot.spare);
  plot.originX -= shiftX * size;
  plot.originY -= shiftY * size;
  plot.dotSize = size;
  plot.inverseDotSize = 1 / size;
}

// The first point fixes the origin so that it lies in the middle of the raster, 320 dots from the
// left and lower edges. This only grows the box; FitBox must follow before drawing.
void Include(DotPlot& plot, const PlotPoint& point) {
  if (!plot.started) {
    plot.started = true;
    plot.dotSize = FirstDotSize;
    plot.inverseDotSize = 1 / FirstDotSize;
    plot.originX = point.x - Side / 2 * FirstDotSize;
    plot.originY = point.y - Side / 2 * FirstDotSize;
  }
  IncludePoint(plot.box, point);
}

inline void SetDot(DotPlot& plot, double x, double y, uint8_t ink) {
  double inverse = plot.inverseDotSize;
  double fi = (x - plot.originX) * inverse, fj = (y - plot.originY) * inverse;
  // Written as a negated test so that NaN is refused too, before the casts to an index.
  if (!(fi >= 0 && fj >= 0 && fi < Side && fj < Side)) return;
  plot.fine[static_cast<size_t>(fj) * Side + static_cast<size_t>(fi)] |= ink;
}

void DrawLine(DotPlot& plot, const PlotPoint& a, const PlotPoint& b, uint8_t ink) {
  double dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
  // Two samples a dot along the longer axis leave no gaps: 10 dots give about 21 steps. The added
  // 1 keeps the division below from being by zero when both ends coincide.
  int steps = static_cast<int>(2 * (dx > dy ? dx : dy) * plot.inverseDotSize) + 1;
  if (steps > MaxSamples) steps = MaxSamples;
  for (int i = 0; i <= steps; ++i) {
    double t = static_cast<double>(i) / steps;
    SetDot(plot, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, ink);
  }
}

}  // namespace

void DotBegin(DotPlot& plot) {
  plot.fine.reset(new uint8_t[FineDots]());
  plot.spare.reset(new uint8_t[FineDots]);
  plot.started = false;
  plot.box = PlotBox{};
  plot.dotSize = FirstDotSize;
}

void DotAddRecord(DotPlot& plot, const NciRecord& record) {
  if (!plot.fine) return;
  NciRecordKind kind = record.kind;
  if (IsHole(kind)) {
    // A hole is a dot where it is drilled, reached by a rapid move.
    PlotPoint start = RecordStart(record), hole = RecordEnd(record);
    Include(plot, start);
    Include(plot, hole);
    FitBox(plot);
    DrawLine(plot, start, hole, DotRapid);
    SetDot(plot, hole.x, hole.y, DotFeed);
    return;
  }
  if (!IsMove(kind)) return;
  uint8_t ink = kind == NciRecordKind::Rapid ? DotRapid : DotFeed;
  if (IsArc(kind)) {
    PlotArc arc = ArcFromRecord(record);
    ArcOutline outline = OutlineOf(arc);
    // Include is needed for the start, since it also sets up the origin on the first record; the
    // other outline points can go straight into the box.
    Include(plot, arc.start);
    IncludeOutline(plot.box, outline);
    FitBox(plot);
    // Seen from above, an arc in another plane is edge-on. Between quarter points its in-plane
    // coordinate runs one way only, so chords between them cover its whole extent.
    if (!ViewShowsArc(arc.plane, PlotView::Top)) {
      for (int i = 1; i < outline.count; ++i) {
        DrawLine(plot, outline.points[i - 1], outline.points[i], ink);
      }
      return;
    }
    // The radius turned step by step, two samples a dot.
    int steps = static_cast<int>(2 * std::fabs(arc.sweep) * arc.radius / plot.dotSize) + 2;
    if (steps > MaxSamples) steps = MaxSamples;
    // One cosine and sine serve the whole arc: each pass turns (u, w) by the same small angle
    // instead of calling them for every sample.
    double step = arc.sweep / steps, c = std::cos(step), s = std::sin(step);
    double u = arc.radius * std::cos(arc.startAngle), w = arc.radius * std::sin(arc.startAngle);
    for (int i = 0; i <= steps; ++i) {
      SetDot(plot, arc.centreA + u, arc.centreB + w, ink);
      double next = u * c - w * s;
      w = u * s + w * c;
      u = next;
    }
    return;
  }
  PlotPoint start = RecordStart(record), end = RecordEnd(record);
  Include(plot, start);
  Include(plot, end);
  FitBox(plot);
  DrawLine(plot, start, end, ink);
}

// The first three rows count down each column, so column 1, row 2 is 1 << 5, or 0x20; the bottom
// row falls outside that pattern.
uint8_t DotBit(int column, int row) {
  if (row == 3) return static_cast<uint8_t>(column == 0 ? 0x40 : 0x80);
  return static_cast<uint8_t>(1 << (column * 3 + row));
}

void DrawDotPicture(const DotPlot& plot, int columns, int rows, DotPicture& picture) {
  if (columns > DotMaxColumns) columns = DotMaxColumns;
  if (rows > DotMaxRows) rows = DotMaxRows;
  picture.columns = columns;
  picture.rows = rows;
  for (auto& row : picture.cells) {
    // Every cell is cleared, not just those in the window, so a reused picture keeps nothing from
    // an earlier, larger one.
    for (DotCell& cell : row) cell = DotCell{};
  }
  picture.empty = !plot.fine || plot.box.empty;
  if (picture.empty || columns <= 0 || rows <= 0) return;
  const PlotBox& box = plot.box;
  picture.minX = box.minX, picture.maxX = box.maxX;
  picture.minY = box.minY, picture.maxY = box.maxY;
  int dotsAcross = columns * 2, dotsDown = rows * 4;
  double spanX = box.maxX - box.minX, spanY = box.maxY - box.minY;
  // Dots between the first and the last: the extents' edges land on the
  // window's outer dots.
  double scale = 0;
  // The smaller scale wins so both spans fit. For 40 x 10 cells (80 x 40 dots) and a box of 100 x
  // 100, 0.79 and 0.39 give 0.39, and offsetX is (79 - 39) / 2 = 20. A single point leaves the
  // scale 0 and lands in the middle.
  if (spanX > 0) scale = (dotsAcross - 1) / spanX;
  if (spanY > 0 && (scale == 0 || (dotsDown - 1) / spanY < scale)) scale = (dotsDown - 1) / spanY;
  double offsetX = (dotsAcross - 1 - spanX * scale) / 2;
  double offsetY = (dotsDown - 1 - spanY * scale) / 2;
  for (int j = 0; j < Side; ++j) {
    const uint8_t* row = plot.fine.get() + static_cast<size_t>(j) * Side;
    double y = plot.originY + (j + 0.5) * plot.dotSize;
    for (int i = 0; i < Side; ++i) {
      if (row[i] == 0) continue;
      double x = plot.originX + (i + 0.5) * plot.dotSize;
      // The fine dot's centre may lie half a fine dot outside the extents.
      long dx = std::lround((x - box.minX) * scale + offsetX);
      // Measured down from maxY, since picture rows count downwards while Y grows upwards.
      long dy = std::lround((box.maxY - y) * scale + offsetY);
      if (dx < 0) dx = 0;
      if (dy < 0) dy = 0;
      if (dx >= dotsAcross) dx = dotsAcross - 1;
      if (dy >= dotsDown) dy = dotsDown - 1;
      DotCell& cell = picture.cells[dy / 4][dx / 2];
      cell.dots |= DotBit(static_cast<int>(dx % 2), static_cast<int>(dy % 4));
      // Feed outranks rapid twice: within a fine dot holding both bits, and then among all the
      // fine dots that fall into one cell.
      uint8_t ink = (row[i] & DotFeed) != 0 ? DotFeed : DotRapid;
      if (ink > cell.ink) cell.ink = ink;
    }
  }
}

namespace {

bool HasUtf8(const char* locale) {
  // The comparisons stop at the first mismatch, so the terminating zero ends them before anything
  // past it is read. Both "UTF-8" and "utf8" match.
  for (const char* p = locale; *p != 0; ++p) {
    if ((p[0] == 'U' || p[0] == 'u') && (p[1] == 'T' || p[1] == 't') &&
        (p[2] == 'F' || p[2] == 'f')) {
      const char* q = p[3] == '-' ? p + 4 : p + 3;
      if (q[0] == '8') return true;
    }
  }
  return false;
}

}  // namespace

bool BrailleShows(const char* term, const char* lcAll, const char* lcCtype, const char* lang) {
  if (term != nullptr && std::strcmp(term, "linux") == 0) return false;
  // An empty value counts as unset, but a set one decides alone: LC_ALL=C gives false even when
  // LANG names UTF-8.
  const char* locale = lcAll != nullptr && *lcAll != 0       ? lcAll
                       : lcCtype != nullptr && *lcCtype != 0 ? lcCtype
                                                             : lang;
  return locale != nullptr && HasUtf8(locale);
}
