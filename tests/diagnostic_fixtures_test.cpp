// A small NC text for every diagnostic name, run through the real
// conversion with the diagnostics watching, and the names, lines and
// columns it must raise (every one, so a check that fires where it should
// not fails too). The NCI file is the same byte for byte with the
// diagnostics watching and without.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/diagnostic_output.h"
#include "app/diagnostic_run.h"
#include "engine/conversion.h"
#include "platform/text_file.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct Diagnosed {
  std::string nci;
  std::vector<Diagnostic> diagnostics;
  ConversionSummary summary;
};

void CountRecord(void* context, const NciRecord&) {
  ++*static_cast<uint64_t*>(context);
}

// How the records come to the diagnostics: the writer's counts, alone or
// with an observer beside them that takes every record in numbers (as the
// preview does), or every record in numbers.
enum class RecordsSeen : uint8_t { Counted, CountedBeside, InNumbers };

Diagnosed ConvertFileWatched(const std::string& path, bool watched,
                             double arcTolerance = DefaultArcTolerance, bool viaSource = true,
                             bool standard = false, RecordsSeen seen = RecordsSeen::Counted,
                             uint64_t* recordsBeside = nullptr) {
  TempDir dir;
  ConversionFiles files;
  TextFile& ncFile = files.nc;
  TextFile& nciFile = files.nci;
  BindFile(ncFile, MakeText(path));
  BindFile(nciFile, MakeText(dir.File("out.nci")));
  EXPECT_EQ(OpenForReading(ncFile), 0);
  EXPECT_EQ(CreateForWriting(nciFile), 0);
  Conversion conversion;
  conversion.options.standard = standard;
  DiagnosedConversion run;
  DiagnosticSettings settings;
  settings.arcTolerance = arcTolerance;
  settings.recordsInNumbers = seen == RecordsSeen::InNumbers;
  uint64_t besideCount = 0;
  ConversionObserver beside;
  if (seen != RecordsSeen::Counted) {
    beside.onRecord = CountRecord;
    beside.context = recordsBeside != nullptr ? recordsBeside : &besideCount;
  }
  ConversionObserver observer =
      StartDiagnosedConversion(run, conversion, beside, &ncFile, settings);
  ConversionOutcome outcome;
  if (watched && viaSource) {
    // As the program run does: the source closes each line before the next
    // read, the quick closes included.
    struct FileLines {
      TextFile& file;
      int Read(TextString& line, bool& got) { return ReadNextLine(file, line, got); }
    } lines{ncFile};
    struct Records {
      const ConversionObserver* observer;
      void OnLine(const TextString&, uint32_t) {}
    } records{&observer};
    DiagnosingSource<FileLines> source{lines, run};
    outcome = ConvertLinesWith(conversion, source, FileSink(nciFile), records);
  } else {
    outcome = ConvertLines(conversion, FileLineSource(ncFile), FileSink(nciFile),
                           watched ? &observer : nullptr);
  }
  EXPECT_EQ(outcome.stop, ConversionStop::Finished);
  EndDiagnosedConversion(run, InputEnd{static_cast<uint64_t>(BytesAfterEndMark(ncFile))});
  CloseFile(ncFile);
  EXPECT_EQ(CloseFile(nciFile), 0);
  return {ReadFileBytes(dir.File("out.nci")), run.kept, run.collector.summary};
}

Diagnosed DiagnoseText(const std::string& nc, double arcTolerance = DefaultArcTolerance,
                       bool standard = false) {
  TempDir dir;
  WriteFileBytes(dir.File("in.nc"), nc);
  return ConvertFileWatched(dir.File("in.nc"), true, arcTolerance, true, standard);
}

// "name:line:column" for each diagnostic, in the order raised.
std::string Found(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& d : diagnostics) {
    if (!text.empty()) text += ' ';
    text += std::string(DiagnosticNameText(NameOf(d))) + ":" + std::to_string(d.line) + ":" +
            std::to_string(d.column);
  }
  return text;
}

// What each reading raises: found in the default reading, standardFound
// under --standard (no --home).
struct Fixture {
  const char* what;
  std::string nc;
  const char* found;
  const char* standardFound;
};

