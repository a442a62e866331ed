#include "preview/svg_plot.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Path coordinates are whole numbers of this model unit.
constexpr double Quantum = 1e-4;
constexpr int PathCommandLimit = 400;  // commands a path element before a new one
constexpr size_t StreamBufferSize = 1 << 16;
constexpr int32_t MaxGridSide = 2400;
constexpr int MaxArcSamples = 4096;
constexpr double MinimumSpan = 1e-3;
constexpr double MarginLeft = 40, MarginTop = 56, ViewGap = 44, LegendWidth = 300;
constexpr double Pi = 3.14159265358979323846;

// Style classes a raster cell remembers (0 is an empty cell).
enum StyleClass : uint8_t { NoStyle = 0, RapidStyle = 1, HoleStyle = 2, FirstToolStyle = 3 };

const char* const toolColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                   "#ff7f0e", "#17becf", "#8c564b", "#e377c2",
                                   "#bcbd22", "#7f7f7f", "#393b79", "#637939"};
constexpr int ToolColourCount = sizeof toolColours / sizeof toolColours[0];

struct ViewStream {
  PlotSink sink;
  char buffer[StreamBufferSize];
  size_t used = 0;
  // The path being written.
  bool open = false;
  bool broken = false;  // the pen left the path: the next piece starts with M
  uint8_t style = NoStyle;
  int commands = 0;
  char lastLetter = 0;  // the path's last command letter, which a repeat leaves out
  int64_t lastH = 0, lastV = 0;
  int64_t tolerance = 0;  // quanta
  // What is drawn, a style a cell.
  std::unique_ptr<uint8_t[]> cells;  // SvgMaxGridCells, cleared as far as the grid reaches
  bool gridValid = false;
  int32_t gridWidth = 0, gridHeight = 0;
  double gridH = 0, gridV = 0, cellSize = 1;
};

struct ToolChangeMark {
  int16_t tool;
  PlotPoint position;
};

struct DiagnosticMark {
  int32_t line, column;
  char name[32];
  char sentence[160];
  PlotPoint position;
};

// Pixel placement of the three views, from the extents.
struct Layout {
  double scale = 1;  // pixels a model unit
  double minX = 0, minY = 0, minZ = 0, spanX = 1, spanY = 1, spanZ = 1;
  double left[PlotViewCount], top[PlotViewCount], width[PlotViewCount], height[PlotViewCount];
  double legendLeft = 0, canvasWidth = 0, canvasHeight = 0, footerTop = 0;
  // The finished views count in units of this many quanta: an eighth of a
  // pixel or finer (the streams are written again in them at the end).
  int64_t unitQuanta = 1;
};

void DisplaySpan(double low, double high, double least, double& min, double& span) {
  span = high - low;
  min = low;
  if (span < least) {
    min = low - (least - span) / 2;
    span = least;
  }
}

Layout MakeLayout(const PlotBox& box) {
  Layout layout;
  PlotBox b = box;
  if (b.empty) b = {false, 0, 0, 0, 0, 0, 0};
  double largest = b.maxX - b.minX;
  if (b.maxY - b.minY > largest) largest = b.maxY - b.minY;
  if (b.maxZ - b.minZ > largest) largest = b.maxZ - b.minZ;
  double least = largest * 0.05;
  if (least < MinimumSpan) least = MinimumSpan;
  DisplaySpan(b.minX, b.maxX, least, layout.minX, layout.spanX);
  DisplaySpan(b.minY, b.maxY, least, layout.minY, layout.spanY);
  DisplaySpan(b.minZ, b.maxZ, least, layout.minZ, layout.spanZ);
  double byWidth = SvgDrawWidth / (layout.spanX + layout.spanZ);
  double byHeight = SvgDrawHeight / (layout.spanY + layout.spanZ);
  layout.scale = byWidth < byHeight ? byWidth : byHeight;
  double s = layout.scale;
  int top = static_cast<int>(PlotView::Top), front = static_cast<int>(PlotView::Front),
      side = static_cast<int>(PlotView::Side);
  layout.left[top] = MarginLeft;
  layout.top[top] = MarginTop;
  layout.width[top] = layout.spanX * s;
  layout.height[top] = layout.spanY * s;
  layout.left[side] = MarginLeft + layout.width[top] + ViewGap;
  layout.top[side] = MarginTop;
  layout.width[side] = layout.spanZ * s;
  layout.height[side] = layout.height[top];
  layout.left[front] = MarginLeft;
  layout.top[front] = MarginTop + layout.height[top] + ViewGap;
  layout.width[front] = layout.width[top];
  layout.height[front] = layout.spanZ * s;
  layout.legendLeft = layout.left[side] + layout.width[side] + ViewGap;
  layout.canvasWidth = layout.legendLeft + LegendWidth;
  layout.footerTop = layout.top[front] + layout.height[front] + 24;
  layout.canvasHeight = layout.footerTop + 64;
  double quanta = 1 / (8 * s * Quantum);
  layout.unitQuanta = quanta >= 2 ? static_cast<int64_t>(quanta) : 1;
  return layout;
}

void ViewOrigin(const Layout& layout, PlotView view, double& minH, double& minV) {
  switch (view) {
    case PlotView::Front:
      minH = layout.minX, minV = layout.minZ;
      return;
    case PlotView::Side:
      minH = layout.minZ, minV = layout.minY;
      return;
    case PlotView::Top:
      break;
  }
  minH = layout.minX, minV = layout.minY;
}

// The pixel of a point in a view.
void ToPixel(const Layout& layout, PlotView view, const PlotPoint& point, double& px, double& py) {
  int v = static_cast<int>(view);
  double minH, minV;
  ViewOrigin(layout, view, minH, minV);
  ViewPoint p = ProjectPoint(point, view);
  px = layout.left[v] + (p.h - minH) * layout.scale;
  py = layout.top[v] + layout.height[v] - (p.v - minV) * layout.scale;
}

}  // namespace

