// Writes the pocket fixture's SVG preview through the real file writer, for
// the end-to-end checks that render it (xmllint, rsvg-convert, Chromium).
//
//   millnci_plot_fixture OUT.svg
#include <cstdio>
#include <cstring>

#include "app/plot_file.h"
#include "tests/plot_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.svg\n", argv[0]);
    return 2;
  }
  SvgPlotFile file;
  if (int error = BeginSvgPlotFile(file); error != 0) {
    std::fprintf(stderr, "%s\n", std::strerror(error));
    return 1;
  }
  for (const NciRecord& record : testing_support::PocketFixtureRecords()) {
    AddSvgPlotRecord(file, record);
  }
  PlotDiagnostic diagnostic{5,
                            1,
                            "comment-word",
                            "A word inside a comment <Y5> is not a move & was left alone.",
                            {5, 4, -0.25}};
  AddSvgPlotDiagnostic(file, diagnostic);
  if (int error = FinishSvgPlotFile(file, argv[1], "POCKET fixture"); error != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(error));
    return 1;
  }
  return 0;
}
