#include "preview/svg_plot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Path coordinates are whole numbers of this model unit.
constexpr double Quantum = 1e-4;
constexpr int PathCommandLimit = 400;  // commands a path element before a new one
constexpr size_t StreamBufferSize = 1 << 16;
constexpr int MaxArcSamples = 4096;
constexpr double MinimumSpan = 1e-3;
constexpr double MarginLeft = 40, MarginTop = 56, ViewGap = 44, LegendWidth = 300;
constexpr double Pi = 3.14159265358979323846;
// A line across the rows by no more than 1 / FlatShare of its length is
// counted in runs along them (see ForEachRun).
constexpr int64_t FlatShare = 16;

// Style classes a raster cell remembers (0 is an empty cell).
enum StyleClass : uint8_t { NoStyle = 0, RapidStyle = 1, HoleStyle = 2, FirstToolStyle = 3 };

const char* const toolColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                   "#ff7f0e", "#17becf", "#8c564b", "#e377c2",
                                   "#bcbd22", "#7f7f7f", "#393b79", "#637939"};
constexpr int ToolColourCount = sizeof toolColours / sizeof toolColours[0];

struct StreamChunk {
  uint32_t bytes;
  int64_t penH, penV;
};
constexpr int MaxChunks = 4096;

// The top view's work for its hidden pass along v (its rows), gathered as
// its feed moves are written, so that the pass can cut its raster into
// bands of like work (see BandEdges): in bins of 2^shift quanta from
// origin, widened (two bins made one) whenever a piece falls outside.
// A line across the rows costs a cell a row (coverage, kept as the
// differences from bin to bin), one nearly along them its length (along),
// and each piece a little more (pieces).
struct BandWork {
  static constexpr int Bins = 256;
  bool started = false;
  int shift = 0;
  int64_t origin = 0;
  uint64_t span = 0;  // Bins << shift, once started
  double coverage[Bins + 1] = {};
  double along[Bins] = {};
  double pieces[Bins] = {};
};

struct ViewStream {
  PlotSink sink;
  BandWork* work = nullptr;  // the top view's feed moves' work, for the bands
  char buffer[StreamBufferSize];
  size_t used = 0;
  // The path being written.
  bool open = false;
  bool broken = false;  // the pen left the path: the next piece starts with M
  uint8_t style = NoStyle;
  int commands = 0;
  int64_t lastH = 0, lastV = 0;
  // What the sink was given, a chunk for each flush: its length and the pen
  // where it starts, so that the finished drawing can read it back from
  // its end (see CullView). Past MaxChunks the stream is only written.
  std::unique_ptr<StreamChunk[]> chunks;
  int chunkCount = 0;
  bool chunksLost = false;
  int64_t chunkPenH = 0, chunkPenV = 0;
  // Feed lines one after another along one row (runAcross: at one v, else
  // at one h) at runLine, together from runLow to runHigh, not yet written:
  // drawn at once as they cover the row (the same ink, as nothing else is
  // drawn in the stream between them), from where the pen was when the run
  // began.
  bool runHeld = false, runAcross = false;
  int64_t runLine = 0, runLow = 0, runHigh = 0;
};

// A point in quanta.
struct QuantPoint {
  int64_t x = 0, y = 0, z = 0;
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
  // with the holes.
  ViewStream views[SvgStreamCount];
  PlotBox box;
  // Moves within this many quanta (a quarter pixel at the scale of the
  // extents so far, which the finished drawing's never exceeds) are merged;
  // worked out again when the extents have grown past tolerantSpan.
  int64_t tolerance = 0;
  double tolerantSpan = 0;
  // The end of the last straight move and its quanta.
  bool lastEndValid = false;
  PlotPoint lastEnd;
  QuantPoint lastQuantEnd;
  SvgPlotCounts counts;
  int16_t slotTools[SvgMaxToolSlots];
  int64_t slotMoves[SvgMaxToolSlots];
  int slotCount = 0;
  int lastSlot = 0;          // the slot ToolSlot found last
  bool markPending = false;  // the last tool change waits for its first move
  ToolChangeMark toolChanges[SvgMaxToolChangeMarks];
  DiagnosticMark diagnostics[SvgMaxDiagnosticMarks];
  // What the views hide is left out already (SvgCullViews).
  bool viewsCulled = false;
  BandWork topWork;
};

namespace {

void Flush(ViewStream& stream) {
  if (stream.used == 0) return;
  if (stream.sink.write != nullptr) {
    stream.sink.write(stream.sink.context, stream.buffer, stream.used);
  }
  if (stream.chunkCount < MaxChunks) {
    stream.chunks[stream.chunkCount++] = {static_cast<uint32_t>(stream.used), stream.chunkPenH,
                                          stream.chunkPenV};
  } else {
    stream.chunksLost = true;
  }
  stream.chunkPenH = stream.lastH;
  stream.chunkPenV = stream.lastV;
  stream.used = 0;
}

// The views' streams hold the drawing in a compact form of their own: a
// byte for each piece (below), its numbers as variable-length integers of
// 7 bits a byte, the sign folded into the lowest bit. SvgFinish writes them
// out as SVG text once the finished scale is known, so that the numbers are
// turned into digits only once.
enum StreamOp : uint8_t {
  OpPath = 1,  // style, then the absolute start h v: a new path element
  OpMove = 2,  // dh dv: the pen lifted within the path
  OpLine = 3,  // dh dv
  OpArc = 4,   // flags (ArcLarge, ArcPositive), radius, dh dv, the centre from the start
               // (dh dv), the sweep (a 32-bit float, radians, from h towards v)
  OpHole = 5,  // the absolute h v of a drilled hole's mark
  OpSkip = 6,  // a 16-bit count of bytes after it that hold nothing (left by the hidden pass)
};
constexpr uint8_t ArcLarge = 1, ArcPositive = 2;
// With a piece's byte: its two numbers follow as 16-bit ones instead.
constexpr uint8_t ShortOp = 0x40;
// Set on a line's or an arc's byte when the finished drawing leaves it out
// (hidden under what is drawn after it): the pen moves without drawing.
constexpr uint8_t HiddenOp = 0x80;
constexpr size_t MaxOpBytes = 2 + 5 * 10 + 4;

inline void PutByte(ViewStream& stream, uint8_t byte) {
  stream.buffer[stream.used++] = static_cast<char>(byte);
}

inline void PutVarint(ViewStream& stream, int64_t value) {
  uint64_t folded = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  while (folded >= 0x80) {
    PutByte(stream, static_cast<uint8_t>(folded | 0x80));
    folded >>= 7;
  }
  PutByte(stream, static_cast<uint8_t>(folded));
}

// Room for one more piece.
inline void MakeRoom(ViewStream& stream) {
  if (stream.used + MaxOpBytes > StreamBufferSize) Flush(stream);
}

inline void PutOp(ViewStream& stream, StreamOp op, int64_t h, int64_t v) {
  MakeRoom(stream);
  if (h == static_cast<int16_t>(h) && v == static_cast<int16_t>(v)) {
    // Nearly every move: two 16-bit numbers, without a loop over bytes.
    PutByte(stream, op | ShortOp);
    int16_t pair[2] = {static_cast<int16_t>(h), static_cast<int16_t>(v)};
    std::memcpy(stream.buffer + stream.used, pair, sizeof pair);
    stream.used += sizeof pair;
    return;
  }
  PutByte(stream, op);
  PutVarint(stream, h);
  PutVarint(stream, v);
}

// Two bins made one, the range doubled downwards (below) or upwards.
void WidenBandWork(BandWork& w, bool below) {
  constexpr int Bins = BandWork::Bins;
  double coverage[Bins], along[Bins] = {}, pieces[Bins] = {};
  double running = 0;
  for (int j = 0; j < Bins; ++j) coverage[j] = running += w.coverage[j];
  double merged[Bins] = {};
  const int base = below ? Bins / 2 : 0;
  for (int j = 0; j < Bins; ++j) {
    merged[base + j / 2] += coverage[j] / 2;
    along[base + j / 2] += w.along[j];
    pieces[base + j / 2] += w.pieces[j];
  }
  double before = 0;
  for (int j = 0; j < Bins; ++j) {
    w.coverage[j] = merged[j] - before;
    before = merged[j];
    w.along[j] = along[j];
    w.pieces[j] = pieces[j];
  }
  w.coverage[Bins] = -before;
  if (below) w.origin -= int64_t{Bins} << w.shift;
  ++w.shift;
}

// The bin of v, the bins widened until it has one (out of line: rare).
[[gnu::noinline]] int WidenToBin(BandWork& w, int64_t v) {
  constexpr int Bins = BandWork::Bins;
  if (!w.started) {
    w.started = true;
    w.shift = 4;
    w.origin = v - (int64_t{Bins / 2} << w.shift);
  }
  constexpr int MaxShift = 62 - 8;  // Bins << shift stays in range
  while (w.shift < MaxShift && (v < w.origin || v - w.origin >= (int64_t{Bins} << w.shift))) {
    WidenBandWork(w, v < w.origin);
  }
  w.span = uint64_t{Bins} << w.shift;
  const int64_t bin = (v - w.origin) >> w.shift;
  return static_cast<int>(bin < 0 ? 0 : bin >= Bins ? Bins - 1 : bin);
}

inline int BandWorkBin(BandWork& w, int64_t v) {
  const uint64_t from = static_cast<uint64_t>(v) - static_cast<uint64_t>(w.origin);
  if (from < w.span) return static_cast<int>(from >> w.shift);
  return WidenToBin(w, v);
}

// What an arc's step costs its walk against a line's.
constexpr double ArcStepCost = 1.5;

// A piece across the rows from v0 to v1, of the given cells a row.
inline void NoteAcross(BandWork& w, int64_t v0, int64_t v1, double perRow) {
  const int64_t low = std::min(v0, v1), high = std::max(v0, v1);
  int highBin = BandWorkBin(w, high);
  const int shift = w.shift;
  const int lowBin = BandWorkBin(w, low);
  if (w.shift != shift) highBin = BandWorkBin(w, high);  // the bins were widened for low
  w.coverage[lowBin] += perRow;
  w.coverage[highBin + 1] -= perRow;
  w.pieces[v1 == high ? highBin : lowBin] += 1;
}

// A line from (h0, v0) to (h1, v1) in quanta.
inline void NoteLineWork(BandWork* w, int64_t h0, int64_t v0, int64_t h1, int64_t v1) {
  if (w == nullptr) return;
  const int64_t dh = std::llabs(h1 - h0), dv = std::llabs(v1 - v0);
  if (dv * FlatShare <= dh) {
    const int bin = BandWorkBin(*w, v1);
    w->along[bin] += static_cast<double>(dh);
    w->pieces[bin] += 1;
    return;
  }
  NoteAcross(*w, v0, v1, 1);
}

int64_t Quantise(double value) {
  double quanta = value * (1 / Quantum);
  return static_cast<int64_t>(quanta + std::copysign(0.5, quanta));  // halves away from zero
}

int ToolSlot(SvgPlotState& state, int16_t tool) {
  // Most records carry the tool of the one before.
  if (state.slotCount > 0 && state.slotTools[state.lastSlot] == tool) return state.lastSlot;
  for (int i = 0; i < state.slotCount; ++i) {
    if (state.slotTools[i] == tool) return state.lastSlot = i;
  }
  if (state.slotCount < SvgMaxToolSlots) {
    state.slotTools[state.slotCount] = tool;
    state.slotMoves[state.slotCount] = 0;
    return state.lastSlot = state.slotCount++;
  }
  return SvgMaxToolSlots - 1;
}

// The cells a piece adds to its view. A piece that adds no more than
// SkipCells cells (a pixel's length of new ink at most) is left out, so
// that what the raster holds is always drawn. The walk marks the cells as
// it goes and remembers the first SkipCells it changed; once more are new
// the piece is drawn and the rest of it only marked, else the changed cells
// are put back when it is left out.
constexpr int SkipCells = 4;
constexpr int SkipShare = 4;  // and no more than a quarter of the piece's cells

inline bool TooLittle(int newCells, int cells) {
  return newCells <= SkipCells && newCells * SkipShare <= cells;
}

struct NewInk {
  int count = 0;
  uint8_t* cells[SkipCells];
  uint8_t was[SkipCells];
};

// Marks a cell; false once the piece has more than SkipCells new cells.
inline bool Ink(NewInk& ink, uint8_t* cell, uint8_t style) {
  uint8_t was = *cell;
  if (was == style) return true;
  *cell = style;
  if (ink.count == SkipCells) {
    ++ink.count;
    return false;
  }
  ink.cells[ink.count] = cell;
  ink.was[ink.count] = was;
  ++ink.count;
  return true;
}

// True when the piece of the given cells is left out: its new cells put back.
inline bool LeaveOut(const NewInk& ink, int cells) {
  if (!TooLittle(ink.count, cells)) return false;
  for (int i = 0; i < ink.count; ++i) *ink.cells[i] = ink.was[i];
  return true;
}

// How many of count cells in a row hold another style than style: eight
// cells at a time (each byte that differs leaves its top bit set, and the
// top bits are added up by one multiplication); the last word is read whole
// (the raster has a word to spare) and the cells past the row masked off.
inline int CountOtherCells(const uint8_t* cells, int64_t count, uint8_t style) {
  constexpr uint64_t Ones = 0x0101010101010101ull, Low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t styles = Ones * style;
  auto differing = [&](int64_t at) {
    uint64_t word;
    std::memcpy(&word, cells + at, sizeof word);
    word ^= styles;
    return (((word & Low7) + Low7) | word) & ~Low7;
  };
  int64_t total = 0, i = 0;
  for (; i + 8 <= count; i += 8) total += static_cast<int64_t>(((differing(i) >> 7) * Ones) >> 56);
  if (i == count) return static_cast<int>(total);
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t kept = (uint64_t{1} << (8 * (count - i))) - 1;
    total += static_cast<int64_t>((((differing(i) & kept) >> 7) * Ones) >> 56);
  } else {
    for (; i < count; ++i) total += cells[i] != style;
  }
  return static_cast<int>(total);
}