struct SvgPlotState {
  // Two streams a view: rapid moves (drawn first, under) and feed moves
  // with the holes. The first of the two holds the view's raster.
  ViewStream views[SvgStreamCount];
  PlotBox box;
  SvgPlotCounts counts;
  int16_t slotTools[SvgMaxToolSlots];
  int64_t slotMoves[SvgMaxToolSlots];
  int slotCount = 0;
  bool markPending = false;  // the last tool change waits for its first move
  ToolChangeMark toolChanges[SvgMaxToolChangeMarks];
  DiagnosticMark diagnostics[SvgMaxDiagnosticMarks];
};

namespace {

void Flush(ViewStream& stream) {
  if (stream.used > 0 && stream.sink.write != nullptr) {
    stream.sink.write(stream.sink.context, stream.buffer, stream.used);
  }
  stream.used = 0;
}

inline void Put(ViewStream& stream, const char* text, size_t count) {
  if (stream.used + count > StreamBufferSize) Flush(stream);
  for (size_t i = 0; i < count; ++i) stream.buffer[stream.used + i] = text[i];
  stream.used += count;
}

void PutText(ViewStream& stream, const char* text) {
  Put(stream, text, std::strlen(text));
}

// A whole number in decimal, written after the prefix character (if not 0).
void PutNumber(ViewStream& stream, char prefix, int64_t value) {
  char text[24];
  int at = sizeof text;
  bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    text[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) text[--at] = '-';
  if (prefix != 0) text[--at] = prefix;
  Put(stream, text + at, sizeof text - at);
}

// A path command with its numbers, written short: a repeated l or a
// command letter is left out, and a minus sign separates as a space does.
void PutCommand(ViewStream& stream, char letter, std::initializer_list<int64_t> numbers) {
  bool first = true;
  if (letter != stream.lastLetter || letter == 'm' || letter == 'M') {
    Put(stream, &letter, 1);
    stream.lastLetter = letter;
  } else {
    first = false;
  }
  for (int64_t number : numbers) {
    PutNumber(stream, first || number < 0 ? 0 : ' ', number);
    first = false;
  }
}

int64_t Quantise(double value) {
  double quanta = value * (1 / Quantum);
  return static_cast<int64_t>(quanta >= 0 ? quanta + 0.5 : quanta - 0.5);
}

int ToolSlot(SvgPlotState& state, int16_t tool) {
  for (int i = 0; i < state.slotCount; ++i) {
    if (state.slotTools[i] == tool) return i;
  }
  if (state.slotCount < SvgMaxToolSlots) {
    state.slotTools[state.slotCount] = tool;
    state.slotMoves[state.slotCount] = 0;
    return state.slotCount++;
  }
  return SvgMaxToolSlots - 1;
}

// The extents of one view's flat points, from the box.
void ViewRange(const PlotBox& box, PlotView view, double& minH, double& maxH, double& minV,
               double& maxV) {
  switch (view) {
    case PlotView::Front:
      minH = box.minX, maxH = box.maxX, minV = box.minZ, maxV = box.maxZ;
      return;
    case PlotView::Side:
      minH = box.minZ, maxH = box.maxZ, minV = box.minY, maxV = box.maxY;
      return;
    case PlotView::Top:
      break;
  }
  minH = box.minX, maxH = box.maxX, minV = box.minY, maxV = box.maxY;
}

// A fresh raster for the view around the extents so far, in half pixels of
// the scale those extents give (the final scale is never larger, so the
// cells stay within half a pixel of the finished drawing).
void Regrid(SvgPlotState& state, ViewStream& stream, PlotView view) {
  Layout layout = MakeLayout(state.box);
  double minH, maxH, minV, maxV;
  ViewRange(state.box, view, minH, maxH, minV, maxV);
  double spanH = (maxH - minH) * 1.25 + 8 / layout.scale;
  double spanV = (maxV - minV) * 1.25 + 8 / layout.scale;
  double cell = 1.0 / layout.scale;
  if (spanH / cell > MaxGridSide) cell = spanH / MaxGridSide;
  if (spanV / cell > MaxGridSide) cell = spanV / MaxGridSide;
  if (spanH / cell * (spanV / cell) > SvgMaxGridCells) {
    cell = std::sqrt(spanH * spanV / SvgMaxGridCells);
  }
  stream.cellSize = cell;
  stream.gridWidth = static_cast<int32_t>(spanH / cell) + 1;
  stream.gridHeight = static_cast<int32_t>(spanV / cell) + 1;
  while (static_cast<int64_t>(stream.gridWidth) * stream.gridHeight > SvgMaxGridCells) {
    stream.cellSize *= 1.01;
    stream.gridWidth = static_cast<int32_t>(spanH / stream.cellSize) + 1;
    stream.gridHeight = static_cast<int32_t>(spanV / stream.cellSize) + 1;
  }
  stream.gridH = (minH + maxH) / 2 - stream.gridWidth * stream.cellSize / 2;
  stream.gridV = (minV + maxV) / 2 - stream.gridHeight * stream.cellSize / 2;
  std::memset(stream.cells.get(), 0,
              static_cast<size_t>(stream.gridWidth) * static_cast<size_t>(stream.gridHeight));
  stream.gridValid = true;
  // Merging within a quarter pixel of the scale so far, in both layers.
  stream.tolerance = static_cast<int64_t>(0.25 / layout.scale / Quantum);
  state.views[2 * static_cast<int>(view) + 1].tolerance = stream.tolerance;
}

// The cells a piece adds to its view. A piece that adds no more than
// SkipCells cells (a pixel's length of new ink at most) is left out and
// its few new cells are given back, so that what the raster holds is
// always drawn.
constexpr int SkipCells = 4;
constexpr int SkipShare = 4;  // and no more than a quarter of the piece's cells

struct Marking {
  int cells = 0;
  int newCells = 0;
  size_t index[SkipCells + 1];  // the last place takes what is not remembered
  uint8_t old[SkipCells + 1];
};

// Makes sure the raster holds the flat box of a piece; false when it cannot
// (the piece is then drawn without being marked).
bool HoldsBox(SvgPlotState& state, ViewStream& stream, PlotView view, double minH, double maxH,
              double minV, double maxV) {
  // A cell to spare on every side: the cell walks need no bounds checks.
  auto inside = [&] {
    return stream.gridValid && minH >= stream.gridH + stream.cellSize &&
           minV >= stream.gridV + stream.cellSize &&
           maxH < stream.gridH + (stream.gridWidth - 2) * stream.cellSize &&
           maxV < stream.gridV + (stream.gridHeight - 2) * stream.cellSize;
  };
  if (inside()) return true;
  Regrid(state, stream, view);
  return inside();
}

inline void MarkAt(ViewStream& stream, Marking& marking, double fh, double fv, uint8_t style) {
  size_t column = static_cast<size_t>(fh), row = static_cast<size_t>(fv);
  if (column >= static_cast<size_t>(stream.gridWidth)) column = stream.gridWidth - 1;
  if (row >= static_cast<size_t>(stream.gridHeight)) row = stream.gridHeight - 1;
  size_t index = row * static_cast<size_t>(stream.gridWidth) + column;
  uint8_t& cell = stream.cells[index];
  ++marking.cells;
  if (cell == style) return;
  if (marking.newCells < SkipCells) {
    marking.index[marking.newCells] = index;
    marking.old[marking.newCells] = cell;
  }
  ++marking.newCells;
  cell = style;
}

// True when the piece adds too little to be drawn (its new cells undone).
bool LeftOut(ViewStream& stream, const Marking& marking) {
  if (marking.newCells > SkipCells || marking.newCells * SkipShare > marking.cells) return false;
  for (int i = 0; i < marking.newCells; ++i) stream.cells[marking.index[i]] = marking.old[i];
  return true;
}

// Marks the cells along a straight piece; true when it is left out.
bool MarkLine(SvgPlotState& state, ViewStream& stream, PlotView view, ViewPoint a, ViewPoint b,
              uint8_t style) {
  if (!HoldsBox(state, stream, view, a.h < b.h ? a.h : b.h, a.h < b.h ? b.h : a.h,
                a.v < b.v ? a.v : b.v, a.v < b.v ? b.v : a.v)) {
    return false;
  }
  double inverse = 1 / stream.cellSize;
  double fh = (a.h - stream.gridH) * inverse, fv = (a.v - stream.gridV) * inverse;
  double th = (b.h - stream.gridH) * inverse, tv = (b.v - stream.gridV) * inverse;
  double cells = std::fabs(th - fh) > std::fabs(tv - fv) ? std::fabs(th - fh) : std::fabs(tv - fv);
  int steps = static_cast<int>(cells) + 1;
  if (steps > MaxArcSamples) steps = MaxArcSamples;
  // In 16.16 fixed point: the raster is at most MaxGridSide cells a side.
  constexpr double One = 65536;
  int64_t h = static_cast<int64_t>(fh * One), v = static_cast<int64_t>(fv * One);
  int64_t dh = static_cast<int64_t>((th - fh) / steps * One);
  int64_t dv = static_cast<int64_t>((tv - fv) / steps * One);
  Marking marking;
  uint8_t* raster = stream.cells.get();
  int64_t width = stream.gridWidth;
  for (int i = 0; i <= steps; ++i, h += dh, v += dv) {
    int64_t column = h >> 16, row = v >> 16;
    size_t index = static_cast<size_t>(row * width + column);
    // Without a branch on what the cell holds (it is anyone's guess): the
    // first SkipCells new cells are remembered, a cell of the style only
    // fills the next free place, which the next new cell takes.
    uint8_t held = raster[index];
    int place = marking.newCells < SkipCells ? marking.newCells : SkipCells;
    marking.index[place] = index;
    marking.old[place] = held;
    marking.newCells += held != style;
    raster[index] = style;
  }
  marking.cells += steps + 1;
  return LeftOut(stream, marking);
}

// Marks the cells along an arc in the view that looks at its plane.
bool MarkArc(SvgPlotState& state, ViewStream& stream, PlotView view, const PlotArc& arc,
             const ArcOutline& outline, uint8_t style) {
  PlotBox box;
  IncludeOutline(box, outline);
  double minH, maxH, minV, maxV;
  ViewRange(box, view, minH, maxH, minV, maxV);
  if (!HoldsBox(state, stream, view, minH, maxH, minV, maxV)) return false;
  double inverse = 1 / stream.cellSize;
  int samples = static_cast<int>(std::fabs(arc.sweep) * arc.radius * inverse) + 2;
  if (samples > MaxArcSamples) samples = MaxArcSamples;
  // The radius turned step by step; in the side view the plane's axes are
  // drawn the other way round.
  double step = arc.sweep / samples, c = std::cos(step), s = std::sin(step);
  double ua = arc.radius * std::cos(arc.startAngle), ub = arc.radius * std::sin(arc.startAngle);
  bool swapped = view == PlotView::Side;
  double centreH = ((swapped ? arc.centreB : arc.centreA) - stream.gridH) * inverse;
  double centreV = ((swapped ? arc.centreA : arc.centreB) - stream.gridV) * inverse;
  Marking marking;
  for (int i = 0; i <= samples; ++i) {
    double h = swapped ? ub : ua, v = swapped ? ua : ub;
    MarkAt(stream, marking, centreH + h * inverse, centreV + v * inverse, style);
    double na = ua * c - ub * s;
    ub = ua * s + ub * c;
    ua = na;
  }
  return LeftOut(stream, marking);
}

void StartPiece(ViewStream& stream, uint8_t style, int64_t h, int64_t v) {
  bool sameStyle = stream.open && stream.style == style;
  bool atPen = !stream.broken && std::llabs(h - stream.lastH) <= stream.tolerance &&
               std::llabs(v - stream.lastV) <= stream.tolerance;
  if (sameStyle && atPen && stream.commands < PathCommandLimit) return;
  if (sameStyle && stream.commands < PathCommandLimit) {
    PutCommand(stream, 'm', {h - stream.lastH, v - stream.lastV});
    stream.lastLetter = 'l';  // numbers after m are lines
  } else {
    if (stream.open) PutText(stream, "\"/>\n");
    PutText(stream, "<path class=\"");
    if (style == RapidStyle) {
      PutText(stream, "r");
    } else {
      PutNumber(stream, 't', style - FirstToolStyle);
    }
    PutText(stream, "\" d=\"");
    stream.lastLetter = 0;
    PutCommand(stream, 'M', {h, v});
    stream.lastLetter = 'L';
    stream.open = true;
    stream.style = style;
    stream.commands = 0;
  }
  stream.lastH = h;
  stream.lastV = v;
  stream.broken = false;
}

ViewStream& RasterOf(SvgPlotState& state, PlotView view) {
  return state.views[2 * static_cast<int>(view)];
}

ViewStream& LayerOf(SvgPlotState& state, PlotView view, uint8_t style) {
  return state.views[2 * static_cast<int>(view) + (style == RapidStyle ? 0 : 1)];
}

bool WithinTolerance(const ViewStream& stream, int64_t h, int64_t v) {
  return std::llabs(h - stream.lastH) <= stream.tolerance &&
         std::llabs(v - stream.lastV) <= stream.tolerance;
}

void DrawLine(SvgPlotState& state, PlotView view, const PlotPoint& from, const PlotPoint& to,
              uint8_t style) {
  ViewStream& raster = RasterOf(state, view);
  ViewStream& stream = LayerOf(state, view, style);
  ViewPoint a = ProjectPoint(from, view), b = ProjectPoint(to, view);
  if (std::llabs(Quantise(b.h) - Quantise(a.h)) <= raster.tolerance &&
      std::llabs(Quantise(b.v) - Quantise(a.v)) <= raster.tolerance && raster.gridValid) {
    ++state.counts.mergedMoves;  // no length in this view
    return;
  }
  if (MarkLine(state, raster, view, a, b, style)) {
    ++state.counts.coveredMoves;
    stream.broken = true;
    return;
  }
  StartPiece(stream, style, Quantise(a.h), Quantise(a.v));
  int64_t h = Quantise(b.h), v = Quantise(b.v);
  if (WithinTolerance(stream, h, v)) {
    ++state.counts.mergedMoves;
    return;
  }
  PutCommand(stream, 'l', {h - stream.lastH, v - stream.lastV});
  stream.lastH = h;
  stream.lastV = v;
  ++stream.commands;
  ++state.counts.pathCommands;
}

// One SVG arc command to a point of the arc.
void PutArc(SvgPlotState& state, ViewStream& stream, int64_t radius, bool large, bool positive,
            int64_t h, int64_t v) {
  PutCommand(
      stream, 'a',
      {radius, radius, 0, large ? 1 : 0, positive ? 1 : 0, h - stream.lastH, v - stream.lastV});
  stream.lastH = h;
  stream.lastV = v;
  ++stream.commands;
  ++state.counts.pathCommands;
}

void DrawArc(SvgPlotState& state, PlotView view, const PlotArc& arc, const ArcOutline& outline,
             uint8_t style) {
  ViewStream& raster = RasterOf(state, view);
  ViewStream& stream = LayerOf(state, view, style);
  if (!ViewShowsArc(arc.plane, view)) {
    // Seen edge on: lines through the arc's turning points.
    for (int i = 1; i < outline.count; ++i) {
      DrawLine(state, view, outline.points[i - 1], outline.points[i], style);
    }
    return;
  }
  bool covered = MarkArc(state, raster, view, arc, outline, style);
  if (covered) {
    ++state.counts.coveredMoves;
    stream.broken = true;
    return;
  }
  ViewPoint a = ProjectPoint(arc.start, view), b = ProjectPoint(arc.end, view);
  StartPiece(stream, style, Quantise(a.h), Quantise(a.v));
  int64_t radius = Quantise(arc.radius);
  if (radius <= stream.tolerance) {
    int64_t h = Quantise(b.h), v = Quantise(b.v);
    if (WithinTolerance(stream, h, v)) {
      ++state.counts.mergedMoves;
      return;
    }
    PutCommand(stream, 'l', {h - stream.lastH, v - stream.lastV});
    stream.lastH = h;
    stream.lastV = v;
    ++stream.commands;
    ++state.counts.pathCommands;
    return;
  }
  // In the side view the plane's axes (Y, Z) are drawn as (Z, Y): mirrored.
  bool positive = (arc.sweep > 0) != (view == PlotView::Side);
  double turn = std::fabs(arc.sweep);
  if (turn > 1.5 * Pi) {
    // Two pieces, so that no command is a whole circle (which SVG cannot draw).
    ViewPoint m = ProjectPoint(ArcPointAt(arc, 0.5), view);
    PutArc(state, stream, radius, turn / 2 > Pi, positive, Quantise(m.h), Quantise(m.v));
    PutArc(state, stream, radius, turn / 2 > Pi, positive, Quantise(b.h), Quantise(b.v));
  } else {
    PutArc(state, stream, radius, turn > Pi, positive, Quantise(b.h), Quantise(b.v));
  }
}

void DrawHoleMark(SvgPlotState& state, const PlotPoint& hole) {
  ViewStream& raster = RasterOf(state, PlotView::Top);
  ViewStream& stream = LayerOf(state, PlotView::Top, HoleStyle);
  ViewPoint p = ProjectPoint(hole, PlotView::Top);
  if (!HoldsBox(state, raster, PlotView::Top, p.h, p.h, p.v, p.v)) return;
  Marking marking;
  MarkAt(raster, marking, (p.h - raster.gridH) / raster.cellSize,
         (p.v - raster.gridV) / raster.cellSize, HoleStyle);
  if (marking.newCells == 0) return;
  if (stream.open) PutText(stream, "\"/>\n");
  stream.open = false;
  stream.broken = true;
  PutText(stream, "<use href=\"#hole\" x=\"");
  PutNumber(stream, 0, Quantise(p.h));
  PutText(stream, "\" y=\"");
  PutNumber(stream, 0, Quantise(p.v));
  PutText(stream, "\"/>\n");
}

// The finished document goes out through a small buffer.
struct Document {
  PlotSink out;
  char buffer[8192];
  size_t used = 0;
};

void DocFlush(Document& doc) {
  if (doc.used > 0 && doc.out.write != nullptr)
    doc.out.write(doc.out.context, doc.buffer, doc.used);
  doc.used = 0;
}

void DocPut(Document& doc, const char* text, size_t count) {
  if (doc.used + count > sizeof doc.buffer) DocFlush(doc);
  if (count > sizeof doc.buffer) {
    doc.out.write(doc.out.context, text, count);
    return;
  }
  std::memcpy(doc.buffer + doc.used, text, count);
  doc.used += count;
}

[[gnu::format(printf, 2, 3)]] void DocPrint(Document& doc, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (static_cast<size_t>(length) >= sizeof text) length = sizeof text - 1;
  DocPut(doc, text, static_cast<size_t>(length));
}

// Text for XML: the markup characters escaped, control characters as
// spaces, and bytes that are not UTF-8 as '?', so any file name or comment
// keeps the document well formed.
void DocText(Document& doc, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    unsigned char c = *p;
    if (c == '&') {
      DocPut(doc, "&amp;", 5);
    } else if (c == '<') {
      DocPut(doc, "&lt;", 4);
    } else if (c == '>') {
      DocPut(doc, "&gt;", 4);
    } else if (c == '"') {
      DocPut(doc, "&quot;", 6);
    } else if (c < 0x20 || c == 0x7F) {
      DocPut(doc, " ", 1);
    } else if (c < 0x80) {
      DocPut(doc, reinterpret_cast<const char*>(p), 1);
    } else {
      int length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      bool valid = length > 0;
      for (int i = 1; valid && i < length; ++i) valid = (p[i] & 0xC0) == 0x80;
      if (!valid) {
        DocPut(doc, "?", 1);
      } else {
        DocPut(doc, reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        p += length;
        continue;
      }
    }
    ++p;
  }
}

// A model value for people: up to 4 decimals, no trailing zeros.
void FormatValue(char* text, size_t size, double value) {
  std::snprintf(text, size, "%.4f", value);
  char* dot = std::strchr(text, '.');
  if (dot == nullptr) return;
  char* end = text + std::strlen(text) - 1;
  while (end > dot && *end == '0') *end-- = 0;
  if (end == dot) *end = 0;
  if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
}

const char* ToolColour(int slot) {
  return toolColours[slot % ToolColourCount];
}

const char* const viewTitles[PlotViewCount] = {"Top (XY)", "Front (XZ)", "Side (ZY)"};

void WriteHeader(Document& doc, const SvgPlotState& state, const Layout& layout,
                 const char* title) {
  double unit = 1 / (layout.scale * Quantum * layout.unitQuanta);  // one pixel in path units
  DocPrint(doc,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
           "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n<title>",
           std::ceil(layout.canvasWidth), std::ceil(layout.canvasHeight),
           std::ceil(layout.canvasWidth), std::ceil(layout.canvasHeight));
  DocText(doc, title);
  DocPrint(doc, "</title>\n<style>\n");
  DocPrint(doc,
           ".r{fill:none;stroke:#808080;stroke-width:%.6g;stroke-dasharray:%.6g %.6g}\n"
           ".hole{fill:none;stroke:#000;stroke-width:%.6g}\n",
           0.6 * unit, 3 * unit, 2 * unit, 0.8 * unit);
  int slots = state.slotCount > 0 ? state.slotCount : 1;
  for (int i = 0; i < slots; ++i) {
    DocPrint(doc,
             ".t%d{fill:none;stroke:%s;stroke-width:%.6g;stroke-linejoin:round;"
             "stroke-linecap:round}\n",
             i, ToolColour(i), 1.2 * unit);
  }
  DocPrint(doc,
           ".frame{fill:#fff;stroke:#c0c0c0}\n.diag circle{fill:#e00000;stroke:#fff}\n"
           ".diag text,.mark text{font-size:10px}\n</style>\n"
           "<defs><g id=\"hole\" class=\"hole\"><circle r=\"%.6g\"/>"
           "<path d=\"M%.6g 0H%.6gM0 %.6gV%.6g\"/></g></defs>\n"
           "<rect width=\"100%%\" height=\"100%%\" fill=\"#f4f4f4\"/>\n"
           "<text x=\"%.0f\" y=\"24\" font-size=\"15\">",
           3 * unit, -4 * unit, 4 * unit, -4 * unit, 4 * unit, MarginLeft);
  DocText(doc, title);
  DocPrint(doc, "</text>\n");
  for (int v = 0; v < PlotViewCount; ++v) {
    DocPrint(doc,
             "<rect class=\"frame\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/>\n"
             "<text x=\"%.2f\" y=\"%.2f\">%s</text>\n",
             layout.left[v] - 4, layout.top[v] - 4, layout.width[v] + 8, layout.height[v] + 8,
             layout.left[v] - 4, layout.top[v] - 9, viewTitles[v]);
  }
}

void OpenView(Document& doc, const Layout& layout, PlotView view) {
  int v = static_cast<int>(view);
  double minH, minV;
  ViewOrigin(layout, view, minH, minV);
  double k = layout.scale * Quantum * layout.unitQuanta;
  // data-unit: the program length of one path unit.
  DocPrint(
      doc, "<g id=\"view-%s\" data-unit=\"%.9g\" transform=\"matrix(%.9g 0 0 %.9g %.6f %.6f)\">\n",
      view == PlotView::Top     ? "top"
      : view == PlotView::Front ? "front"
                                : "side",
      Quantum * static_cast<double>(layout.unitQuanta), k, -k, layout.left[v] - minH * layout.scale,
      layout.top[v] + layout.height[v] + minV * layout.scale);
}

void WriteMarks(Document& doc, const SvgPlotState& state, const Layout& layout) {
  int marks = state.counts.toolChanges < SvgMaxToolChangeMarks ? state.counts.toolChanges
                                                               : SvgMaxToolChangeMarks;
  for (int i = 0; i < marks; ++i) {
    const ToolChangeMark& mark = state.toolChanges[i];
    double px, py;
    ToPixel(layout, PlotView::Top, mark.position, px, py);
    int slot = 0;
    while (slot < state.slotCount - 1 && state.slotTools[slot] != mark.tool) ++slot;
    DocPrint(doc,
             "<g class=\"mark\"><title>Tool change: T%d</title><path d=\"M%.2f %.2fl-5 -9h10z\" "
             "fill=\"%s\" stroke=\"#000\" stroke-width=\"0.5\"/><text x=\"%.2f\" y=\"%.2f\">T%d"
             "</text></g>\n",
             mark.tool, px, py, ToolColour(slot), px + 6, py - 6, mark.tool);
  }
  int diagnostics = state.counts.diagnostics < SvgMaxDiagnosticMarks ? state.counts.diagnostics
                                                                     : SvgMaxDiagnosticMarks;
  for (int i = 0; i < diagnostics; ++i) {
    const DiagnosticMark& mark = state.diagnostics[i];
    double px, py;
    ToPixel(layout, PlotView::Top, mark.position, px, py);
    DocPrint(doc, "<g class=\"diag\" data-name=\"");
    DocText(doc, mark.name);
    DocPrint(doc, "\"><title>Line %d, column %d: ", mark.line, mark.column);
    DocText(doc, mark.sentence);
    DocPrint(doc, " (");
    DocText(doc, mark.name);
    DocPrint(doc, ")</title><circle cx=\"%.2f\" cy=\"%.2f\" r=\"5\"/>", px, py);
    // Names beside the markers while they are few enough to be read.
    if (state.counts.diagnostics <= SvgNamedDiagnostics) {
      DocPrint(doc, "<text x=\"%.2f\" y=\"%.2f\">", px + 7, py + 4);
      DocText(doc, mark.name);
      DocPrint(doc, "</text>");
    }
    DocPrint(doc, "</g>\n");
  }
}

void WriteLegend(Document& doc, const SvgPlotState& state, const Layout& layout) {
  double x = layout.legendLeft, y = MarginTop + 8;
  DocPrint(doc,
           "<g class=\"legend\">\n<text x=\"%.2f\" y=\"%.2f\" font-weight=\"bold\">Tools</text>\n",
           x, y);
  for (int i = 0; i < state.slotCount; ++i) {
    y += 18;
    bool shared = i == SvgMaxToolSlots - 1 && state.slotCount == SvgMaxToolSlots;
    DocPrint(doc,
             "<path d=\"M%.2f %.2fh24\" stroke=\"%s\" stroke-width=\"2\"/>"
             "<text x=\"%.2f\" y=\"%.2f\">T%d%s: %lld %s</text>\n",
             x, y - 4, ToolColour(i), x + 30, y, state.slotTools[i],
             shared ? " and later tools" : "", static_cast<long long>(state.slotMoves[i]),
             state.slotMoves[i] == 1 ? "move" : "moves");
  }
  y += 26;
  DocPrint(doc,
           "<path d=\"M%.2f %.2fh24\" stroke=\"#808080\" stroke-width=\"0.6\" "
           "stroke-dasharray=\"3 2\"/><text x=\"%.2f\" y=\"%.2f\">Rapid move</text>\n",
           x, y - 4, x + 30, y);
  y += 18;
  DocPrint(doc,
           "<g fill=\"none\" stroke=\"#000\" stroke-width=\"0.8\"><circle cx=\"%.2f\" cy=\"%.2f\" "
           "r=\"3\"/></g><text x=\"%.2f\" y=\"%.2f\">Drilled hole</text>\n",
           x + 12, y - 4, x + 30, y);
  y += 18;
  DocPrint(doc,
           "<path d=\"M%.2f %.2fl-5 -9h10z\" fill=\"#fff\" stroke=\"#000\" stroke-width=\"0.5\"/>"
           "<text x=\"%.2f\" y=\"%.2f\">Tool change (%d%s)</text>\n",
           x + 12, y, x + 30, y, state.counts.toolChanges,
           state.counts.toolChanges > SvgMaxToolChangeMarks ? ", first 256 marked" : "");
  y += 18;
  DocPrint(doc,
           "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"5\" fill=\"#e00000\"/>"
           "<text x=\"%.2f\" y=\"%.2f\">Diagnostic (%d%s)</text>\n</g>\n",
           x + 12, y - 4, x + 30, y, state.counts.diagnostics,
           state.counts.diagnostics > SvgMaxDiagnosticMarks ? ", first 500 marked" : "");
}

void WriteFooter(Document& doc, const SvgPlotState& state, const Layout& layout) {
  char values[6][32];
  const PlotBox& b = state.box;
  double numbers[6] = {b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ};
  for (int i = 0; i < 6; ++i) FormatValue(values[i], sizeof values[i], b.empty ? 0 : numbers[i]);
  DocPrint(doc,
           "<text id=\"extents\" x=\"%.2f\" y=\"%.2f\">X %s to %s, Y %s to %s, Z %s to %s</text>\n",
           MarginLeft, layout.footerTop, values[0], values[1], values[2], values[3], values[4],
           values[5]);
  // A round length near 100 pixels.
  double length = std::pow(10, std::floor(std::log10(100 / layout.scale)));
  if (length * 5 * layout.scale <= 120) {
    length *= 5;
  } else if (length * 2 * layout.scale <= 120) {
    length *= 2;
  }
  double pixels = length * layout.scale;
  double y = layout.footerTop + 26;
  char text[32];
  FormatValue(text, sizeof text, length);
  DocPrint(doc,
           "<g id=\"scale-bar\"><path d=\"M%.2f %.2fv6h%.2fv-6\" fill=\"none\" stroke=\"#000\"/>"
           "<text x=\"%.2f\" y=\"%.2f\">%s</text></g>\n",
           MarginLeft, y, pixels, MarginLeft + pixels + 6, y + 8, text);
}

}  // namespace