const Fixture fixtures[] = {
    {"G91 is read as absolute; G90 after it is a note", "G1 X1 F100\nG91 X1\nG90 X2\n",
     "incremental:2:1 incremental:3:1", ""},
    {"units: the first code once, a switch warns", "G21\nG1 X1 F100\nG21\nG20 X2\n",
     "units:1:1 units:4:1", "units:1:1 units:4:1"},
    {"units switched and back", "G20\nG1 X1 F10\nG21 X2\nG20 X1\n", "units:1:1 units:3:1 units:4:1",
     "units:1:1 units:3:1 units:4:1"},
    {"work offset once per code", "G0 G54 X1\nG54 X2\nG55 X3\n", "work-offset:1:4 work-offset:3:1",
     "work-offset:1:4 work-offset:3:1"},
    {"tool length", "G1 X1 F100\nG43 Z5 H1\n", "tool-length:2:1", "tool-length:2:1"},
    {"rotation and scaling", "G68 X0 Y0 R45\nG51 P2\nG1 X1 F100\n", "rotation:1:1 rotation:2:1",
     "rotation:1:1 rotation:2:1"},
    {"polar code and polar word", "G16\nG1 X10 @45 F100\n", "polar:1:1 polar:2:8",
     "polar:1:1 polar:2:8"},
    {"subprogram call, return, macro call, O-word", "M98 P100\nG65 P9000\no100 call\nM99\n",
     "subprogram:1:1 subprogram:2:1 subprogram:3:1 subprogram:4:1 empty:0:0",
     "subprogram:1:1 subprogram:2:1 subprogram:3:1 subprogram:4:1 empty:0:0"},
    {"parameters and expressions", "G1 X#1 F100\nG1 X[1+2]\n", "macro:1:5 macro:2:5",
     "macro:1:5 macro:2:5"},
    {"text after a semicolon", "G1 X1 F100 ; Y5\n", "semicolon:1:12", ""},
    {"unknown code once per code", "G64\nG1 X1 F100\nG64\nG61\n",
     "unknown-code:1:1 unknown-code:4:1", "unknown-code:1:1 unknown-code:4:1"},
    {"arc centre rebuilt on the other side of the chord", "G1 X0 Y0 F100\nG2 X10 Y0 I5 J5\n",
     "arc-centre:2:0", ""},
    {"arc written the other way round", "G1 X0 Y0 F100\nG2 X10 Y0 R-5\n", "arc-centre:2:0", ""},
    // The XZ plane's exchange of the code is the NCI file's convention.
    {"XZ arc exchanged as always", "G18\nG1 X0 Z0 F100\nG2 X10 Z0 I5 K0\n", "", ""},
    {"arc with radii that differ", "G1 X0 Y0 F100\nG2 X10 Y0 I3 J0\n",
     "arc-radius:2:0 arc-centre:2:0", "arc-radius:2:0"},
    {"R shorter than half the chord", "G1 X0 Y0 F100\nG2 X10 Y0 R3\n", "arc-radius:2:11",
     "arc-radius:2:11"},
    // Offsets of zero of either sign are no centre: the radius decides.
    {"R arcs with zero offsets", "G1 X0 Y0 F100\nG2 X10 Y0 I-0 J-0. R3\nG2 X20 Y0 I0 J-0.0 R-5\n",
     "arc-radius:2:20 arc-centre:3:0", "arc-radius:2:20"},
    {"arc without radius data", "G1 X0 Y0 F100\nG2 X10 Y0\n", "arc-linear:2:1", "arc-linear:2:1"},
    {"G0 after a cycle", "G81 X1 Y1 Z-1 R1 F10\nG0 X5 Y5\n", "cycle-rapid:2:1", ""},
    {"G0 and G80 in one block", "G81 X1 Y1 Z-1 R1 F10\nG0 G80 X5\n", "cycle-rapid:2:1", ""},
    {"reference return", "G1 X1 F100\nG91 G28 Z0.\n", "incremental:2:1 reference-return:2:5",
     "reference-return:2:5"},
    {"offset setting with axis words", "G10 L2 P1 X-269.39 Y-254.65 Z-689.\nG92 X0 Y0\nG92.1\n",
     "offset-setting:1:1 offset-setting:2:1", "empty:0:0"},
    {"lines after the end", "G1 X1 F100\nM30\nG1 X2\n\nG1 X3\n", "after-end:3:0", "after-end:3:0"},
    {"words after a comment", "G1 X1 (a) Y5 F100\n", "comment-words:1:11", ""},
    {"a move on a tool-change line", "G1 X1 F100\nT2 M6 X5\n", "tool-change-move:2:7",
     "tool-change-move:2:7"},
    {"S beyond 16 bits", "S70000 M3\nG1 X1 F100\n", "wrapped:1:1", "wrapped:1:1"},
    {"dwell beyond the record's range", "G82 X1 Y1 Z-1 R1 P40000000 F10\n", "saturated:1:18",
     "saturated:1:18"},
    {"a number that cannot be read", "G1 X1.2.3 Y1 F100\n", "unreadable-number:1:4",
     "unreadable-number:1:4"},
    {"a line longer than 255 characters", "G1 X1 F100 (" + std::string(300, 'c') + ")\n",
     "line-cut:1:256", "line-cut:1:256"},
    {"text after code 26", "G1 X1 F100\n\x1aG1 X2\n", "end-mark:1:0", "end-mark:1:0"},
    {"a byte that is not text", "G1 X1\x01 F100\n", "not-text:1:6", "not-text:1:6"},
    {"no motion at all", "(only a comment)\n", "empty:0:0", "empty:0:0"},
    // What the two readings read differently: a code in a ";" comment or
    // after a closed "( )" one, the lines after the end, absolute centres,
    // a stored reference position.
    {"a code after a semicolon", "G21\nG1 X1 F100 ; G20\n", "units:1:1 semicolon:2:12 units:2:14",
     "units:1:1"},
    {"a code after a comment", "G21\nG1 X1 (a) G20 F100\n", "units:1:1 comment-words:2:11",
     "units:1:1 units:2:11"},
    {"more to report after the end", "G1 X1 F100\nM30\nG1 X#1 ; Y2\nG64\n",
     "semicolon:3:8 macro:3:5 unknown-code:4:1 after-end:3:0", "after-end:3:0"},
    {"absolute arc centres", "G90.1\nG0 X10 Y5\nG2 X5 Y10 I5 J5 F100\n",
     "unknown-code:1:1 arc-radius:3:0 arc-centre:3:0", ""},
    {"a stored reference position", "G1 X1 F100\nG28.1 X5\nG30.1\n", "reference-return:2:1", ""},
    // Lines that are comments from their first byte, and cycle cancels on
    // lines that are not marked, closed without being read again.
    {"comment lines",
     "(a\x01"
     "b) Y5\n(a)(b) X2\n(c) ; Y5\n(d\n(\x7F) Z1\nG1 X1 F100\n",
     "not-text:1:3 comment-words:1:7 comment-words:2:8 not-text:5:2 comment-words:5:5",
     "not-text:1:3 not-text:5:2"},
    {"a comment line cut, and one just short of it",
     "(" + std::string(300, 'c') + ") X1\n(" + std::string(240, 'd') + ") Y5\nG1 X1 F100\n",
     "line-cut:1:256 comment-words:2:244", "line-cut:1:256"},
    {"cancels on lines that are not marked",
     "G81 X1 Y1 Z-1 R1 F10\nG80\nX5\nG0 X6\nG81 X1 Y1 Z-1 R1 F10\nX7\nG0 X8\n"
     "G81 X1 Y1 Z-1 R1 F10\nG+80\nG0 X9\n",
     "cycle-rapid:7:1", ""},
    // Nothing to say about a plain program.
    {"a plain program",
     "G17 G40 G80 G90 G94\nT1 M6\nG0 X0 Y0 S1000 M3\nG1 Z-1 F100\n"
     "G2 X10 Y0 I5 J0\nG3 X0 Y0 R5\nG81 X1 Y1 Z-1 R1 F10\nX2\nG80\nM30\n",
     "", ""},
};