// A raster's cells as the walks see them: width by height cells, a row
// after another, or (transposed) a column after another.
struct RasterCells {
  uint8_t* cells = nullptr;
  int64_t width = 0, height = 0;
  bool transposed = false;
  // Where moves run along the rows as kept (a view seen from the side):
  // a byte for each block of BlockCells cells of a row, set once a span
  // drawn has painted the block full (then its cells need no counting).
  // Other pieces do not set it, and none that sets a cell is undone.
  uint8_t* fullBlocks = nullptr;
  int64_t rowBlocks = 0;
  // The rows (as kept) whose cells this walk marks: the top view's raster
  // is walked in bands of rows, each on its own (see CullStream).
  int64_t bandLo = 0, bandHi = INT64_MAX;
};
constexpr int BlockShift = 6;
constexpr int64_t BlockCells = int64_t{1} << BlockShift;

// How many of the count cells from first in the row hold another style
// than style, counted until there are more than SkipCells.
int CountOtherInRow(const RasterCells& grid, const uint8_t* row, int64_t rowIndex, int64_t first,
                    int64_t count, uint8_t style) {
  if (rowIndex == grid.bandHi - 1) {
    // The next row is another band's, marked at the same time: not a byte
    // of it is read.
    int total = 0;
    for (int64_t i = 0; i < count; ++i) total += row[first + i] != style;
    return total;
  }
  if (grid.fullBlocks == nullptr) return CountOtherCells(row + first, count, style);
  const uint8_t* full = grid.fullBlocks + rowIndex * grid.rowBlocks;
  int total = 0;
  for (int64_t at = first, end = first + count; at < end && total <= SkipCells;) {
    int64_t block = at >> BlockShift, next = (block + 1) << BlockShift;
    if (full[block] != 0) {
      at = next;
      continue;
    }
    int64_t stretch = (next < end ? next : end) - at;
    total += CountOtherCells(row + at, stretch, style);
    at += stretch;
  }
  return total;
}

// Paints count cells from first in the row, and notes the blocks now full.
void FillRow(const RasterCells& grid, uint8_t* row, int64_t rowIndex, int64_t first, int64_t count,
             uint8_t style) {
  std::memset(row + first, style, static_cast<size_t>(count));
  if (grid.fullBlocks == nullptr) return;
  uint8_t* full = grid.fullBlocks + rowIndex * grid.rowBlocks;
  const int64_t last = first + count - 1;
  for (int64_t block = first >> BlockShift; block <= last >> BlockShift; ++block) {
    if (full[block] != 0) continue;
    int64_t start = block << BlockShift;
    bool inside = start >= first && start + BlockCells - 1 <= last;
    if (inside || CountOtherCells(row + start, BlockCells, style) == 0) full[block] = 1;
  }
}

// 65536 / steps for the walks' steps, worked out once: a division waits
// long, for every line.
struct StepTable {
  double perStep[MaxArcSamples + 1];
};
const StepTable& PerStep() {
  static const StepTable table = [] {
    StepTable t{};
    for (int steps = 1; steps <= MaxArcSamples; ++steps) t.perStep[steps] = 65536.0 / steps;
    return t;
  }();
  return table;
}

// Marks the cells from (fh, fv) to (th, tv) (in cells, inside the raster);
// true when the piece is left out.
// A line's walk: its start and its step in 16.16 fixed point (a raster has
// fewer than 65536 cells a side, so each fits in 32 bits, the step in less
// than a cell), and its steps, once a cell along its longer side (at most
// MaxArcSamples), worked out from the pens as the walk comes to it.
struct LineSteps {
  uint32_t h, v;
  int32_t dh, dv;
  int32_t steps;
};

LineSteps StepsOf(double fh, double fv, double th, double tv) {
  double cells = std::fabs(th - fh) > std::fabs(tv - fv) ? std::fabs(th - fh) : std::fabs(tv - fv);
  int steps = static_cast<int>(cells) + 1;
  if (steps > MaxArcSamples) steps = MaxArcSamples;
  constexpr double One = 65536;
  const double perStep = PerStep().perStep[steps];
  return {static_cast<uint32_t>(static_cast<int64_t>(fh * One)),
          static_cast<uint32_t>(static_cast<int64_t>(fv * One)),
          static_cast<int32_t>(static_cast<int64_t>((th - fh) * perStep)),
          static_cast<int32_t>(static_cast<int64_t>((tv - fv) * perStep)), steps};
}

// A line nearly along the rows (across by no more than 1 / FlatShare of a
// cell a step) meets its cells in runs along a row, at least FlatShare
// steps each: each run's cells are counted eight at a time instead of one
// by one, and painted only when the line is drawn. The same cells, the same
// count: the walk meets each cell of a run, and no other, once or twice in
// a row. (h, v) start the walk along the row and across it, in 16.16.

template <typename EachRun>
void ForEachRun(int64_t startH, int64_t startV, int64_t dh, int64_t dv, int64_t steps,
                EachRun&& each) {
  for (int64_t i = 0; i <= steps;) {
    const int64_t v = startV + i * dv;
    const int64_t row = v >> 16;
    // The first step in the next row.
    int64_t next =
        dv > 0 ? (((row + 1) << 16) - startV + dv - 1) / dv : (startV - (row << 16)) / -dv + 1;
    if (next > steps + 1) next = steps + 1;
    const int64_t from = (startH + i * dh) >> 16, to = (startH + (next - 1) * dh) >> 16;
    if (!each(row, from < to ? from : to, (from < to ? to - from : from - to) + 1)) return;
    i = next;
  }
}

bool WalkFlatLine(const RasterCells& grid, int64_t width, int64_t startH, int64_t startV,
                  int64_t dh, int64_t dv, int steps, uint8_t style) {
  uint8_t* raster = grid.cells;
  int newCells = 0;
  ForEachRun(startH, startV, dh, dv, steps, [&](int64_t row, int64_t first, int64_t count) {
    if (row < grid.bandLo || row >= grid.bandHi) return true;
    newCells += CountOtherInRow(grid, raster + row * width, row, first, count, style);
    return newCells <= SkipCells;
  });
  if (TooLittle(newCells, steps + 1)) return true;
  ForEachRun(startH, startV, dh, dv, steps, [&](int64_t row, int64_t first, int64_t count) {
    if (row < grid.bandLo || row >= grid.bandHi) return true;
    FillRow(grid, raster + row * width, row, first, count, style);
    return true;
  });
  return false;
}

// A line across the edge of the walk's band: its samples in the band only.
// Its rows go one way, so those are one stretch of its steps, found by
// division (a step to spare at each end: each sample is still checked).
bool WalkLineInBand(const RasterCells& grid, int64_t width, int64_t startH, int64_t startV,
                    int64_t dh, int64_t dv, int steps, uint8_t style) {
  int64_t first = 0, last = steps;
  const bool bounded = grid.bandHi != INT64_MAX;
  const int64_t lo = grid.bandLo << 16, hi = bounded ? grid.bandHi << 16 : 0;
  if (dv > 0) {
    if (startV < lo) first = (lo - startV) / dv;
    if (bounded) last = startV >= hi ? -1 : (hi - startV) / dv + 1;
  } else if (dv < 0) {
    if (bounded && startV >= hi) first = (startV - hi) / -dv;
    last = startV < lo ? -1 : (startV - lo) / -dv + 1;
  }
  first = std::max<int64_t>(first - 1, 0);
  last = std::min<int64_t>(last, steps);
  // The rows only go one way: the samples in the band are one stretch.
  auto inBand = [&](int64_t i) {
    const int64_t row = (startV + i * dv) >> 16;
    return row >= grid.bandLo && row < grid.bandHi;
  };
  while (first <= last && !inBand(first)) ++first;
  while (last >= first && !inBand(last)) --last;
  NewInk ink;
  int64_t h = startH + first * dh, v = startV + first * dv, i = first;
  for (; i <= last; ++i, h += dh, v += dv) {
    if (!Ink(ink, grid.cells + (v >> 16) * width + (h >> 16), style)) break;
  }
  for (++i, h += dh, v += dv; i <= last; ++i, h += dh, v += dv) {
    grid.cells[(v >> 16) * width + (h >> 16)] = style;
  }
  return LeaveOut(ink, steps + 1);
}

