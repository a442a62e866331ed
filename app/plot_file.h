// The SVG preview written to a file: the views' streams are held in memory
// while the conversion runs, up to SvgStreamMemory bytes each, and what goes
// beyond that into a temporary file of their own; the finished document
// (header first) is written to the named file at the end. Also the observer that feeds the
// pictures from a conversion, and where --plot puts each SVG file.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_seams.h"
#include "engine/diagnostics.h"
#include "engine/nci_record.h"
#include "preview/dot_plot.h"
#include "preview/svg_plot.h"

// The bytes a view's stream keeps in memory before it goes on in a file.
constexpr size_t SvgStreamMemory = size_t{1} << 18;

struct SvgPlotFile;
struct SvgFileSink {
  std::FILE* file = nullptr;  // a stream's: opened once its memory is full
  SvgPlotFile* owner = nullptr;
  char* memory = nullptr;  // a stream's first SvgStreamMemory bytes
  size_t held = 0;
};

struct SvgPlotFile {
  SvgPlot plot;
  std::unique_ptr<char[]> memory;  // SvgStreamCount * SvgStreamMemory
  SvgFileSink sinks[SvgStreamCount];
  // The first failed read or write (an errno value): the views are
  // finished on threads of their own.
  std::atomic<int> error{0};
  bool oneThread = false;  // finish the views on the caller's thread
};

// Starts the drawing and its streams' memory; returns 0 (a temporary file
// that cannot be opened later is reported by FinishSvgPlotFile).
int BeginSvgPlotFile(SvgPlotFile& file);
inline void AddSvgPlotRecord(SvgPlotFile& file, const NciRecord& record) {
  SvgAddRecord(file.plot, record);
}
inline void AddSvgPlotDiagnostic(SvgPlotFile& file, const PlotDiagnostic& diagnostic) {
  SvgAddDiagnostic(file.plot, diagnostic);
}
// Writes the document to path and closes everything; returns 0 or the
// errno of the first failure (the file is then incomplete).
int FinishSvgPlotFile(SvgPlotFile& file, const char* path, const char* title);
// Closes the temporary files without writing a document.
void AbandonSvgPlotFile(SvgPlotFile& file);

// Feeds the pictures a conversion is drawn into (either may be null): each
// record, and each diagnostic at the point the tool had reached.
struct PlotWatcher {
  SvgPlotFile* svg = nullptr;
  DotPlot* dots = nullptr;
  PlotPoint position;
  ConversionObserver observer;
  // Diagnostics found beside the conversion (a line's come when the next
  // line arrives): each new one is marked where the tool was at the end of
  // its line, taken before the next record is drawn.
  const std::vector<Diagnostic>* diagnostics = nullptr;
  size_t diagnosticsMarked = 0;
};
void WatchForPlots(PlotWatcher& watcher, SvgPlotFile* svg, DotPlot* dots);
// Marks the diagnostics not yet marked (after the conversion, for the last line's).
void MarkPlotDiagnostics(PlotWatcher& watcher);

// Where --plot puts the SVG file of an NCI file: beside it when target is
// empty, into target when it names a folder (ends in "/" or is one), else
// target itself. The name is the NCI file's with ".svg" for ".NCI".
std::string PlotPathFor(std::string_view nciPath, const std::string& target);
// True when target names a folder (see above).
bool PlotTargetIsFolder(const std::string& target);