TEST(DiagnosticFixtures, EveryNameAtItsLineAndColumn) {
  bool covered[DiagnosticNameCount] = {};
  for (const Fixture& fixture : fixtures) {
    Diagnosed result = DiagnoseText(fixture.nc);
    EXPECT_EQ(Found(result.diagnostics), fixture.found) << fixture.what;
    for (const Diagnostic& d : result.diagnostics) covered[static_cast<int>(NameOf(d))] = true;
    Diagnosed standard = DiagnoseText(fixture.nc, DefaultArcTolerance, true);
    EXPECT_EQ(Found(standard.diagnostics), fixture.standardFound)
        << fixture.what << " (--standard)";
  }
  for (int n = 0; n < DiagnosticNameCount; ++n) {
    EXPECT_TRUE(covered[n]) << "no fixture raises " << DiagnosticNameText(DiagnosticName(n));
  }
}

// The observer of ConvertLines (a copy of each line, every line closed in
// full) finds the same as the program's source (the quick closes), in both
// readings.
TEST(DiagnosticFixtures, ObserverAndSourceFindTheSame) {
  for (const Fixture& fixture : fixtures) {
    TempDir dir;
    WriteFileBytes(dir.File("in.nc"), fixture.nc);
    Diagnosed observed = ConvertFileWatched(dir.File("in.nc"), true, DefaultArcTolerance, false);
    EXPECT_EQ(Found(observed.diagnostics), fixture.found) << fixture.what;
    Diagnosed standard =
        ConvertFileWatched(dir.File("in.nc"), true, DefaultArcTolerance, false, true);
    EXPECT_EQ(Found(standard.diagnostics), fixture.standardFound) << fixture.what;
  }
}