// Out of line: the walk over a chunk keeps its own registers (inlined, the
// pass took 10 ms longer on the 1,000,000-line program).
[[gnu::noinline]] bool WalkLine(const RasterCells& grid, const LineSteps& line, uint8_t style) {
  const int steps = line.steps;
  int64_t dh = line.dh, dv = line.dv;
  uint8_t* raster = grid.cells;
  // Walked as h along a row of width cells and v across the rows; in a
  // transposed raster the two change places.
  int64_t startH = line.h, startV = line.v;
  int64_t width = grid.width;
  if (grid.transposed) {
    std::swap(startH, startV);
    std::swap(dh, dv);
    width = grid.height;
  }
  // A line with no cells in the band shows nothing in it; one across the
  // band's edge has each sample looked at (a line nearly along the rows is
  // cut by its runs).
  const int64_t row0 = startV >> 16, row1 = (startV + steps * dv) >> 16;
  const int64_t rowLow = std::min(row0, row1), rowHigh = std::max(row0, row1);
  if (rowHigh < grid.bandLo || rowLow >= grid.bandHi) return true;
  if ((rowLow < grid.bandLo || rowHigh >= grid.bandHi) &&
      (dh == 0 || (dv != 0 && std::llabs(dv) * FlatShare > std::llabs(dh)))) {
    return WalkLineInBand(grid, width, startH, startV, dh, dv, steps, style);
  }
  if (dv == 0 || dh == 0) {
    // Along one row of the raster (a move at one Z in the front and the
    // side view) or one column: the walk meets each cell of a span once, so
    // the span is counted and filled without it (the same cells, the same
    // count).
    const bool row = dv == 0;
    int64_t from = (row ? startH : startV) >> 16;
    int64_t to = ((row ? startH : startV) + steps * (row ? dh : dv)) >> 16;
    if (from > to) std::swap(from, to);
    const int64_t stride = row ? 1 : width;
    uint8_t* first = raster + (row ? (startV >> 16) * width + from : from * width + (startH >> 16));
    const int64_t count = to - from + 1;
    if (row) {
      const int64_t rowIndex = startV >> 16;
      uint8_t* cells = raster + rowIndex * width;
      if (TooLittle(CountOtherInRow(grid, cells, rowIndex, from, count, style), steps + 1)) {
        return true;
      }
      FillRow(grid, cells, rowIndex, from, count, style);
      return false;
    }
    NewInk ink;
    int64_t i = 0;
    while (i < count && Ink(ink, first + i * stride, style)) ++i;
    for (++i; i < count; ++i) first[i * stride] = style;
    return LeaveOut(ink, steps + 1);
  }
  if (std::llabs(dv) * FlatShare <= std::llabs(dh)) {
    return WalkFlatLine(grid, width, startH, startV, dh, dv, steps, style);
  }
  // A cell the walk meets twice in a row is marked at the first: it counts once.
  NewInk ink;
  int64_t h = startH, v = startV;
  int i = 0;
  for (; i <= steps; ++i, h += dh, v += dv) {
    if (!Ink(ink, raster + (v >> 16) * width + (h >> 16), style)) break;
  }
  // The rest of a piece that is drawn: four cells a step.
  auto paint = [&] {
    h += dh, v += dv;
    raster[(v >> 16) * width + (h >> 16)] = style;
  };
  for (; i + 4 <= steps; i += 4) paint(), paint(), paint(), paint();
  for (; i < steps; ++i) paint();
  return LeaveOut(ink, steps + 1);
}

// Marks the cells along an arc: its centre and the vector from there to its
// start in cells, its sweep (positive from h towards v); true when it is
// left out. The samples stray outside the raster only by rounding: they are
// clamped.
// An arc's walk: its centre and the vector from there to its start (in
// cells), the turn of a step, its steps and whether its whole circle lies
// inside the raster (then no sample needs clamping). Worked out beside the
// walk where the chunk is read, as LineSteps.
// (And the vector to its end and its sweep, for the rows it reaches.)
struct ArcSteps {
  double centreH, centreV, startH, startV, c, s;
  int32_t samples;
  bool inside;
  double radius;
  double endH, endV, sweep;
};

// How far an arc reaches below and above its centre's row (v), from the
// vectors to its start and its end and its sweep (positive from h towards
// v): to its ends' rows, and to its circle's top and bottom where it passes
// them, as the signs of the ends' h tell.
void ArcRowReach(double startH, double startV, double endH, double endV, double sweep,
                 double& below, double& above) {
  const double radius =
      std::sqrt(std::max(startH * startH + startV * startV, endH * endH + endV * endV));
  below = std::min(startV, endV);
  above = std::max(startV, endV);
  // The way back from the end, the other way round, for a negative sweep.
  if (sweep < 0) std::swap(startH, endH);
  const bool minor = std::fabs(sweep) <= Pi;
  const bool top = minor ? startH >= 0 && endH <= 0 : !(endH > 0 && startH < 0);
  const bool bottom = minor ? startH <= 0 && endH >= 0 : !(endH < 0 && startH > 0);
  if (top) above = radius;
  if (bottom) below = -radius;
}

ArcSteps ArcStepsOf(const RasterCells& grid, double centreH, double centreV, double startH,
                    double startV, double endH, double endV, double sweep) {
  double radius = std::sqrt(startH * startH + startV * startV);
  int samples = static_cast<int>(std::fabs(sweep) * radius) + 2;
  if (samples > MaxArcSamples) samples = MaxArcSamples;
  const double step = sweep / samples;
  const double lastH = static_cast<double>(grid.width - 1),
               lastV = static_cast<double>(grid.height - 1);
  const bool inside = centreH - radius >= 0 && centreH + radius <= lastH && centreV - radius >= 0 &&
                      centreV + radius <= lastV;
  return {centreH, centreV, startH, startV, std::cos(step), std::sin(step),
          samples, inside,  radius, endH,   endV,           sweep};
}

bool WalkArc(const RasterCells& grid, const ArcSteps& arc, uint8_t style) {
  const double centreH = arc.centreH, centreV = arc.centreV, startH = arc.startH,
               startV = arc.startV, c = arc.c, s = arc.s;
  const int samples = arc.samples;
  const double lastH = static_cast<double>(grid.width - 1),
               lastV = static_cast<double>(grid.height - 1);
  // A cell's index is h * strideH + v * strideV.
  const int64_t strideH = grid.transposed ? grid.height : 1;
  const int64_t strideV = grid.transposed ? 1 : grid.width;
  uint8_t* raster = grid.cells;
  const bool inside = arc.inside;
  auto cellAt = [&](double uh, double uv) {
    double h = centreH + uh, v = centreV + uv;
    if (!inside) {
      h = h < 0 ? 0 : h > lastH ? lastH : h;
      v = v < 0 ? 0 : v > lastV ? lastV : v;
    }
    return raster + static_cast<int64_t>(h) * strideH + static_cast<int64_t>(v) * strideV;
  };
  // The rows the circle may reach (v, or h in a transposed raster): none
  // in the walk's band, or some on either side of its edge.
  const double across = grid.transposed ? centreH : centreV;
  const double bandLo = static_cast<double>(grid.bandLo), bandHi = static_cast<double>(grid.bandHi);
  double low = across - arc.radius - 1, high = across + arc.radius + 1;
  if (!grid.transposed && (low < bandLo || high >= bandHi)) {
    // Near the band's edge: the rows the arc itself reaches (two to spare
    // for the samples' rounding).
    double below, above;
    ArcRowReach(startH, startV, arc.endH, arc.endV, arc.sweep, below, above);
    low = std::max(low, across + below - 2);
    high = std::min(high, across + above + 2);
  }
  if (high < bandLo || low >= bandHi) return true;
  if (low < bandLo || high >= bandHi) {
    NewInk ink;
    bool counting = true;
    double uh = startH, uv = startV;
    for (int i = 0; i <= samples; ++i) {
      double h = centreH + uh, v = centreV + uv;
      if (!inside) {
        h = h < 0 ? 0 : h > lastH ? lastH : h;
        v = v < 0 ? 0 : v > lastV ? lastV : v;
      }
      const auto row = static_cast<int64_t>(grid.transposed ? h : v);
      if (row >= grid.bandLo && row < grid.bandHi) {
        uint8_t* cell =
            raster + static_cast<int64_t>(h) * strideH + static_cast<int64_t>(v) * strideV;
        if (counting) {
          counting = Ink(ink, cell, style);
        } else {
          *cell = style;
        }
      }
      const double nh = uh * c - uv * s;
      uv = uh * s + uv * c;
      uh = nh;
    }
    return LeaveOut(ink, samples + 1);
  }
  NewInk ink;
  double uh = startH, uv = startV;
  auto turn = [&] {
    double nh = uh * c - uv * s;
    uv = uh * s + uv * c;
    uh = nh;
  };
  int i = 0;
  for (; i <= samples; ++i, turn()) {
    if (!Ink(ink, cellAt(uh, uv), style)) break;
  }
  for (++i, turn(); i <= samples; ++i, turn()) *cellAt(uh, uv) = style;
  return LeaveOut(ink, samples + 1);
}

[[gnu::always_inline]] inline void StartPiece(ViewStream& stream, int64_t tolerance, uint8_t style,
                                              int64_t h, int64_t v) {
  bool sameStyle = stream.open && stream.style == style;
  bool atPen = !stream.broken && std::llabs(h - stream.lastH) <= tolerance &&
               std::llabs(v - stream.lastV) <= tolerance;
  if (sameStyle && atPen && stream.commands < PathCommandLimit) return;
  if (sameStyle && stream.commands < PathCommandLimit) {
    PutOp(stream, OpMove, h - stream.lastH, v - stream.lastV);
  } else {
    MakeRoom(stream);
    PutByte(stream, OpPath);
    PutByte(stream, style);
    PutVarint(stream, h);
    PutVarint(stream, v);
    stream.open = true;
    stream.style = style;
    stream.commands = 0;
  }
  stream.lastH = h;
  stream.lastV = v;
  stream.broken = false;
}

ViewStream& LayerOf(SvgPlotState& state, PlotView view, uint8_t style) {
  return state.views[2 * static_cast<int>(view) + (style == RapidStyle ? 0 : 1)];
}

bool WithinTolerance(const ViewStream& stream, int64_t tolerance, int64_t h, int64_t v) {
  return std::llabs(h - stream.lastH) <= tolerance && std::llabs(v - stream.lastV) <= tolerance;
}

inline QuantPoint QuantiseAll(const PlotPoint& point) {
  return {Quantise(point.x), Quantise(point.y), Quantise(point.z)};
}

// A line to (h, v), from the pen.
inline void WriteLine(SvgPlotState& state, ViewStream& stream, int64_t h, int64_t v) {
  NoteLineWork(stream.work, stream.lastH, stream.lastV, h, v);
  PutOp(stream, OpLine, h - stream.lastH, v - stream.lastV);
  stream.lastH = h;
  stream.lastV = v;
  ++stream.commands;
  ++state.counts.pathCommands;
}

// A line to (h, v), from the pen, unless it ends within the tolerance.
inline void PutLine(SvgPlotState& state, ViewStream& stream, int64_t tolerance, int64_t h,
                    int64_t v) {
  if (WithinTolerance(stream, tolerance, h, v)) {
    ++state.counts.mergedMoves;
    return;
  }
  WriteLine(state, stream, h, v);
}

// Writes the run of lines held along a row: from the pen (where the run
// began) to one end of what they cover and then to the other, the nearer
// first; a leg of no length is left out. The pen stays at the far end (the
// next piece moves it where the last line ended, as it would after a line
// left out within the run).
void WriteRun(SvgPlotState& state, ViewStream& stream) {
  if (!stream.runHeld) return;
  stream.runHeld = false;
  const int64_t at = stream.runAcross ? stream.lastH : stream.lastV;
  const int64_t low = stream.runLow, high = stream.runHigh;
  const bool lowFirst = at - low <= high - at;
  const int64_t legs[2] = {lowFirst ? low : high, lowFirst ? high : low};
  int64_t pen = at;
  for (int64_t leg : legs) {
    if (leg == pen) continue;
    const int64_t h = stream.runAcross ? leg : stream.runLine;
    const int64_t v = stream.runAcross ? stream.runLine : leg;
    StartPiece(stream, 0, stream.style, stream.lastH, stream.lastV);
    WriteLine(state, stream, h, v);
    pen = leg;
  }
}

