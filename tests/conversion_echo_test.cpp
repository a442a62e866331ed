// The echo of a conversion shows in its window what writing every line of
// the NC file there would show: the lines kept back until the cells are read
// leave the same cells, characters and cursor, whatever the lines' lengths
// (wrapping ones, empty ones) and texts (UTF-8, control bytes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/diagnostic_run.h"
#include "app/program_run.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "tests/test_support.h"

namespace {

using testing_support::TempDir;

// The window the conversion writes into, as the program run sets it.
void EchoWindowAsTheRunSetsIt(Screen& screen) {
  SetOutputWindow(screen, 2, 10, 79, 22);
  ClearOutputWindow(screen);
}

void ExpectSameScreen(const Screen& echoed, const Screen& expected, const std::string& what) {
  EXPECT_EQ(std::memcmp(echoed.cells, expected.cells, sizeof echoed.cells), 0) << what;
  for (int i = 0; i < ScreenCellCount; ++i) {
    const CellText& a = echoed.text[i];
    const CellText& b = expected.text[i];
    ASSERT_EQ(a.kind, b.kind) << what << " cell " << i;
    if (a.kind != CellByte) {
      ASSERT_EQ(std::string(a.bytes, a.length), std::string(b.bytes, b.length)) << what << " " << i;
    }
  }
  EXPECT_EQ(echoed.cursorColumn, expected.cursorColumn) << what;
  EXPECT_EQ(echoed.cursorRow, expected.cursorRow) << what;
}

TEST(ConversionEcho, ShowsWhatWritingEveryLineShows) {
  const std::string longLine = "G1 X1. Y2. (" + std::string(200, 'w') + ")";
  const std::string lines[] = {
      "G0 X0 Y0",
      "",
      longLine,
      "G1 X1.5 (fräsen \xe2\x80\x94 Schlichten)",
      "G1 Y2.5 \x01\x7f",
      std::string(78, 'x'),
      std::string(79, 'y'),
  };
  // Fewer lines than the window's rows, about as many, and many more; lines
  // of one row each, and lines of every kind.
  for (int count : {1, 5, 12, 13, 14, 26, 27, 300, -1, -5, -12, -13, -14, -26, -27, -300}) {
    std::string program;
    for (int i = 0; i < std::abs(count); ++i) {
      program += count < 0 ? "N" + std::to_string(i) + " G1 X" + std::to_string(i) + "\n"
                           : lines[(i * 5 + count) % std::size(lines)] + "\n";
    }
    TempDir dir;
    testing_support::WriteFileBytes(dir.File("in.nc"), program);

    DiagnosticRun diagnostics;
    PrepareDiagnosticRun(diagnostics, {});
    ConversionFiles files;
    TextFile& ncFile = files.nc;
    TextFile& nciFile = files.nci;
    BindFile(ncFile, MakeText(dir.File("in.nc")));
    BindFile(nciFile, MakeText(dir.File("out.NCI")));
    ASSERT_EQ(OpenForReading(ncFile), 0);
    ASSERT_EQ(CreateForWriting(nciFile), 0);
    Conversion conversion;
    Screen echoed;
    echoed.outputAttribute = 0x1e;
    ConvertOpenFiles(echoed, conversion, files, diagnostics);

    // The same lines, as the file gives them, written one by one.
    BindFile(ncFile, MakeText(dir.File("in.nc")));
    ASSERT_EQ(OpenForReading(ncFile), 0);
    Screen expected;
    expected.outputAttribute = 0x1e;
    EchoWindowAsTheRunSetsIt(expected);
    TextString line;
    bool got = true;
    while (ReadNextLine(ncFile, line, got) == 0 && got) WriteConsoleLine(expected, line);
    CloseFile(ncFile);
    ExpectSameScreen(echoed, expected, std::to_string(count) + " lines");
  }
}

}  // namespace