void SvgPlotStateDelete::operator()(SvgPlotState* state) const {
  delete state;
}

void SvgBegin(SvgPlot& plot, const PlotSink streamSinks[SvgStreamCount]) {
  plot.state.reset(new SvgPlotState);
  for (int v = 0; v < SvgStreamCount; ++v) {
    plot.state->views[v].sink = streamSinks[v];
    if (v % 2 == 0) plot.state->views[v].cells.reset(new uint8_t[SvgMaxGridCells]);
  }
}

void SvgAddRecord(SvgPlot& plot, const NciRecord& record) {
  if (!plot.state) return;
  SvgPlotState& state = *plot.state;
  NciRecordKind kind = record.kind;
  if (IsToolChange(kind)) {
    if (state.counts.toolChanges < SvgMaxToolChangeMarks) {
      // Placed where the next move starts, where the new tool begins.
      state.toolChanges[state.counts.toolChanges] = {record.tool, RecordEnd(record)};
      state.markPending = true;
    }
    ToolSlot(state, record.tool);
    ++state.counts.toolChanges;
    return;
  }
  bool hole = IsHole(kind);
  if (!hole && !IsMove(kind)) return;
  int slot = ToolSlot(state, record.tool);
  ++state.slotMoves[slot];
  ++state.counts.moves;
  if (state.markPending) {
    state.toolChanges[state.counts.toolChanges - 1].position = RecordStart(record);
    state.markPending = false;
  }
  uint8_t feed = static_cast<uint8_t>(FirstToolStyle + slot);
  if (hole) {
    PlotPoint start = RecordStart(record);
    PlotPoint over = {record.x, record.y, start.z};
    PlotPoint atR = {record.x, record.y, record.levelR};
    PlotPoint bottom = RecordEnd(record);
    IncludePoint(state.box, start);
    IncludePoint(state.box, over);
    IncludePoint(state.box, atR);
    IncludePoint(state.box, bottom);
    for (int v = 0; v < PlotViewCount; ++v) {
      PlotView view = static_cast<PlotView>(v);
      DrawLine(state, view, start, over, RapidStyle);
      DrawLine(state, view, over, atR, RapidStyle);
      DrawLine(state, view, atR, bottom, feed);
    }
    DrawHoleMark(state, bottom);
    return;
  }
  uint8_t style = kind == NciRecordKind::Rapid ? static_cast<uint8_t>(RapidStyle) : feed;
  if (IsArc(kind)) {
    PlotArc arc = ArcFromRecord(record);
    ArcOutline outline = OutlineOf(arc);
    IncludeOutline(state.box, outline);
    for (int v = 0; v < PlotViewCount; ++v) {
      DrawArc(state, static_cast<PlotView>(v), arc, outline, style);
    }
    return;
  }
  PlotPoint start = RecordStart(record), end = RecordEnd(record);
  IncludePoint(state.box, start);
  IncludePoint(state.box, end);
  for (int v = 0; v < PlotViewCount; ++v) {
    DrawLine(state, static_cast<PlotView>(v), start, end, style);
  }
}