// A line from (fromH, fromV) to (h, v) in quanta of the view.
[[gnu::always_inline]] inline void DrawViewLine(SvgPlotState& state, PlotView view, int64_t fromH,
                                                int64_t fromV, int64_t h, int64_t v,
                                                uint8_t style) {
  ViewStream& stream = LayerOf(state, view, style);
  const int64_t tolerance = state.tolerance;
  if (std::llabs(h - fromH) <= tolerance && std::llabs(v - fromV) <= tolerance) {
    ++state.counts.mergedMoves;  // no length in this view
    return;
  }
  // Along a row of the view (a move at one Z seen from the side): held
  // while the next lines go on along the row over or beside it. (Rapid
  // moves are dashed: they are all drawn as they come.)
  const bool across = v == fromV;
  if (style != RapidStyle && (across || h == fromH)) {
    const int64_t line = across ? v : h;
    const int64_t low = across ? std::min(fromH, h) : std::min(fromV, v);
    const int64_t high = across ? std::max(fromH, h) : std::max(fromV, v);
    if (stream.runHeld && stream.runAcross == across && stream.runLine == line &&
        stream.style == style && low <= stream.runHigh && high >= stream.runLow) {
      stream.runLow = std::min(low, stream.runLow);
      stream.runHigh = std::max(high, stream.runHigh);
      ++state.counts.mergedMoves;
      return;
    }
    WriteRun(state, stream);
    StartPiece(stream, tolerance, style, fromH, fromV);
    if (WithinTolerance(stream, tolerance, h, v)) {
      ++state.counts.mergedMoves;
      return;
    }
    // The pen on the row where the run begins.
    const int64_t start = across ? stream.lastH : stream.lastV;
    if ((across ? stream.lastV : stream.lastH) == line) {
      stream.runHeld = true;
      stream.runAcross = across;
      stream.runLine = line;
      stream.runLow = std::min(low, start);
      stream.runHigh = std::max(high, start);
      return;
    }
    PutLine(state, stream, tolerance, h, v);
    return;
  }
  WriteRun(state, stream);
  StartPiece(stream, tolerance, style, fromH, fromV);
  PutLine(state, stream, tolerance, h, v);
}

// A line in all three views.
void DrawLines(SvgPlotState& state, const QuantPoint& from, const QuantPoint& to, uint8_t style) {
  DrawViewLine(state, PlotView::Top, from.x, from.y, to.x, to.y, style);
  DrawViewLine(state, PlotView::Front, from.x, from.z, to.x, to.z, style);
  DrawViewLine(state, PlotView::Side, from.z, from.y, to.z, to.y, style);
}

void DrawLine(SvgPlotState& state, PlotView view, const PlotPoint& from, const PlotPoint& to,
              uint8_t style) {
  ViewPoint a = ProjectPoint(from, view), b = ProjectPoint(to, view);
  DrawViewLine(state, view, Quantise(a.h), Quantise(a.v), Quantise(b.h), Quantise(b.v), style);
}

// One SVG arc command to a point of the arc.
void PutArc(SvgPlotState& state, ViewStream& stream, int64_t radius, bool large, bool positive,
            int64_t h, int64_t v, int64_t centreH, int64_t centreV, double sweep) {
  MakeRoom(stream);
  PutByte(stream, OpArc);
  PutByte(stream, static_cast<uint8_t>((large ? ArcLarge : 0) | (positive ? ArcPositive : 0)));
  PutVarint(stream, radius);
  PutVarint(stream, h - stream.lastH);
  PutVarint(stream, v - stream.lastV);
  PutVarint(stream, centreH - stream.lastH);
  PutVarint(stream, centreV - stream.lastV);
  // An arc's walk turns a step a cell along it: |sweep| cells a radius,
  // over the rows of its circle, each step a turn and a cell.
  if (stream.work != nullptr) {
    NoteAcross(*stream.work, centreV - radius, centreV + radius,
               std::fabs(sweep) * ArcStepCost / 2);
  }
  float turn = static_cast<float>(sweep);
  std::memcpy(stream.buffer + stream.used, &turn, sizeof turn);
  stream.used += sizeof turn;
  stream.lastH = h;
  stream.lastV = v;
  ++stream.commands;
  ++state.counts.pathCommands;
}

// A point's quanta in a view (as ProjectPoint).
inline void ViewQuanta(const QuantPoint& point, PlotView view, int64_t& h, int64_t& v) {
  switch (view) {
    case PlotView::Front:
      h = point.x, v = point.z;
      return;
    case PlotView::Side:
      h = point.z, v = point.y;
      return;
    case PlotView::Top:
      break;
  }
  h = point.x, v = point.y;
}

// An arc in a view; corners holds its outline's points rounded.
void DrawArc(SvgPlotState& state, PlotView view, const PlotArc& arc, const ArcOutline& outline,
             const QuantPoint* corners, uint8_t style) {
  ViewStream& stream = LayerOf(state, view, style);
  const int64_t tolerance = state.tolerance;
  if (!ViewShowsArc(arc.plane, view)) {
    // Seen edge on: lines through the arc's turning points.
    for (int i = 1; i < outline.count; ++i) {
      int64_t fromH, fromV, h, v;
      ViewQuanta(corners[i - 1], view, fromH, fromV);
      ViewQuanta(corners[i], view, h, v);
      DrawViewLine(state, view, fromH, fromV, h, v, style);
    }
    return;
  }
  ViewPoint a = ProjectPoint(arc.start, view), b = ProjectPoint(arc.end, view);
  WriteRun(state, stream);
  StartPiece(stream, tolerance, style, Quantise(a.h), Quantise(a.v));
  int64_t radius = Quantise(arc.radius);
  if (radius <= tolerance) {
    PutLine(state, stream, tolerance, Quantise(b.h), Quantise(b.v));
    return;
  }
  // In the side view the plane's axes (Y, Z) are drawn as (Z, Y): mirrored.
  const bool swapped = view == PlotView::Side;
  bool positive = (arc.sweep > 0) != swapped;
  double viewSweep = swapped ? -arc.sweep : arc.sweep;
  int64_t centreH = Quantise(swapped ? arc.centreB : arc.centreA);
  int64_t centreV = Quantise(swapped ? arc.centreA : arc.centreB);
  double turn = std::fabs(arc.sweep);
  if (turn > 1.5 * Pi) {
    // Two pieces, so that no command is a whole circle (which SVG cannot draw).
    ViewPoint m = ProjectPoint(ArcPointAt(arc, 0.5), view);
    PutArc(state, stream, radius, turn / 2 > Pi, positive, Quantise(m.h), Quantise(m.v), centreH,
           centreV, viewSweep / 2);
    PutArc(state, stream, radius, turn / 2 > Pi, positive, Quantise(b.h), Quantise(b.v), centreH,
           centreV, viewSweep / 2);
  } else {
    PutArc(state, stream, radius, turn > Pi, positive, Quantise(b.h), Quantise(b.v), centreH,
           centreV, viewSweep);
  }
}

