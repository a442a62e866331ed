// The diagnostics of the real executable, headless: the compiler-style lines
// on stderr with their cap, -q, --strict (no NCI file, an existing one kept,
// the program's own exit code) and the --report file read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/exit_codes.h"
#include "tests/json_reader.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::ReadJson;
using testing_support::RunMillnci;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Eight lines with text after ";", a G91 line, and a plain one.
const std::string Program =
    "G21 G90\nG1 X0 Y0 F100\n"
    "G1 X1 ; Y1\nG1 X2 ; Y2\nG1 X3 ; Y3\nG1 X4 ; Y4\nG1 X5 ; Y5\nG1 X6 ; Y6\nG1 X7 ; Y7\n"
    "G1 X8 ; Y8\nG91 X1\nG90 X2\n";

// Counts newline characters, each comparison adding 0 or 1. Text after a last newline would go
// uncounted, so the total equals the printed lines when each one is ended.
int Lines(const std::string& text) {
  int count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

TEST(DiagnosticsRun, CompilerLinesOnStderrAFewOfEachName) {
  TempDir dir;
  WriteFileBytes(dir.File("part.nc"), Program);
  RunResult run = RunMillnci("part.nc part 1", "", dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("part.nc:1:1: note: G21 units are not part of the NCI file"),
            std::string::npos)
      << run.err;
  // Column 7 is the semicolon itself: "G1 X1 " fills columns 1 to 6.
  EXPECT_NE(run.err.find("part.nc:3:7: warning: text after ; is read as words"), std::string::npos)
      << run.err;
  // Matched through the bracketed name and the newline, so nothing may follow the name on that
  // line.
  EXPECT_NE(run.err.find("part.nc:11:1: warning: G91 incremental positions are read as absolute "
                         "(--standard adds them to the current position) [incremental]\n"),
            std::string::npos)
      << run.err;
  // Five of the eight, then one line for the rest.
  EXPECT_NE(run.err.find("part.nc:7:7: warning"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("part.nc:8:7: warning"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("part.nc: note: 3 more semicolon diagnostics not shown"),
            std::string::npos)
      << run.err;
  // units, 5 semicolon, the line of 3 more, incremental twice.
  EXPECT_EQ(Lines(run.err), 9) << run.err;
  // Without --strict the same warnings leave the exit code at 0 and the NCI file is written.
  EXPECT_TRUE(std::filesystem::exists(dir.File("part.NCI")));
}

// The program is the one that gives nine lines without -q, so an empty stderr comes from the
// option and not from a lack of diagnostics.
TEST(DiagnosticsRun, QuietPrintsNone) {
  TempDir dir;
  WriteFileBytes(dir.File("part.nc"), Program);
  RunResult run = RunMillnci("-q part.nc part 1", "", dir.path);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
}

TEST(DiagnosticsRun, StrictFailsOnWarningsAndKeepsAnExistingFile) {
  TempDir dir;
  WriteFileBytes(dir.File("part.nc"), Program);
  // G21 alone gives a note here, which is what the last run needs: diagnostics present, but no
  // warning among them.
  WriteFileBytes(dir.File("clean.nc"), "G21\nG1 X1 Y1 F100\n");
  // Warnings: no NCI file, the program's own code.
  RunResult failed = RunMillnci("--strict part.nc part 1", "", dir.path);
  EXPECT_EQ(failed.exitCode, ExitStrictWarnings) << failed.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("part.NCI")));
  EXPECT_NE(failed.err.find("with --strict"), std::string::npos) << failed.err;
  // Lists the whole directory, so a partly written file under another name is caught too. It has
  // to run before part.NCI is created by hand below.
  std::filesystem::path leftovers = dir.path;
  for (const auto& entry : std::filesystem::directory_iterator(leftovers)) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "part.nc" || name == "clean.nc") << name;
  }
  // An existing file stays as it was.
  WriteFileBytes(dir.File("part.NCI"), "old");
  // Even with -y on the command line the three old bytes must survive.
  RunResult kept = RunMillnci("--strict -y part.nc part 1", "", dir.path);
  EXPECT_EQ(kept.exitCode, ExitStrictWarnings) << kept.err;
  EXPECT_EQ(ReadFileBytes(dir.File("part.NCI")), "old");
  // Notes alone do not fail.
  RunResult clean = RunMillnci("--strict clean.nc clean 1", "", dir.path);
  EXPECT_EQ(clean.exitCode, 0) << clean.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("clean.NCI")));
}

TEST(DiagnosticsRun, ReportHoldsTheSummaryAndEveryDiagnostic) {
  TempDir dir;
  // The two added lines bring the program to 14 and give the report one tool change, one rapid and
  // a positive Z.
  WriteFileBytes(dir.File("part.nc"), Program + "T3 M6\nG0 X0 Y0 Z5\n");
  RunResult run = RunMillnci("-q --report=r.json part.nc part 1", "", dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::optional<testing_support::JsonValue> report = ReadJson(ReadFileBytes(dir.File("r.json")));
  // An assertion rather than an expectation, since the next line dereferences the value.
  ASSERT_TRUE(report.has_value()) << ReadFileBytes(dir.File("r.json"));
  const auto& file = (*report)["files"][0];
  EXPECT_EQ(file["nc"].text, "part.nc");
  EXPECT_TRUE(file["nciWritten"].boolean);
  const auto& summary = file["summary"];
  EXPECT_EQ(summary["lines"].number, 14);
  EXPECT_EQ(summary["records"]["toolChange"].number, 1);
  EXPECT_EQ(summary["records"]["rapid"].number, 1);
  EXPECT_EQ(summary["tools"][0].number, 3);
  EXPECT_EQ(summary["byName"]["semicolon"].number, 8);
  // Eight semicolon lines and the G91; the G21 and the G90 that follows G91 count as notes.
  EXPECT_EQ(summary["warnings"].number, 9);
  EXPECT_GT(summary["feedLength"].number, 0);
  // Index 1 of an axis is its maximum, here the Z5 of the last line.
  EXPECT_EQ(summary["extents"]["z"][1].number, 5);
  // Not capped: all eight semicolon lines.
  EXPECT_EQ(file["diagnostics"].items.size(), 11u);
  EXPECT_EQ(file["diagnostics"][1]["line"].number, 3);
  EXPECT_EQ(file["diagnostics"][1]["column"].number, 7);
  EXPECT_EQ(file["diagnostics"][1]["name"].text, "semicolon");
}

TEST(DiagnosticsRun, AReportThatCannotBeWrittenExitsWithTheErrorNumber) {
  TempDir dir;
  WriteFileBytes(dir.File("part.nc"), "G1 X1 F100\n");
  // On Linux each write to /dev/full fails for lack of space although the device can be opened, so
  // the failure comes while writing.
  RunResult run = RunMillnci("-q --report=/dev/full part.nc part 1", "", dir.path);
  EXPECT_EQ(run.exitCode, 28) << run.err;  // ENOSPC
  // -q silences diagnostics, not errors: the path must still be named.
  EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
}

}  // namespace