void SvgAddDiagnostic(SvgPlot& plot, const PlotDiagnostic& diagnostic) {
  if (!plot.state) return;
  SvgPlotState& state = *plot.state;
  if (state.counts.diagnostics < SvgMaxDiagnosticMarks) {
    DiagnosticMark& mark = state.diagnostics[state.counts.diagnostics];
    mark.line = diagnostic.line;
    mark.column = diagnostic.column;
    std::snprintf(mark.name, sizeof mark.name, "%s", diagnostic.name);
    std::snprintf(mark.sentence, sizeof mark.sentence, "%s", diagnostic.sentence);
    mark.position = diagnostic.position;
  }
  ++state.counts.diagnostics;
}

void SvgFlushViews(SvgPlot& plot) {
  if (!plot.state) return;
  for (ViewStream& stream : plot.state->views) {
    if (stream.open) PutText(stream, "\"/>\n");
    stream.open = false;
    stream.broken = true;
    Flush(stream);
  }
}

namespace {

// Writes a view's stream again in the finished drawing's units (whole
// multiples of the quantum): every coordinate of the path data and of the
// hole marks divided by the factor, rounded from the absolute positions so
// that nothing drifts, and a line that shrinks to nothing left out. The
// stream arrives in pieces of any size.
struct Rewriter {
  PlotSink out;
  int64_t factor = 1;
  char buffer[1 << 14];
  size_t used = 0;
  // Where the bytes are: 0 markup, 1 path data, 2 a hole's x or y value.
  int mode = 0;
  uint32_t tail = 0;  // the last four markup bytes, to find d=" x=" y="
  // Path data: the command, the number of its argument, the number read.
  char command = 0;
  int argument = 0;
  bool inNumber = false, negative = false;
  int64_t number = 0;
  int64_t arguments[7] = {};
  int64_t absH = 0, absV = 0;  // where the path is, in quanta
  int64_t outH = 0, outV = 0;  // where it is written, in units
  char lastLetter = 0;
  bool firstInAttribute = true;
};

void RewriterFlush(Rewriter& r) {
  r.out.write(r.out.context, r.buffer, r.used);
  r.used = 0;
}

inline void RewriterPut(Rewriter& r, const char* bytes, size_t count) {
  if (r.used + count > sizeof r.buffer) RewriterFlush(r);
  for (size_t i = 0; i < count; ++i) r.buffer[r.used + i] = bytes[i];
  r.used += count;
}

inline void RewriterPutChar(Rewriter& r, char c) {
  if (r.used == sizeof r.buffer) RewriterFlush(r);
  r.buffer[r.used++] = c;
}

void RewriterNumber(Rewriter& r, int64_t value, bool separate) {
  char text[24];
  int at = sizeof text;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    text[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    text[--at] = '-';
  } else if (separate) {
    text[--at] = ' ';
  }
  RewriterPut(r, text + at, sizeof text - at);
}

int64_t Units(const Rewriter& r, int64_t quanta) {
  // Rounded to the nearest unit, halves away from zero.
  int64_t half = r.factor / 2;
  return quanta >= 0 ? (quanta + half) / r.factor : -((-quanta + half) / r.factor);
}

void RewriterCommand(Rewriter& r, char letter, const int64_t* numbers, int count) {
  bool first = true;
  if (letter != r.lastLetter || letter == 'm' || letter == 'M') {
    RewriterPutChar(r, letter);
    r.lastLetter = letter;
  } else {
    first = false;
  }
  for (int i = 0; i < count; ++i) {
    RewriterNumber(r, numbers[i], !first);
    first = false;
  }
}

int ArgumentCount(char command) {
  return command == 'a' ? 7 : 2;
}

// One whole command of the stream's path data, written in units.
void RewriteCommand(Rewriter& r) {
  char c = r.command;
  if (c == 'M') {
    r.absH = r.arguments[0], r.absV = r.arguments[1];
    r.outH = Units(r, r.absH), r.outV = Units(r, r.absV);
    int64_t numbers[2] = {r.outH, r.outV};
    r.lastLetter = 0;
    RewriterCommand(r, 'M', numbers, 2);
    r.lastLetter = 'L';
    r.command = 'L';  // what follows without a letter
    return;
  }
  int last = ArgumentCount(c) - 2;
  r.absH += r.arguments[last], r.absV += r.arguments[last + 1];
  int64_t h = Units(r, r.absH), v = Units(r, r.absV);
  int64_t dh = h - r.outH, dv = v - r.outV;
  if (c == 'l' && dh == 0 && dv == 0) return;  // nothing left at this size
  r.outH = h, r.outV = v;
  if (c == 'a') {
    int64_t radius = Units(r, r.arguments[0]);
    if (radius < 1) radius = 1;
    int64_t numbers[7] = {radius, radius, r.arguments[2], r.arguments[3], r.arguments[4], dh, dv};
    RewriterCommand(r, 'a', numbers, 7);
    return;
  }
  int64_t numbers[2] = {dh, dv};
  RewriterCommand(r, c, numbers, 2);
  if (c == 'm') {
    r.lastLetter = 'l';
    r.command = 'l';
  }
}

void EndNumber(Rewriter& r) {
  if (!r.inNumber) return;
  int64_t value = r.negative ? -r.number : r.number;
  r.inNumber = false;
  if (r.mode == 2) {
    RewriterNumber(r, Units(r, value), false);
    return;
  }
  r.arguments[r.argument++] = value;
  if (r.argument == ArgumentCount(r.command)) {
    RewriteCommand(r);
    r.argument = 0;
  }
}

// Four characters as the tail holds them, the last one lowest.
constexpr uint32_t Bytes(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

void Rewrite(void* context, const char* bytes, size_t count) {
  Rewriter& r = *static_cast<Rewriter*>(context);
  for (size_t i = 0; i < count; ++i) {
    char c = bytes[i];
    if (r.mode == 0) {
      RewriterPutChar(r, c);
      r.tail = r.tail << 8 | static_cast<unsigned char>(c);
      if (r.tail == Bytes(" d=\"")) {
        r.mode = 1;
        r.command = 0;
        r.argument = 0;
        r.lastLetter = 0;
      } else if (r.tail == Bytes(" x=\"") || r.tail == Bytes(" y=\"")) {
        r.mode = 2;
      }
      continue;
    }
    if (c >= '0' && c <= '9') {
      // The digits in a run, the number kept where it is read.
      int64_t number = r.inNumber ? r.number : 0;
      for (; i < count && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        number = number * 10 + (bytes[i] - '0');
      }
      r.inNumber = true;
      r.number = number;
      if (i == count) break;  // the number may go on in the next piece
      c = bytes[i];
    }
    EndNumber(r);
    if (c == '-') {
      r.inNumber = true;
      r.negative = true;
      r.number = 0;
      continue;
    }
    r.negative = false;
    if (c == '"') {
      RewriterPutChar(r, c);
      r.mode = 0;
      r.tail = 0;
    } else if (c != ' ') {
      r.command = c;
      r.argument = 0;
    }
  }
}

}  // namespace

void SvgFinish(SvgPlot& plot, const PlotSink& out, SvgCopyStream copyStream, void* copyContext,
               const char* title) {
  if (!plot.state) return;
  SvgFlushViews(plot);
  const SvgPlotState& state = *plot.state;
  Layout layout = MakeLayout(state.box);
  Document doc;
  doc.out = out;
  WriteHeader(doc, state, layout, title);
  for (int v = 0; v < PlotViewCount; ++v) {
    OpenView(doc, layout, static_cast<PlotView>(v));
    DocFlush(doc);
    // The rapid moves first, the feed moves over them.
    for (int layer = 0; layer < 2; ++layer) {
      Rewriter rewriter;
      rewriter.out = out;
      rewriter.factor = layout.unitQuanta;
      copyStream(copyContext, 2 * v + layer, {&rewriter, Rewrite});
      if (rewriter.used > 0) out.write(out.context, rewriter.buffer, rewriter.used);
    }
    DocPrint(doc, "</g>\n");
  }
  WriteMarks(doc, state, layout);
  WriteLegend(doc, state, layout);
  WriteFooter(doc, state, layout);
  DocPrint(doc, "</svg>\n");
  DocFlush(doc);
}

SvgPlotCounts SvgCounts(const SvgPlot& plot) {
  return plot.state ? plot.state->counts : SvgPlotCounts{};
}