void DrawHoleMark(SvgPlotState& state, const PlotPoint& hole) {
  ViewStream& stream = LayerOf(state, PlotView::Top, HoleStyle);
  ViewPoint p = ProjectPoint(hole, PlotView::Top);
  WriteRun(state, stream);
  stream.open = false;
  stream.broken = true;
  if (stream.work != nullptr) stream.work->pieces[BandWorkBin(*stream.work, Quantise(p.v))] += 1;
  PutOp(stream, OpHole, Quantise(p.h), Quantise(p.v));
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
    // A run of plain characters goes out at once.
    const unsigned char* run = p;
    while (*p >= 0x20 && *p < 0x7F && *p != '&' && *p != '<' && *p != '>' && *p != '"') ++p;
    if (p != run) DocPut(doc, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    unsigned char c = *p;
    if (c == 0) break;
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

namespace {

// The merging tolerance for the extents so far (see SvgPlotState): worked
// out again once they have grown by a sixteenth.
void UpdateTolerance(SvgPlotState& state) {
  const PlotBox& b = state.box;
  if (b.empty) return;
  double span = b.maxX - b.minX + (b.maxY - b.minY) + (b.maxZ - b.minZ);
  if (span <= state.tolerantSpan) return;
  Layout layout = MakeLayout(b);
  state.tolerance = static_cast<int64_t>(0.25 / layout.scale / Quantum);
  state.tolerantSpan = span * (1 + 1.0 / 16);
}

}  // namespace

void SvgPlotStateDelete::operator()(SvgPlotState* state) const {
  delete state;
}

void SvgBegin(SvgPlot& plot, const PlotSink streamSinks[SvgStreamCount]) {
  plot.state.reset(new SvgPlotState);
  for (int v = 0; v < SvgStreamCount; ++v) {
    plot.state->views[v].sink = streamSinks[v];
    plot.state->views[v].chunks.reset(new StreamChunk[MaxChunks]);
  }
  plot.state->views[2 * static_cast<int>(PlotView::Top) + 1].work = &plot.state->topWork;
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
  UpdateTolerance(state);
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
    // Rounded once for the two views that see it edge on.
    QuantPoint corners[sizeof outline.points / sizeof outline.points[0]];
    for (int i = 0; i < outline.count; ++i) corners[i] = QuantiseAll(outline.points[i]);
    for (int v = 0; v < PlotViewCount; ++v) {
      DrawArc(state, static_cast<PlotView>(v), arc, outline, corners, style);
    }
    return;
  }
  PlotPoint start = RecordStart(record), end = RecordEnd(record);
  // The start is the last move's end (in the box already), nearly always.
  const bool fromLast = state.lastEndValid && state.lastEnd.x == start.x &&
                        state.lastEnd.y == start.y && state.lastEnd.z == start.z;
  if (!fromLast) IncludePoint(state.box, start);
  IncludePoint(state.box, end);
  // A move that starts where the last ended has its point rounded already.
  const QuantPoint from = fromLast ? state.lastQuantEnd : QuantiseAll(start);
  const QuantPoint to = QuantiseAll(end);
  DrawLines(state, from, to, style);
  state.lastEnd = end;
  state.lastQuantEnd = to;
  state.lastEndValid = true;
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

void SvgCountDiagnostics(SvgPlot& plot, int32_t count) {
  if (plot.state) plot.state->counts.diagnostics += count;
}

void SvgFlushViews(SvgPlot& plot) {
  if (!plot.state) return;
  for (ViewStream& stream : plot.state->views) {
    WriteRun(*plot.state, stream);
    stream.open = false;
    stream.broken = true;
    Flush(stream);
  }
}

namespace {

// One piece of a view's stream, read.
struct Piece {
  uint8_t op = 0;  // StreamOp
  bool hidden = false;
  uint8_t extra = 0;                 // OpPath: the style; OpArc: the flags
  int64_t h = 0, v = 0;              // absolute (OpPath, OpHole) or from the pen
  int64_t radius = 0;                // OpArc
  int64_t centreH = 0, centreV = 0;  // OpArc: from the pen
  float sweep = 0;                   // OpArc
};

inline bool ReadVarint(const uint8_t*& p, const uint8_t* end, int64_t& value) {
  uint64_t folded = 0;
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    uint8_t byte = *p++;
    folded |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) {
      value = static_cast<int64_t>(folded >> 1) ^ -static_cast<int64_t>(folded & 1);
      return true;
    }
  }
  return false;
}

// Reads the piece at the start of the bytes; returns how many bytes it
// took, or 0 when they end before it does.
size_t ReadPiece(const uint8_t* bytes, const uint8_t* end, Piece& piece) {
  if (bytes == end) return 0;
  const uint8_t* p = bytes + 1;
  uint8_t op = bytes[0];
  piece.hidden = (op & HiddenOp) != 0;
  op = static_cast<uint8_t>(op & ~HiddenOp);
  if ((op & ShortOp) != 0) {
    if (end - p < 4) return 0;
    int16_t pair[2];
    std::memcpy(pair, p, sizeof pair);
    piece.op = static_cast<uint8_t>(op & ~ShortOp);
    piece.h = pair[0], piece.v = pair[1];
    return static_cast<size_t>(p + sizeof pair - bytes);
  }
  piece.op = op;
  if (op == OpSkip) return 0;  // read only where the drawing is written
  if (op == OpPath || op == OpArc) {
    if (p == end) return 0;
    piece.extra = *p++;
  }
  if (op == OpArc && !ReadVarint(p, end, piece.radius)) return 0;
  if (!ReadVarint(p, end, piece.h) || !ReadVarint(p, end, piece.v)) return 0;
  if (op == OpArc) {
    if (!ReadVarint(p, end, piece.centreH) || !ReadVarint(p, end, piece.centreV)) return 0;
    if (end - p < static_cast<ptrdiff_t>(sizeof piece.sweep)) return 0;
    std::memcpy(&piece.sweep, p, sizeof piece.sweep);
    p += sizeof piece.sweep;
  }
  return static_cast<size_t>(p - bytes);
}

// An arc piece as the reader leaves it for the walks: from its centre to
// its start in cells, and its sweep (the walk works out its steps).
struct ArcStart {
  double startH, startV;
  float sweep;
};

// Leaves out what the finished drawing hides: read from its end (the feed
// moves from the last back to the first, then the rapid moves under them),
// each line and arc marks the pixels of a raster at the finished scale, and
// one that shows no more than SkipCells pixels that nothing after it
// covers is left out (its byte marked HiddenOp, the stream written back).
// A stream too long for its chunk table is left as it is.
//
// The most bands a view's raster is walked in, and the top view's.
constexpr int MaxBands = 8;
constexpr int TopBands = 4;
// The threaded pass reads its chunks on ChunkReaders threads of their own,
// chunk k into the buffer k % PieceBuffers (each reader has its buffers).
constexpr int ChunkReaders = 2;
constexpr int PieceBuffers = 2 * ChunkReaders;

// One chunk of a stream read back, and its pieces.
struct ChunkPieces {
  std::unique_ptr<uint8_t[]> bytes;     // the chunk
  std::unique_ptr<uint32_t[]> offsets;  // its pieces' places
  std::unique_ptr<uint8_t[]> ops;       // their StreamOp
  std::unique_ptr<double[]> pens;       // the pen before each (h, v, in cells) and after the last
  // Read beside the walks (in the threaded pass): each arc's start from its
  // centre and its sweep, in the pieces' order. The walks work out their
  // pieces' steps themselves: what the reader stored of them, for walks on
  // other cores, cost it more than working them out.
  std::unique_ptr<ArcStart[]> arcStarts;
  size_t arcCount = 0;
  size_t count = 0;   // pieces
  size_t offset = 0;  // the chunk's place in the stream
  uint32_t size = 0;
  bool changed = false;  // a piece newly left out: the chunk is to be written back
  // With the raster walked in bands: whether each piece shows in each
  // (cleared by the reader where the walks are threaded).
  std::unique_ptr<uint8_t[]> shownIn[MaxBands];
  // (Read beside the walks) the lines, arcs and holes that may reach each
  // band, in order, and each arc's place among the arcs' starts.
  std::unique_ptr<uint32_t[]> bandPieces[MaxBands];
  size_t bandPieceCount[MaxBands] = {};
  std::unique_ptr<uint32_t[]> arcOf;
  bool bandsKnown = false;
};

struct Culler {
  RasterCells grid;
  std::unique_ptr<uint8_t[]> cells;       // SvgMaxGridCells and a word to spare
  std::unique_ptr<uint8_t[]> fullBlocks;  // SvgMaxGridCells / BlockCells and a block a row
  double scale = 1, minH = 0, minV = 0;
  // A chunk's pieces: one, or in the threaded pass PieceBuffers, which the
  // readers fill (and write back) while the walks go over the others.
  ChunkPieces pieces[PieceBuffers];
  bool threaded = false;
  // The rows walked in bandCount bands (1: the whole raster at once), band
  // b from bandEdges[b] up to bandEdges[b + 1]: a piece is left out when it
  // shows too little in each.
  int bandCount = 1;
  int64_t bandEdges[MaxBands + 1] = {};
};

// The raster's cells a pixel each way: a piece is hidden when what it would
// show is less than about a pixel's length at the finished size. The views
// from the side have finer cells: their moves at nearly one Z lie close
// along each other.
constexpr double TopCells = 1.5;
constexpr double SideCells = 2;
// A cell that holds the mark of a hole (the lines mark theirs with 1).
constexpr uint8_t HoleMark = 2;
// Pieces a chunk may hold at most (the shortest takes 3 bytes).
constexpr size_t MaxChunkPieces = StreamBufferSize / 3 + 1;

// Quanta to cells (q * perQuantum + offset), clamped to the raster.
struct CellPlace {
  double perQuantum, offsetH, offsetV, lastH, lastV;
  explicit CellPlace(const Culler& c)
      : perQuantum(Quantum * c.scale),
        offsetH(1 - c.minH * c.scale),
        offsetV(1 - c.minV * c.scale),
        lastH(static_cast<double>(c.grid.width - 1)),
        lastV(static_cast<double>(c.grid.height - 1)) {}
  double H(int64_t h) const {
    double cell = static_cast<double>(h) * perQuantum + offsetH;
    return cell < 0 ? 0 : cell > lastH ? lastH : cell;
  }
  double V(int64_t v) const {
    double cell = static_cast<double>(v) * perQuantum + offsetV;
    return cell < 0 ? 0 : cell > lastV ? lastV : cell;
  }
};

ArcStart ArcStartOf(const Culler& c, const Piece& piece) {
  const double toCells = Quantum * c.scale;
  return {static_cast<double>(-piece.centreH) * toCells,
          static_cast<double>(-piece.centreV) * toCells, piece.sweep};
}

// An arc's walk from the pen before it (in cells).
ArcSteps ArcStepsOf(const Culler& c, const double* pen, const ArcStart& arc) {
  const double centreH = pen[0] - arc.startH, centreV = pen[1] - arc.startV;
  return ArcStepsOf(c.grid, centreH, centreV, arc.startH, arc.startV, pen[2] - centreH,
                    pen[3] - centreV, arc.sweep);
}

ArcSteps ArcStepsOf(const Culler& c, const double* pen, const Piece& piece) {
  return ArcStepsOf(c, pen, ArcStartOf(c, piece));
}

// Reads the chunk k of a stream (at offset) into the pieces, and where each
// piece begins and the pen before it; false when it cannot be read or is
// not a stream of this drawing's (it is then left alone from there on).
bool ReadChunk(const Culler& c, ChunkPieces& pieces, const ViewStream& stream, int index, int k,
               size_t offset, SvgStreamBytes streamBytes, void* context) {
  const StreamChunk& chunk = stream.chunks[k];
  pieces.offset = offset;
  pieces.size = chunk.bytes;
  pieces.changed = false;
  pieces.count = pieces.arcCount = 0;
  char* text = reinterpret_cast<char*>(pieces.bytes.get());
  if (!streamBytes(context, index, offset, text, chunk.bytes, StreamAccess::Read)) return false;
  const CellPlace place(c);
  const uint8_t* const bytes = pieces.bytes.get();
  const uint8_t* end = bytes + chunk.bytes;
  uint32_t* offsets = pieces.offsets.get();
  uint8_t* ops = pieces.ops.get();
  double* pens = pieces.pens.get();
  size_t count = 0;
  int64_t penH = chunk.penH, penV = chunk.penV;
  pens[0] = place.H(penH), pens[1] = place.V(penV);
  for (const uint8_t* p = bytes; p < end && count < MaxChunkPieces;) {
    if ((*p & ShortOp) != 0 && end - p >= 5) {
      // Nearly every piece: a byte and two 16-bit numbers from the pen.
      int16_t pair[2];
      std::memcpy(pair, p + 1, sizeof pair);
      offsets[count] = static_cast<uint32_t>(p - bytes);
      ops[count] = static_cast<uint8_t>(*p & ~ShortOp);
      ++count;
      if ((*p & ~(ShortOp | HiddenOp)) != OpHole) penH += pair[0], penV += pair[1];
      pens[2 * count] = place.H(penH), pens[2 * count + 1] = place.V(penV);
      p += 5;
      continue;
    }
    Piece piece;
    size_t used = ReadPiece(p, end, piece);
    if (used == 0) return false;  // not a stream of this drawing's: left alone
    offsets[count] = static_cast<uint32_t>(p - bytes);
    ops[count] = static_cast<uint8_t>(piece.op | (piece.hidden ? HiddenOp : 0));
    ++count;
    if (piece.op == OpArc && c.threaded) {
      pieces.arcStarts[pieces.arcCount++] = ArcStartOf(c, piece);
    }
    if (piece.op == OpPath) {
      penH = piece.h, penV = piece.v;
    } else if (piece.op != OpHole) {
      penH += piece.h, penV += piece.v;
    }
    pens[2 * count] = place.H(penH), pens[2 * count + 1] = place.V(penV);
    p += used;
  }
  pieces.count = count;
  // And the pieces that may reach each band (a line's or arc's rows, two
  // cells to spare for the walk's rounding), so that a band's walk meets
  // only those: it finds the others show nothing in it. (The top view's
  // raster, whose rows are v.)
  pieces.bandsKnown = c.bandCount > 1 && c.threaded && !c.grid.transposed;
  if (pieces.bandsKnown) {
    const int bands = c.bandCount;
    double edges[MaxBands + 1];
    uint32_t* lists[MaxBands];
    size_t listed[MaxBands] = {};
    for (int b = 0; b < bands; ++b) {
      edges[b] = static_cast<double>(c.bandEdges[b]);
      lists[b] = pieces.bandPieces[b].get();
      std::memset(pieces.shownIn[b].get(), 0, count);
    }
    uint32_t* arcOf = pieces.arcOf.get();
    uint32_t arc = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t op = ops[i] & ~HiddenOp;
      double low, high;
      if (op == OpLine) {
        low = std::min(pens[2 * i + 1], pens[2 * i + 3]);
        high = std::max(pens[2 * i + 1], pens[2 * i + 3]);
      } else if (op == OpArc) {
        const ArcStart& a = pieces.arcStarts[arc];
        arcOf[i] = arc++;
        const double centreH = pens[2 * i] - a.startH, centreV = pens[2 * i + 1] - a.startV;
        double below, above;
        ArcRowReach(a.startH, a.startV, pens[2 * i + 2] - centreH, pens[2 * i + 3] - centreV,
                    a.sweep, below, above);
        low = centreV + below;
        high = centreV + above;
      } else if (op == OpHole) {
        for (int b = 0; b < bands; ++b) lists[b][listed[b]++] = static_cast<uint32_t>(i);
        continue;
      } else {
        continue;
      }
      // From the band of its lowest row to that of its highest, two to
      // spare: the inner edges at or below each.
      int first = 0, final = 0;
      for (int b = 1; b < bands; ++b) {
        first += low - 2 >= edges[b];
        final += high + 2 >= edges[b];
      }
      for (int b = first; b <= final; ++b) lists[b][listed[b]++] = static_cast<uint32_t>(i);
    }
    for (int b = 0; b < bands; ++b) pieces.bandPieceCount[b] = listed[b];
  }
  return true;
}

