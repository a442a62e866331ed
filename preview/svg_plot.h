// The SVG preview of a conversion, drawn from the records it writes: the
// top view (XY) large, the side view (ZY) beside it and the front view (XZ)
// below it, all to one scale, with a scale bar, the extents, a legend of the
// tools and markers for tool changes and diagnostics.
//
// The drawing is streamed: each view's pieces go to a sink of their own (the
// caller's memory, then temporary files) while the conversion runs, in a
// compact form of their own (a byte for each piece, its numbers as
// variable-length integers in model quanta). SvgFinish then leaves out
// what the finished drawing would hide: it reads each view's streams back
// from their end, the last piece first, on a raster of the finished view
// (at most SvgMaxGridCells cells, half a pixel each), and marks in place a
// line or arc that shows no more than about a pixel's length that nothing
// drawn after it covers. Then it writes the header, each view's streams
// (copied back by the caller) turned into SVG path text in the finished
// drawing's units under a transform, and the markers and legend. Memory
// stays bounded whatever the size of the program:
// - moves that end within a quarter pixel of the last drawn point are merged
//   into it, and lines that go on in one direction are written as one;
// - tool-change markers are kept up to SvgMaxToolChangeMarks, diagnostic
//   markers up to SvgMaxDiagnosticMarks (the legend counts the rest), tools
//   in the legend up to SvgMaxToolSlots (later tools share the last slot).
// The views are finished on threads of their own (std::thread; see
// SvgStreamAccess). Nothing else here touches the operating system: the
// caller's sink functions do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/nci_record.h"
#include "preview/plot_geometry.h"

// Where bytes go. The function records its own failure; the plot keeps
// writing and the caller checks at the end.
struct PlotSink {
  void* context = nullptr;
  void (*write)(void* context, const char* bytes, size_t count) = nullptr;
};

// One diagnostic as the preview shows it: where it is in the NC file, its
// short name and sentence, and where the tool was at that line.
struct PlotDiagnostic {
  int32_t line = 0;
  int32_t column = 0;
  const char* name = "";
  const char* sentence = "";
  PlotPoint position;
};

constexpr int SvgMaxToolSlots = 24;
constexpr int SvgMaxToolChangeMarks = 256;
constexpr int SvgMaxDiagnosticMarks = 500;
// Up to this many diagnostics the markers carry their names as text too.
constexpr int SvgNamedDiagnostics = 30;
constexpr int32_t SvgMaxGridCells = 2'600'000;
// The views together fit in this many pixels (without gaps and margins).
constexpr double SvgDrawWidth = 900;
constexpr double SvgDrawHeight = 700;

struct SvgPlotState;  // the streams, rasters and markers (svg_plot.cpp)

struct SvgPlotStateDelete {
  void operator()(SvgPlotState* state) const;
};

struct SvgPlot {
  std::unique_ptr<SvgPlotState, SvgPlotStateDelete> state;
};

// Each view streams into two sinks: its rapid moves (drawn first, under
// the rest) and its feed moves with the holes; stream 2 v and 2 v + 1 for
// the view v (PlotView).
constexpr int SvgStreamCount = 2 * PlotViewCount;

// Starts a drawing whose streams go to the sinks. Allocates the plot's fixed
// memory once.
void SvgBegin(SvgPlot& plot, const PlotSink streamSinks[SvgStreamCount]);
void SvgAddRecord(SvgPlot& plot, const NciRecord& record);
void SvgAddDiagnostic(SvgPlot& plot, const PlotDiagnostic& diagnostic);
// Counts diagnostics that come once SvgMaxDiagnosticMarks are added: they
// have no marker, only their number in the legend (after the last
// SvgAddDiagnostic).
void SvgCountDiagnostics(SvgPlot& plot, int32_t count);

// Copies one stream (everything its sink was given) to out.
using SvgCopyStream = void (*)(void* context, int stream, const PlotSink& out);
enum class StreamAccess : uint8_t { Read, Write };
// Reads count bytes at offset of a stream into bytes, or writes them back
// there; false when it cannot.
using SvgStreamBytes = bool (*)(void* context, int stream, size_t offset, char* bytes, size_t count,
                                StreamAccess access);
// How the finished drawing gets at the streams its sinks were given. With
// bytes, what the finished drawing hides is left out first; without it
// everything the streams hold is written. The views are finished on
// threads of their own: copy and bytes are called at once for streams of
// different views (never for one stream at once). With oneThread all is
// done on the caller's thread (the document is the same).
struct SvgStreamAccess {
  void* context = nullptr;
  SvgCopyStream copy = nullptr;
  SvgStreamBytes bytes = nullptr;
  bool oneThread = false;
};
// A view's text finished on a thread of its own is held in this many bytes
// until the document reaches the view (the thread waits while they are full).
constexpr size_t SvgViewTextMemory = size_t{1} << 18;

// Flushes the streams (call before copying them back), then writes the
// whole document to out, copying each stream with copyStream.
void SvgFlushViews(SvgPlot& plot);
// Leaves out what the finished drawing hides (flushing the streams first),
// as SvgFinish does, once no record is to come: SvgFinish then only writes.
// (Pieces added after it are all drawn.)
void SvgCullViews(SvgPlot& plot, const SvgStreamAccess& streams);
void SvgFinish(SvgPlot& plot, const PlotSink& out, const SvgStreamAccess& streams,
               const char* title);

// What the drawing holds, for the summary and for tests.
struct SvgPlotCounts {
  int64_t moves = 0;         // motion and hole records drawn
  int64_t pathCommands = 0;  // line and arc commands written over all views
  int64_t mergedMoves = 0;   // view moves merged into the last point
  int64_t hiddenMoves = 0;   // view pieces left out at the end, hidden by later ones
  int32_t toolChanges = 0;
  int32_t diagnostics = 0;
};
SvgPlotCounts SvgCounts(const SvgPlot& plot);