// Under --standard the lines it reads as meant raise nothing; what it does
// not read still does.
TEST(DiagnosticsRunStandard, TheStandardReadingRaisesOnlyWhatItDoesNotMend) {
  TempDir dir;
  WriteFileBytes(dir.File("part.nc"),
                 "G21\nG1 X0 Y0 F100\nG1 X1 ; Y5\nG91 X1\nG90\nG1 X#1\nG28 Z0\nM30\nG1 X9\n");
  testing_support::RunResult run =
      testing_support::RunMillnci("--standard part.nc part 1", "", dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("[semicolon]"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("[incremental]"), std::string::npos) << run.err;
  EXPECT_NE(
      run.err.find("part.nc:9: note: 1 line after M30 is skipped, as controls do [after-end]"),
      std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("part.nc:6:5: warning: # parameter"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("part.nc:6:5: warning: # parameter is not evaluated; the words around it "
                         "are read as they stand [macro]"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("part.nc:7:1: warning: G28 reference return writes no move without "
                         "--home: the machine went elsewhere"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("[units]"), std::string::npos) << run.err;
}

// A units switch in mid-program warns in the default reading, which writes
// the values unconverted; --standard converts them, and a note says so.
TEST(DiagnosticFixtures, SeverityAndSentenceOfTheOccurrence) {
  struct Case {
    const char* nc;
    bool standard;
    std::vector<DiagnosticForm> forms;
    unsigned warnings, notes;
  };
  using enum DiagnosticForm;
  const Case cases[] = {
      {"G21\nG1 X1 F100\nG20 X2\n", false, {UnitsProgrammed, UnitsSwitched}, 1, 1},
      {"G21\nG1 X1 F100\nG20 X2\n", true, {UnitsProgrammed, UnitsConverted}, 0, 2},
      {"G20\nG1 X1 F10\nG21 X2\nG20 X1\n",
       true,
       {UnitsProgrammed, UnitsConverted, UnitsStartingAgain},
       0,
       3},
      {"G91 X1 F100\nG90 X2\n", false, {IncrementalPositions, AbsoluteAgain}, 1, 1},
  };
  for (const Case& c : cases) {
    Diagnosed result = DiagnoseText(c.nc, DefaultArcTolerance, c.standard);
    std::vector<DiagnosticForm> forms;
    for (const Diagnostic& d : result.diagnostics) forms.push_back(d.form);
    EXPECT_EQ(forms, c.forms) << c.nc;
    EXPECT_EQ(result.summary.warnings, c.warnings) << c.nc;
    EXPECT_EQ(result.summary.notes, c.notes) << c.nc;
  }
}

// The arc tolerance is relative to the radius: the same program in inch
// and in mm (25.4 times larger) raises the same, and a wider tolerance lets
// a centre given with too few decimals pass.
TEST(DiagnosticFixtures, ArcToleranceIsRelativeToTheRadius) {
  const std::string inch = "G1 X0 Y0 F10\nG2 X1 Y0 I.5 J.002\n";
  const std::string mm = "G1 X0 Y0 F10\nG2 X25.4 Y0 I12.7 J.0508\n";
  auto names = [](const Diagnosed& result) {
    std::string text;
    for (const Diagnostic& d : result.diagnostics)
      text += std::string(DiagnosticNameText(NameOf(d))) + " ";
    return text;
  };
  EXPECT_EQ(names(DiagnoseText(inch)), names(DiagnoseText(mm)));
  EXPECT_NE(Found(DiagnoseText(inch).diagnostics), "");
  EXPECT_EQ(Found(DiagnoseText(inch, 0.05).diagnostics), "");
}

TEST(DiagnosticFixtures, ColumnsCountCharactersOfTheLine) {
  // "é" is two bytes and one character: Y is the sixth byte, the fifth
  // character.
  Diagnosed result = DiagnoseText("G1 X1 F100\n(\xC3\xA9) Y5\n");
  EXPECT_EQ(Found(result.diagnostics), "comment-words:2:5");
}

// The diagnostics and the summary as the report writes them (the time
// left out).
std::string ReportOf(const Diagnosed& result) {
  FileReport file;
  file.ncName = "in.nc";
  file.nciName = "out.nci";
  file.summary = result.summary;
  file.summary.conversionSeconds = 0;
  file.diagnostics = result.diagnostics;
  return ReportJson(std::span<const FileReport>(&file, 1));
}

// The diagnostics take no record in numbers: the writer's counts tell what
// each line wrote, and the conversion the rest; an observer beside them
// still gets every record. They find what every record in numbers finds
// (the same diagnostics and summary: records by kind, tools), through the
// program's source and through ConvertLines, on every fixture and every
// real program.
TEST(DiagnosticFixtures, CountedRecordsFindWhatRecordsInNumbersFind) {
  std::vector<std::string> paths;
  TempDir dir;
  for (size_t n = 0; n < std::size(fixtures); ++n) {
    paths.push_back(dir.File("fixture" + std::to_string(n) + ".nc"));
    WriteFileBytes(paths.back(), fixtures[n].nc);
  }
  std::string root = testing_support::CorpusRoot();
  if (std::filesystem::exists(root)) {
    for (const std::string& path : testing_support::CorpusPrograms(root)) paths.push_back(path);
  }
  for (const std::string& path : paths) {
    for (bool viaSource : {true, false}) {
      Diagnosed counted = ConvertFileWatched(path, true, DefaultArcTolerance, viaSource);
      uint64_t passed = 0;
      Diagnosed beside = ConvertFileWatched(path, true, DefaultArcTolerance, viaSource, false,
                                            RecordsSeen::CountedBeside, &passed);
      Diagnosed numbers = ConvertFileWatched(path, true, DefaultArcTolerance, viaSource, false,
                                             RecordsSeen::InNumbers);
      const std::string where = path + (viaSource ? "" : " (observer)");
      EXPECT_EQ(ReportOf(counted), ReportOf(numbers)) << where;
      EXPECT_EQ(ReportOf(beside), ReportOf(numbers)) << where;
      EXPECT_EQ(passed, RecordCount(numbers.summary)) << where;
      EXPECT_EQ(counted.nci, numbers.nci) << path;
    }
  }
}

TEST(DiagnosticFixtures, NciFileIsTheSameWatchedOrNot) {
  std::vector<std::string> inputs;
  for (const Fixture& fixture : fixtures) {
    TempDir dir;
    WriteFileBytes(dir.File("in.nc"), fixture.nc);
    std::string watched = ConvertFileWatched(dir.File("in.nc"), true).nci;
    std::string plain = ConvertFileWatched(dir.File("in.nc"), false).nci;
    EXPECT_EQ(watched, plain) << fixture.what;
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(MILLNCI_SOURCE_DIR) + "/tests/golden")) {
    std::string input = entry.path().string() + "/input.nc";
    EXPECT_EQ(ConvertFileWatched(input, true).nci,
              ReadFileBytes(entry.path().string() + "/expected.nci"))
        << input;
  }
}

}  // namespace

namespace {

// Every real program: the diagnostics change nothing in its NCI file, and
// every one they raise names a line of the file.
TEST(DiagnosticFixtures, CorpusProgramsConvertTheSameWatched) {
  std::string root = testing_support::CorpusRoot();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  std::vector<std::string> files = testing_support::CorpusPrograms(root);
  for (const std::string& path : files) {
    Diagnosed watched = ConvertFileWatched(path, true);
    Diagnosed plain = ConvertFileWatched(path, false);
    EXPECT_EQ(watched.nci, plain.nci) << path;
    for (const Diagnostic& d : watched.diagnostics) {
      EXPECT_LE(d.line, watched.summary.linesRead) << path;
    }
  }
  EXPECT_GT(files.size(), 0u);
}

}  // namespace