// Walks piece i (a line, an arc or a hole); true when it is left out. The
// arc's start is the reader's when it left one.
bool WalkPiece(const Culler& c, const RasterCells& grid, const ChunkPieces& pieces, size_t i,
               uint8_t op, const ArcStart* arcStart) {
  const double* pen = pieces.pens.get() + 2 * i;
  if (op == OpLine) return WalkLine(grid, StepsOf(pen[0], pen[1], pen[2], pen[3]), 1);
  if (op == OpArc && arcStart != nullptr) return WalkArc(grid, ArcStepsOf(c, pen, *arcStart), 1);
  const uint8_t* at = pieces.bytes.get() + pieces.offsets[i];
  Piece piece;
  ReadPiece(at, pieces.bytes.get() + pieces.size, piece);
  if (op == OpArc) return WalkArc(grid, ArcStepsOf(c, pen, piece), 1);
  // A hole's mark over another's at the same pixel is left out.
  const CellPlace place(c);
  auto h = static_cast<int64_t>(place.H(piece.h));
  auto v = static_cast<int64_t>(place.V(piece.v));
  const int64_t row = grid.transposed ? h : v;
  if (row < grid.bandLo || row >= grid.bandHi) return true;  // another band's
  uint8_t& cell = grid.cells[grid.transposed ? h * grid.height + v : v * grid.width + h];
  const bool hidden = cell == HoleMark;
  cell = HoleMark;
  return hidden;
}

// Walks a chunk's pieces from its last to its first on the raster, marking
// those left out in their ops (pieces.changed when any is newly); counts
// them in culled (with bands, whether each shows in the band). The chunk's
// bytes are marked where it is written back (WriteChunk): with a reader
// beside the walk they are that thread's, and the walk reads only the ops,
// the pens and the arcs' starts.
void WalkChunk(Culler& c, const RasterCells& grid, ChunkPieces& pieces, int64_t& culled, int band) {
  uint8_t* ops = pieces.ops.get();
  if (band >= 0 && pieces.bandsKnown) {
    // Only the pieces that may reach the band (the reader noted them, and
    // cleared what every band's walk finds).
    const uint32_t* list = pieces.bandPieces[band].get();
    const uint32_t* arcOf = pieces.arcOf.get();
    uint8_t* shown = pieces.shownIn[band].get();
    for (size_t j = pieces.bandPieceCount[band]; j-- > 0;) {
      const size_t i = list[j];
      const uint8_t op = ops[i] & ~HiddenOp;
      const ArcStart* arc = op == OpArc ? &pieces.arcStarts[arcOf[i]] : nullptr;
      shown[i] = WalkPiece(c, grid, pieces, i, op, arc) ? 0 : 1;
    }
    return;
  }
  // The arcs' starts the reader left (in the threaded pass), taken from
  // the last.
  const bool arcsRead = c.threaded;
  size_t arc = pieces.arcCount;
  for (size_t i = pieces.count; i-- > 0;) {
    const uint8_t op = ops[i] & ~HiddenOp;
    if (op != OpLine && op != OpArc && op != OpHole) continue;
    if (op == OpArc && arcsRead) --arc;
    const bool hidden = WalkPiece(c, grid, pieces, i, op,
                                  op == OpArc && arcsRead ? &pieces.arcStarts[arc] : nullptr);
    if (band >= 0) {
      pieces.shownIn[band][i] = hidden ? 0 : 1;
    } else if (hidden && (ops[i] & HiddenOp) == 0) {
      ops[i] |= HiddenOp;
      pieces.changed = true;
      ++culled;
    }
  }
}

// Once every band has walked a chunk: a piece that shows in none is left
// out.
void CombineBands(ChunkPieces& pieces, int bands, int64_t& culled) {
  uint8_t* ops = pieces.ops.get();
  // The first band's findings become all bands' (a loop the compiler makes
  // many bytes a step).
  uint8_t* shown = pieces.shownIn[0].get();
  for (int b = 1; b < bands; ++b) {
    const uint8_t* more = pieces.shownIn[b].get();
    for (size_t i = 0; i < pieces.count; ++i) shown[i] |= more[i];
  }
  for (size_t i = 0; i < pieces.count; ++i) {
    const uint8_t op = ops[i] & ~HiddenOp;
    if (op != OpLine && op != OpArc && op != OpHole) continue;
    if (shown[i] == 0 && (ops[i] & HiddenOp) == 0) {
      ops[i] |= HiddenOp;
      pieces.changed = true;
      ++culled;
    }
  }
}

// The raster as one band's walk sees it.
RasterCells BandOf(const Culler& c, int band) {
  RasterCells grid = c.grid;
  if (band < 0) return grid;
  if (band > 0) grid.bandLo = c.bandEdges[band];
  if (band < c.bandCount - 1) grid.bandHi = c.bandEdges[band + 1];
  return grid;
}

// Walks a chunk in every band, one after the other (on one thread).
void WalkChunkBands(Culler& c, ChunkPieces& pieces, int64_t& culled) {
  if (c.bandCount == 1) {
    WalkChunk(c, c.grid, pieces, culled, -1);
    return;
  }
  for (int band = 0; band < c.bandCount; ++band) {
    WalkChunk(c, BandOf(c, band), pieces, culled, band);
  }
  CombineBands(pieces, c.bandCount, culled);
}

// A piece that only moves the pen: a move, or a line or arc left out.
inline bool MovesOnly(uint8_t op) {
  const uint8_t kind = op & ~(ShortOp | HiddenOp);
  return kind == OpMove || ((kind == OpLine || kind == OpArc) && (op & HiddenOp) != 0);
}

// Each run of pieces of a chunk walked that only move the pen becomes one
// move, the rest of its bytes skipped, so that writing the drawing steps
// over the run at once (most pieces of a long program are left out).
void JoinMoves(ChunkPieces& pieces) {
  uint8_t* bytes = pieces.bytes.get();
  const uint8_t* end = bytes + pieces.size;
  const uint32_t* offsets = pieces.offsets.get();
  for (size_t i = 0; i < pieces.count;) {
    if (!MovesOnly(bytes[offsets[i]])) {
      ++i;
      continue;
    }
    const size_t first = i;
    int64_t dh = 0, dv = 0;
    for (; i < pieces.count && MovesOnly(bytes[offsets[i]]); ++i) {
      const uint8_t* at = bytes + offsets[i];
      if ((*at & ShortOp) != 0) {
        int16_t pair[2];
        std::memcpy(pair, at + 1, sizeof pair);
        dh += pair[0], dv += pair[1];
      } else if (Piece piece; ReadPiece(at, end, piece) != 0) {
        dh += piece.h, dv += piece.v;
      } else {
        return;  // not a stream of this drawing's
      }
    }
    if (i - first < 2) continue;
    uint8_t move[MaxOpBytes];
    size_t length = 0;
    if (dh == static_cast<int16_t>(dh) && dv == static_cast<int16_t>(dv)) {
      move[length++] = OpMove | ShortOp;
      const int16_t pair[2] = {static_cast<int16_t>(dh), static_cast<int16_t>(dv)};
      std::memcpy(move + length, pair, sizeof pair);
      length += sizeof pair;
    } else {
      move[length++] = OpMove;
      for (int64_t value : {dh, dv}) {
        uint64_t folded = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
        for (; folded >= 0x80; folded >>= 7) move[length++] = static_cast<uint8_t>(folded | 0x80);
        move[length++] = static_cast<uint8_t>(folded);
      }
    }
    const size_t from = offsets[first], to = i < pieces.count ? offsets[i] : pieces.size;
    const size_t rest = to - from - length;
    constexpr size_t SkipBytes = 3;
    if (rest != 0 && rest < SkipBytes) continue;  // no room for the skip
    std::memcpy(bytes + from, move, length);
    if (rest != 0) {
      bytes[from + length] = OpSkip;
      const auto skipped = static_cast<uint16_t>(rest - SkipBytes);
      std::memcpy(bytes + from + length + 1, &skipped, sizeof skipped);
    }
  }
}

bool WriteChunk(ChunkPieces& pieces, int index, SvgStreamBytes streamBytes, void* context) {
  if (!pieces.changed) return true;
  // The pieces the walk left out, marked in the bytes.
  uint8_t* bytes = pieces.bytes.get();
  const uint32_t* offsets = pieces.offsets.get();
  const uint8_t* ops = pieces.ops.get();
  for (size_t i = 0; i < pieces.count; ++i) {
    if ((ops[i] & HiddenOp) != 0) bytes[offsets[i]] |= HiddenOp;
  }
  JoinMoves(pieces);
  return streamBytes(context, index, pieces.offset, reinterpret_cast<char*>(pieces.bytes.get()),
                     pieces.size, StreamAccess::Write);
}

// Where the chunks' readers and the walks have got to (the chunks go from
// the last to the first): the chunk each buffer holds read, and every chunk
// from walked on walked by every walk. A reader stops at a chunk that
// cannot be read (unreadFrom: the highest such), or at one that cannot be
// written back (stopped).
struct ChunkHandOver {
  std::mutex lock;
  std::condition_variable changed;
  int readyIn[PieceBuffers];
  int unreadFrom = -1, walked = 0;
  bool stopped = false, walkDone = false;
  // The stream's bytes are reached by one reader at a time.
  std::mutex bytesLock;
  SvgStreamBytes bytes = nullptr;
  void* context = nullptr;
};

bool LockedStreamBytes(void* context, int stream, size_t offset, char* bytes, size_t count,
                       StreamAccess access) {
  auto& hand = *static_cast<ChunkHandOver*>(context);
  std::lock_guard<std::mutex> hold(hand.bytesLock);
  return hand.bytes(hand.context, stream, offset, bytes, count, access);
}

