// The SVG preview written to a file: the three views stream into temporary
// files while the conversion runs, and the finished document (header first)
// is written to the named file at the end.
#pragma once

#include <cstdio>

#include "engine/nci_record.h"
#include "preview/svg_plot.h"

struct SvgPlotFile {
  SvgPlot plot;
  std::FILE* views[PlotViewCount] = {nullptr, nullptr, nullptr};
  int error = 0;  // the first failed read or write (an errno value)
};

// Opens the temporary files; returns 0 or the errno of the failure.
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