void CullStream(Culler& c, ViewStream& stream, int index, SvgStreamBytes streamBytes, void* context,
                int64_t& culled) {
  if (stream.chunksLost || stream.chunkCount == 0) return;
  size_t offset = 0;
  for (int k = 0; k < stream.chunkCount; ++k) offset += stream.chunks[k].bytes;
  const int last = stream.chunkCount - 1;
  if (!c.threaded) {
    ChunkPieces& pieces = c.pieces[0];
    for (int k = last; k >= 0; --k) {
      offset -= stream.chunks[k].bytes;
      if (!ReadChunk(c, pieces, stream, index, k, offset, streamBytes, context)) return;
      WalkChunkBands(c, pieces, culled);
      if (!WriteChunk(pieces, index, streamBytes, context)) return;
    }
    return;
  }
  // The chunks are read, and written back once walked, on threads of their
  // own while this one walks them. With bands, each is walked on a thread
  // of its own (this one the first), and a chunk's reader puts their
  // findings together before it writes the chunk back.
  ChunkHandOver hand;
  for (int& chunk : hand.readyIn) chunk = -1;
  hand.walked = last + 1;
  hand.bytes = streamBytes;
  hand.context = context;
  const int walkers = c.bandCount;
  int walkedBand[MaxBands];
  for (int& band : walkedBand) band = last + 1;
  int walkersDone = 0;
  int64_t readerCulled[ChunkReaders] = {};
  // Reader r reads the chunks last - r, last - r - ChunkReaders and so on.
  auto read = [&](int r) {
    size_t at = offset;
    int lowest = last + 1;  // the lowest chunk this reader read
    bool reading = true;
    for (int k = last; k >= -PieceBuffers; --k) {
      if (k >= 0) at -= stream.chunks[k].bytes;
      if ((last - k) % ChunkReaders != r) continue;
      // The buffer of chunk k held chunk k + PieceBuffers (this reader's):
      // written back once walked.
      const int back = k + PieceBuffers;
      ChunkPieces& pieces = c.pieces[(k + PieceBuffers) % PieceBuffers];
      if (back <= last && back >= lowest) {
        std::unique_lock<std::mutex> hold(hand.lock);
        hand.changed.wait(hold, [&] { return hand.walked <= back || hand.walkDone; });
        if (hand.walked > back) return;  // the walk stopped before it
        hold.unlock();
        if (walkers > 1) CombineBands(pieces, walkers, readerCulled[r]);
        if (!WriteChunk(pieces, index, LockedStreamBytes, &hand)) {
          std::lock_guard<std::mutex> stop(hand.lock);
          hand.stopped = true;
          hand.changed.notify_all();
          return;
        }
      }
      // Past the first chunk, or after one that could not be read: only
      // chunks walked are left to write back.
      if (k < 0 || !reading) continue;
      const bool done = ReadChunk(c, pieces, stream, index, k, at, LockedStreamBytes, &hand);
      std::lock_guard<std::mutex> hold(hand.lock);
      if (done) {
        hand.readyIn[k % PieceBuffers] = lowest = k;
      } else {
        hand.unreadFrom = std::max(hand.unreadFrom, k);
        reading = false;
      }
      hand.changed.notify_all();
    }
  };
  std::thread readers[ChunkReaders];
  for (int r = 0; r < ChunkReaders; ++r) readers[r] = std::thread(read, r);
  // Walks the chunks in one band (-1: the whole raster); the chunk walked
  // last by every walker is hand.walked.
  auto walk = [&](int band, int64_t& found) {
    const RasterCells grid = BandOf(c, band);
    for (int k = last; k >= 0; --k) {
      const int buffer = k % PieceBuffers;
      {
        std::unique_lock<std::mutex> hold(hand.lock);
        hand.changed.wait(hold, [&] {
          return hand.readyIn[buffer] == k || hand.unreadFrom >= k || hand.stopped;
        });
        if (hand.readyIn[buffer] != k || hand.stopped) break;
      }
      WalkChunk(c, grid, c.pieces[buffer], found, band);
      std::lock_guard<std::mutex> hold(hand.lock);
      walkedBand[band < 0 ? 0 : band] = k;
      hand.walked = *std::max_element(walkedBand, walkedBand + walkers);
      hand.changed.notify_all();
    }
    std::lock_guard<std::mutex> hold(hand.lock);
    if (++walkersDone == walkers) hand.walkDone = true;
    hand.changed.notify_all();
  };
  if (walkers > 1) {
    int64_t unused = 0;
    std::thread others[MaxBands];
    for (int band = 1; band < walkers; ++band) {
      others[band] = std::thread([&walk, &unused, band] { walk(band, unused); });
    }
    walk(0, unused);
    for (int band = 1; band < walkers; ++band) others[band].join();
  } else {
    walk(-1, culled);
  }
  for (std::thread& reader : readers) reader.join();
  for (int64_t count : readerCulled) culled += count;
}

// The raster and the chunk's pieces of one view's hidden pass (each view
// has its own: the views are culled on threads of their own).
void StartCuller(Culler& c, bool threaded) {
  c.cells.reset(new uint8_t[SvgMaxGridCells + 8]);
  c.fullBlocks.reset(new uint8_t[SvgMaxGridCells / BlockCells + 65536]);
  c.threaded = threaded;
  for (int i = 0; i < (threaded ? PieceBuffers : 1); ++i) {
    ChunkPieces& pieces = c.pieces[i];
    pieces.bytes.reset(new uint8_t[StreamBufferSize]);
    pieces.offsets.reset(new uint32_t[MaxChunkPieces]);
    pieces.ops.reset(new uint8_t[MaxChunkPieces]);
    pieces.pens.reset(new double[2 * MaxChunkPieces + 2]);
    pieces.arcStarts.reset(new ArcStart[MaxChunkPieces]);
    for (auto& shown : pieces.shownIn) shown.reset(new uint8_t[MaxChunkPieces]);
    for (auto& list : pieces.bandPieces) list.reset(new uint32_t[MaxChunkPieces]);
    pieces.arcOf.reset(new uint32_t[MaxChunkPieces]);
  }
}

// What a cell along a row costs the walk of a line nearly along the rows
// (counted eight at a time, painted at once) and what a piece costs, both
// against a cell of a line across them.
constexpr double AlongCellCost = 0.25;
constexpr double PieceCost = 8;

// The edges of the bands: rows that share the work the top view's feed
// moves gave (BandWork) alike, or as many rows each where none is known.
void BandEdges(Culler& c, const BandWork& w) {
  const int bands = c.bandCount;
  const int64_t height = c.grid.height;
  for (int b = 0; b <= bands; ++b) c.bandEdges[b] = height * b / bands;
  if (!w.started || bands < 2) return;
  constexpr int Bins = BandWork::Bins;
  const double perQuantum = Quantum * c.scale, offset = 1 - c.minV * c.scale;
  const double binQuanta = std::ldexp(1.0, w.shift), binRows = binQuanta * perQuantum;
  double work[Bins], total = 0, coverage = 0;
  for (int j = 0; j < Bins; ++j) {
    coverage += w.coverage[j];
    work[j] =
        coverage * binRows + w.along[j] * perQuantum * AlongCellCost + w.pieces[j] * PieceCost;
    if (work[j] < 0) work[j] = 0;
    total += work[j];
  }
  if (!(total > 0)) return;
  int j = 0;
  double below = 0;  // the work of the bins below j
  for (int b = 1; b < bands; ++b) {
    const double share = total * b / bands;
    while (j < Bins - 1 && below + work[j] < share) below += work[j++];
    const double within = work[j] > 0 ? (share - below) / work[j] : 0;
    const double v = static_cast<double>(w.origin) + (j + within) * binQuanta;
    const double row = v * perQuantum + offset;
    const int64_t edge = row < 0                             ? 0
                         : row > static_cast<double>(height) ? height
                                                             : static_cast<int64_t>(row);
    c.bandEdges[b] = std::max(edge, c.bandEdges[b - 1]);
  }
}

// Leaves out what one view hides; counts the pieces left out in culled.
void CullView(Culler& c, SvgPlotState& state, const Layout& layout, int v,
              SvgStreamBytes streamBytes, void* context, int64_t& culled) {
  PlotView view = static_cast<PlotView>(v);
  // A pixel to spare on every side.
  const double cells = view == PlotView::Top ? TopCells : SideCells;
  c.scale = layout.scale * cells;
  RasterCells& grid = c.grid;
  grid.cells = c.cells.get();
  grid.width = static_cast<int64_t>(std::ceil(layout.width[v] * cells)) + 3;
  grid.height = static_cast<int64_t>(std::ceil(layout.height[v] * cells)) + 3;
  grid.transposed = view == PlotView::Side;
  if (grid.width * grid.height > SvgMaxGridCells) return;
  std::memset(grid.cells, 0, static_cast<size_t>(grid.width * grid.height) + 8);
  // The views from the side have their moves at one Z along the rows.
  grid.fullBlocks = nullptr;
  if (view != PlotView::Top) {
    const int64_t rows = grid.transposed ? grid.width : grid.height;
    const int64_t rowCells = grid.transposed ? grid.height : grid.width;
    grid.rowBlocks = (rowCells >> BlockShift) + 1;
    grid.fullBlocks = c.fullBlocks.get();
    std::memset(grid.fullBlocks, 0, static_cast<size_t>(rows * grid.rowBlocks));
  }
  ViewOrigin(layout, view, c.minH, c.minV);
  // The top view's pass is the one the document waits for: its raster is
  // walked in TopBands bands of rows of like work, each on its own (a piece
  // in more than one is left out when it shows too little in each), on one
  // thread or on a thread each.
  c.bandCount = view == PlotView::Top ? TopBands : 1;
  BandEdges(c, state.topWork);
  for (int layer = 1; layer >= 0; --layer) {
    CullStream(c, state.views[2 * v + layer], 2 * v + layer, streamBytes, context, culled);
  }
}

// Writes a view's stream as SVG text in the finished drawing's units (whole
// multiples of the quantum): every coordinate divided by the factor,
// rounded from the absolute positions so that nothing drifts, a line that
// shrinks to nothing left out and lines that go on in one direction joined.
// A hidden piece only moves the pen; a path with nothing drawn is not
// written. The stream arrives in pieces of any size.
struct Rewriter {
  PlotSink out;
  int64_t factor = 1;
  char buffer[1 << 14];
  size_t used = 0;
  // A piece cut by the end of the bytes given so far.
  uint8_t carry[MaxOpBytes];
  size_t carried = 0;
  bool open = false;      // a path element is being written
  bool starting = false;  // one begins at the next piece drawn
  uint8_t style = 0;
  int64_t absH = 0, absV = 0;  // where the pen is, in quanta
  int64_t outH = 0, outV = 0;  // where it is written, in units
  // A line not yet written, which the next may lengthen.
  bool lineHeld = false;
  int64_t heldH = 0, heldV = 0;
  char lastLetter = 0;
  size_t skip = 0;  // bytes still to step over (OpSkip)
};

void RewriterFlush(Rewriter& r) {
  r.out.write(r.out.context, r.buffer, r.used);
  r.used = 0;
}

inline void RewriterPut(Rewriter& r, const char* bytes, size_t count) {
  if (r.used + count > sizeof r.buffer) RewriterFlush(r);
  std::memcpy(r.buffer + r.used, bytes, count);
  r.used += count;
}

inline void RewriterPutChar(Rewriter& r, char c) {
  if (r.used == sizeof r.buffer) RewriterFlush(r);
  r.buffer[r.used++] = c;
}

void RewriterText(Rewriter& r, const char* text) {
  RewriterPut(r, text, std::strlen(text));
}

// "00" to "99".
constexpr auto digitPairs = [] {
  struct Pairs {
    char text[200];
  } pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs.text[2 * i] = static_cast<char>('0' + i / 10);
    pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// A whole number, two digits a step, after a space when separate (a minus
// sign separates too).
void RewriterNumber(Rewriter& r, int64_t value, bool separate) {
  char text[24];
  int at = sizeof text;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  while (magnitude >= 100) {
    at -= 2;
    std::memcpy(text + at, digitPairs.text + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    at -= 2;
    std::memcpy(text + at, digitPairs.text + 2 * magnitude, 2);
  } else {
    text[--at] = static_cast<char>('0' + magnitude);
  }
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

// A path command with its numbers, written short: a repeated command letter
// is left out, and a minus sign separates as a space does.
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

void WriteHeldLine(Rewriter& r) {
  if (!r.lineHeld) return;
  int64_t numbers[2] = {r.heldH, r.heldV};
  RewriterCommand(r, 'l', numbers, 2);
  r.lineHeld = false;
}

void ClosePath(Rewriter& r) {
  WriteHeldLine(r);
  if (r.open) RewriterText(r, "\"/>\n");
  r.open = false;
}

// A line to (h, v) in units: joined to the held one when it goes on in the
// same direction.
void RewriteLine(Rewriter& r, int64_t dh, int64_t dv) {
  if (r.lineHeld && dh * r.heldV == dv * r.heldH && dh * r.heldH + dv * r.heldV > 0) {
    r.heldH += dh, r.heldV += dv;
    return;
  }
  WriteHeldLine(r);
  r.lineHeld = true;
  r.heldH = dh, r.heldV = dv;
}

// Before a piece is drawn from (h, v) in units: the path element begun
// there, or the pen moved there.
void PenTo(Rewriter& r, int64_t h, int64_t v) {
  if (r.starting) {
    RewriterText(r, "<path class=\"");
    if (r.style == RapidStyle) {
      RewriterText(r, "r");
    } else {
      RewriterPutChar(r, 't');
      RewriterNumber(r, r.style - FirstToolStyle, false);
    }
    RewriterText(r, "\" d=\"");
    r.open = true;
    r.starting = false;
    r.outH = h, r.outV = v;
    int64_t start[2] = {h, v};
    r.lastLetter = 0;
    RewriterCommand(r, 'M', start, 2);
    r.lastLetter = 'L';
    return;
  }
  if (h == r.outH && v == r.outV) return;
  WriteHeldLine(r);
  int64_t to[2] = {h - r.outH, v - r.outV};
  RewriterCommand(r, 'm', to, 2);
  r.lastLetter = 'l';  // numbers after m are lines
  r.outH = h, r.outV = v;
}

// Writes the piece at the start of the bytes; returns how many bytes it
// took, or 0 when they end before it does (nothing is written then).
size_t RewritePiece(Rewriter& r, const uint8_t* bytes, size_t count) {
  const uint8_t op = bytes[0];
  if (op == OpSkip) {
    if (count < 3) return 0;
    uint16_t skipped;
    std::memcpy(&skipped, bytes + 1, sizeof skipped);
    r.skip = skipped;
    return 3;
  }
  if ((op & ShortOp) != 0 && count >= 5) {
    const uint8_t kind = op & ~(ShortOp | HiddenOp);
    if (kind == OpMove || (kind == OpLine && (op & HiddenOp) != 0)) {
      // The pen moves without drawing (most pieces of a long program).
      int16_t pair[2];
      std::memcpy(pair, bytes + 1, sizeof pair);
      r.absH += pair[0], r.absV += pair[1];
      return 5;
    }
  }
  Piece piece;
  size_t used = ReadPiece(bytes, bytes + count, piece);
  if (used == 0) return 0;
  switch (piece.op) {
    case OpPath:
      ClosePath(r);
      r.starting = true;
      r.style = piece.extra;
      r.absH = piece.h, r.absV = piece.v;
      break;
    case OpHole:
      ClosePath(r);
      r.starting = true;
      if (piece.hidden) break;
      RewriterText(r, "<use href=\"#hole\" x=\"");
      RewriterNumber(r, Units(r, piece.h), false);
      RewriterText(r, "\" y=\"");
      RewriterNumber(r, Units(r, piece.v), false);
      RewriterText(r, "\"/>\n");
      break;
    default: {
      int64_t fromH = Units(r, r.absH), fromV = Units(r, r.absV);
      r.absH += piece.h, r.absV += piece.v;
      if (piece.op == OpMove || piece.hidden) break;
      int64_t h = Units(r, r.absH), v = Units(r, r.absV);
      if (piece.op == OpLine) {
        if (h == fromH && v == fromV) break;  // nothing left at this size
        PenTo(r, fromH, fromV);
        RewriteLine(r, h - r.outH, v - r.outV);
        r.outH = h, r.outV = v;
        break;
      }
      PenTo(r, fromH, fromV);
      WriteHeldLine(r);
      int64_t radius = Units(r, piece.radius);
      if (radius < 1) radius = 1;
      int64_t arc[7] = {radius,
                        radius,
                        0,
                        (piece.extra & ArcLarge) != 0 ? 1 : 0,
                        (piece.extra & ArcPositive) != 0 ? 1 : 0,
                        h - r.outH,
                        v - r.outV};
      RewriterCommand(r, 'a', arc, 7);
      r.outH = h, r.outV = v;
      break;
    }
  }
  return used;
}

void Rewrite(void* context, const char* text, size_t count) {
  Rewriter& r = *static_cast<Rewriter*>(context);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  size_t at = 0;
  // A piece the last bytes cut: completed a byte at a time.
  while (r.carried > 0 && at < count) {
    r.carry[r.carried++] = bytes[at++];
    if (RewritePiece(r, r.carry, r.carried) != 0 || r.carried == MaxOpBytes) r.carried = 0;
  }
  while (at < count) {
    if (r.skip > 0) {
      const size_t skipped = r.skip < count - at ? r.skip : count - at;
      at += skipped, r.skip -= skipped;
      continue;
    }
    size_t used = RewritePiece(r, bytes + at, count - at);
    if (used == 0) {
      r.carried = count - at < MaxOpBytes ? count - at : MaxOpBytes;
      std::memcpy(r.carry, bytes + at, r.carried);
      return;
    }
    at += used;
  }
}

// The end of a stream: the last path closed, everything written.
void EndRewrite(Rewriter& r) {
  ClosePath(r);
  if (r.used > 0) RewriterFlush(r);
}

// A view's SVG text, written on a thread of its own while the document is
// still at an earlier view: held here (at most SvgViewTextMemory bytes, the
// thread waits while it is full) until the document reaches the view.
struct ViewText {
  std::mutex lock;
  std::condition_variable changed;
  std::unique_ptr<char[]> bytes;
  size_t used = 0;
  bool done = false;
};

void HoldViewText(void* context, const char* bytes, size_t count) {
  ViewText& text = *static_cast<ViewText*>(context);
  std::unique_lock<std::mutex> hold(text.lock);
  while (count > 0) {
    text.changed.wait(hold, [&] { return text.used < SvgViewTextMemory; });
    size_t here = std::min(count, SvgViewTextMemory - text.used);
    std::memcpy(text.bytes.get() + text.used, bytes, here);
    text.used += here, bytes += here, count -= here;
    text.changed.notify_all();
  }
}

void EndViewText(ViewText& text) {
  std::lock_guard<std::mutex> hold(text.lock);
  text.done = true;
  text.changed.notify_all();
}

// Passes a view's text on to out as it comes, until its thread is done.
void PassViewText(ViewText& text, const PlotSink& out) {
  std::unique_lock<std::mutex> hold(text.lock);
  for (;;) {
    text.changed.wait(hold, [&] { return text.used > 0 || text.done; });
    if (text.used == 0) return;
    out.write(out.context, text.bytes.get(), text.used);
    text.used = 0;
    text.changed.notify_all();
  }
}

void CullOneView(SvgPlotState& state, const Layout& layout, const SvgStreamAccess& streams, int v,
                 int64_t& culled) {
  Culler culler;
  // The top view's pass is the longest, the one the document waits for:
  // its chunks are read and written back beside it.
  StartCuller(culler, v == static_cast<int>(PlotView::Top) && !streams.oneThread);
  // Counted here, on this thread's stack: the views' counts lie side by side.
  int64_t count = 0;
  CullView(culler, state, layout, v, streams.bytes, streams.context, count);
  culled += count;
}

// One view finished: what it hides left out (with bytes), then its streams
// written as SVG path text to out, the rapid moves first, the feed moves
// over them.
void FinishView(SvgPlotState& state, const Layout& layout, const SvgStreamAccess& streams, int v,
                const PlotSink& out, int64_t& culled) {
  if (streams.bytes != nullptr && !state.viewsCulled) {
    CullOneView(state, layout, streams, v, culled);
  }
  for (int layer = 0; layer < 2; ++layer) {
    Rewriter rewriter;
    rewriter.out = out;
    rewriter.factor = layout.unitQuanta;
    streams.copy(streams.context, 2 * v + layer, {&rewriter, Rewrite});
    EndRewrite(rewriter);
  }
}

}  // namespace

void SvgCullViews(SvgPlot& plot, const SvgStreamAccess& streams) {
  if (!plot.state || plot.state->viewsCulled || streams.bytes == nullptr) return;
  SvgFlushViews(plot);
  SvgPlotState& state = *plot.state;
  const Layout layout = MakeLayout(state.box);
  int64_t culled[PlotViewCount] = {};
  std::thread threads[PlotViewCount];
  // Each view on a thread of its own, the top view on this one.
  for (int v = 0; v < PlotViewCount; ++v) {
    if (v == 0 || streams.oneThread) continue;
    threads[v] = std::thread([&state, &layout, &streams, &culled, v] {
      CullOneView(state, layout, streams, v, culled[v]);
    });
  }
  for (int v = 0; v < PlotViewCount; ++v) {
    if (threads[v].joinable()) {
      threads[v].join();
    } else {
      CullOneView(state, layout, streams, v, culled[v]);
    }
  }
  for (int64_t count : culled) state.counts.hiddenMoves += count;
  state.viewsCulled = true;
}

void SvgFinish(SvgPlot& plot, const PlotSink& out, const SvgStreamAccess& streams,
               const char* title) {
  if (!plot.state) return;
  SvgFlushViews(plot);
  SvgPlotState& state = *plot.state;
  const Layout layout = MakeLayout(state.box);
  // The views are independent: each but the first is finished on a thread
  // of its own, its text held until the document reaches it; the first is
  // finished on this one, straight into the document.
  struct ViewJob {
    int64_t culled = 0;
    ViewText text;
    std::thread thread;
  };
  ViewJob jobs[PlotViewCount];
  const bool threaded = !streams.oneThread;
  if (threaded) {
    for (int v = 1; v < PlotViewCount; ++v) {
      ViewJob& job = jobs[v];
      job.text.bytes.reset(new char[SvgViewTextMemory]);
      job.thread = std::thread([&state, &layout, &streams, &job, v] {
        FinishView(state, layout, streams, v, {&job.text, HoldViewText}, job.culled);
        EndViewText(job.text);
      });
    }
  }
  Document doc;
  doc.out = out;
  WriteHeader(doc, state, layout, title);
  for (int v = 0; v < PlotViewCount; ++v) {
    OpenView(doc, layout, static_cast<PlotView>(v));
    DocFlush(doc);
    if (threaded && v > 0) {
      PassViewText(jobs[v].text, out);
      jobs[v].thread.join();
    } else {
      FinishView(state, layout, streams, v, out, jobs[v].culled);
    }
    DocPrint(doc, "</g>\n");
  }
  for (const ViewJob& job : jobs) state.counts.hiddenMoves += job.culled;
  WriteMarks(doc, state, layout);
  WriteLegend(doc, state, layout);
  WriteFooter(doc, state, layout);
  DocPrint(doc, "</svg>\n");
  DocFlush(doc);
}

SvgPlotCounts SvgCounts(const SvgPlot& plot) {
  return plot.state ? plot.state->counts : SvgPlotCounts{};
}
