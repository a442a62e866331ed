// The diagnostic vocabulary (names, severities, sentences, columns), the
// summary added up from records, and the two outputs: the compiler-style
// lines with their cap and the JSON report, read back by a strict reader.
#include "engine/diagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/diagnostic_output.h"
#include "base/utf8.h"
#include "engine/conversion_summary.h"
#include "tests/json_reader.h"

namespace {

using testing_support::JsonValue;
using testing_support::ReadJson;

// The position in the list is the enum value, so inserting or moving a name in the enum fails here
// until the list follows. Each text is checked in both directions, from value to text and back.
TEST(DiagnosticNames, TextsAreTheStableNamesInOrderAndReadBack) {
  const char* expected[] = {"incremental",       "units",       "work-offset",
                            "tool-length",       "rotation",    "polar",
                            "subprogram",        "macro",       "semicolon",
                            "unknown-code",      "arc-centre",  "arc-radius",
                            "arc-linear",        "cycle-rapid", "reference-return",
                            "offset-setting",    "after-end",   "comment-words",
                            "tool-change-move",  "wrapped",     "saturated",
                            "unreadable-number", "line-cut",    "end-mark",
                            "not-text",          "empty"};
  // Checked before the loop, which would otherwise index past the list when a name has been added
  // to the enum.
  ASSERT_EQ(std::size(expected), static_cast<size_t>(DiagnosticNameCount));
  for (int n = 0; n < DiagnosticNameCount; ++n) {
    DiagnosticName name = static_cast<DiagnosticName>(n);
    EXPECT_EQ(DiagnosticNameText(name), expected[n]);
    DiagnosticName read;
    ASSERT_TRUE(DiagnosticNameOfText(expected[n], read));
    EXPECT_EQ(read, name);
  }
  DiagnosticName read;
  // Reading back is case-sensitive, and an empty string is refused rather than taken for some
  // first name.
  EXPECT_FALSE(DiagnosticNameOfText("Incremental", read));
  EXPECT_FALSE(DiagnosticNameOfText("", read));
}

// Notes are the names that tell of something the NCI file has no place for;
// a units switch in mid-program is a warning, G90 after G91 a note.
TEST(DiagnosticNames, SeverityFollowsTheRuleWithItsTwoExceptions) {
  // Severity is expected per name first; a form whose name is not listed here is expected to be a
  // warning.
  const DiagnosticName noteNames[] = {DiagnosticName::Units,         DiagnosticName::WorkOffset,
                                      DiagnosticName::ToolLength,    DiagnosticName::Rotation,
                                      DiagnosticName::Polar,         DiagnosticName::UnknownCode,
                                      DiagnosticName::ToolChangeMove};
  // Walks the forms and not the names, because forms that share a name can differ in severity.
  for (int n = 0; n < DiagnosticFormCount; ++n) {
    DiagnosticForm form = static_cast<DiagnosticForm>(n);
    DiagnosticName name = NameOfForm(form);
    bool note = std::find(std::begin(noteNames), std::end(noteNames), name) != std::end(noteNames);
    // These lines override what the name gave, so they must come after the lookup.
    if (form == DiagnosticForm::UnitsSwitched) note = false;
    if (form == DiagnosticForm::LinesSkippedAfterEnd) note = true;
    if (form == DiagnosticForm::AbsoluteAgain) note = true;
    EXPECT_EQ(SeverityOfForm(form), note ? DiagnosticSeverity::Note : DiagnosticSeverity::Warning)
        << View(DiagnosticSentence(Diagnostic{.form = form}));
  }
}

// Goes from forms to names: each form marks the name it maps to, and a name left unmarked has no
// form that could raise it. A new name therefore needs at least one form.
TEST(DiagnosticNames, EveryNameHasASentence) {
  bool named[DiagnosticNameCount] = {};
  for (int n = 0; n < DiagnosticFormCount; ++n) {
    named[static_cast<int>(NameOfForm(static_cast<DiagnosticForm>(n)))] = true;
  }
  for (int n = 0; n < DiagnosticNameCount; ++n) {
    EXPECT_TRUE(named[n]) << DiagnosticNameText(static_cast<DiagnosticName>(n));
  }
}

// The expected text is compared whole, so a change of wording in any of these sentences has to be
// made here as well.
struct SentenceCase {
  Diagnostic diagnostic;
  const char* sentence;
};

// Fields left out keep their defaults, and standard is set only where the other reading is meant.
// Codes divide by ten: 910 prints as G91, 921 as G92.1 and 5 as G0.5. The count picks the grammar,
// "12 lines ... are" against "1 line ... is". S70000 keeps its low 16 bits, 70000 - 65536 = 4464,
// while the dwell stops at 32767 instead of wrapping.
TEST(DiagnosticSentences, ParametersAreFilledIn) {
  const SentenceCase cases[] = {
      {{.form = DiagnosticForm::IncrementalPositions, .letter = 'G', .code = 910},
       "G91 incremental positions are read as absolute (--standard adds them to the current "
       "position)"},
      // Codes are held in tenths.
      {{.form = DiagnosticForm::CoordinateShiftMove, .letter = 'G', .code = 921},
       "G92.1 shifts the coordinates, but the line's words are converted as a move (--standard "
       "writes no move and shifts the moves that follow)"},
      {{.form = DiagnosticForm::UnitsConverted, .letter = 'G', .code = 200},
       "G20 switches the units in mid-program: the values that follow are converted into the "
       "units the program started in"},
      {{.form = DiagnosticForm::UnknownCodeIgnored, .letter = 'G', .code = 640},
       "G64 is ignored by the conversion"},
      {{.form = DiagnosticForm::UnknownCodeIgnored, .letter = 'G', .code = 5},
       "G0.5 is ignored by the conversion"},
      {{.form = DiagnosticForm::LinesAfterEnd, .letter = 'M', .code = 300, .count = 12},
       "12 lines after M30 are still converted (--standard skips them)"},
      {{.form = DiagnosticForm::LinesAfterEnd, .letter = 'M', .code = 20, .count = 1},
       "1 line after M2 is still converted (--standard skips them)"},
      // Values: at most four decimals, no trailing zeros, no "-0".
      {{.form = DiagnosticForm::ArcRadiusShort, .value1 = 2.5, .value2 = 3.14159265},
       "R2.5 is shorter than half the chord, 3.1416: the centre is moved off the chord "
       "(--standard places it at the middle of the chord)"},
      {{.form = DiagnosticForm::ArcRadiusShort, .standard = true, .value1 = 3, .value2 = 5},
       "R3 is shorter than half the chord, 5: the centre is placed at the middle of the chord"},
      {{.form = DiagnosticForm::ArcRadiiDiffer, .value1 = -0.00001, .value2 = 10},
       "the arc's end radius differs from its start radius 10 by 0 (--standard keeps the given "
       "centre)"},
      {{.form = DiagnosticForm::WordWrapped, .letter = 'S', .count = 70000, .value1 = 4464},
       "S70000 is beyond 16 bits and is written as S4464"},
      {{.form = DiagnosticForm::DwellSaturated, .value1 = 1e20, .value2 = 32767},
       "the dwell P1e+20 is beyond the record's range and is written as 32767"},
      {{.form = DiagnosticForm::PolarWord, .letter = '@'},
       "the polar word @ is not read (--standard does not read it either)"},
      // Under --standard the sentence tells what that reading did.
      {{.form = DiagnosticForm::PolarWord, .letter = '@', .standard = true},
       "the polar word @ is not read"},
      {{.form = DiagnosticForm::ReferenceReturnMove, .letter = 'G', .code = 280, .standard = true},
       "G28 reference return writes no move without --home: the machine went elsewhere, and the "
       "moves that follow start where the tool was before"},
      {{.form = DiagnosticForm::ReferenceReturnMove, .letter = 'G', .code = 300, .standard = true},
       "G30 reference return writes no move without --home2: the machine went elsewhere, and the "
       "moves that follow start where the tool was before"},
      {{.form = DiagnosticForm::ArcRadiiDiffer, .standard = true, .value1 = 0.5, .value2 = 10},
       "the arc's end radius differs from its start radius 10 by 0.5: the given centre is kept"},
      {{.form = DiagnosticForm::LinesSkippedAfterEnd, .letter = 'M', .code = 300, .count = 2},
       "2 lines after M30 are skipped, as controls do"},
  };
  for (const SentenceCase& test : cases) {
    EXPECT_EQ(View(DiagnosticSentence(test.diagnostic)), test.sentence);
  }
}

// Every sentence is one line for the message line and the compiler form:
// no placeholder left, no full stop, and room for a long file name beside it.
TEST(DiagnosticSentences, EverySentenceIsFilledAndShort) {
  // Tries each form under both readings, since the flag can select another text. Code 10 prints as
  // G1; counts and values stay at their defaults, so the length limit is tested with short
  // numbers.
  for (int n = 0; n < DiagnosticFormCount; ++n) {
    for (bool standard : {false, true}) {
      Diagnostic diagnostic{
          .form = static_cast<DiagnosticForm>(n), .letter = 'G', .code = 10, .standard = standard};
      std::string sentence(View(DiagnosticSentence(diagnostic)));
      EXPECT_EQ(sentence.find('%'), std::string::npos) << sentence;
      // back() needs a sentence that is not empty.
      EXPECT_NE(sentence.back(), '.') << sentence;
      EXPECT_LT(sentence.size(), 200u) << sentence;
    }
  }
}

// A sentence the standard reading raises tells what it did, never what
// --standard would do; the forms it reads as meant (or words otherwise) it
// never raises.
TEST(DiagnosticSentences, StandardSentencesDescribeTheStandardReading) {
  using enum DiagnosticForm;
  // Forms in this list are skipped, not checked: their sentences may mention --standard because
  // that reading does not raise them. A new form is checked unless it is added here.
  const DiagnosticForm neverUnderStandard[] = {
      IncrementalPositions, AbsoluteAgain,          UnitsSwitched,  OffsetSettingMove,
      CoordinateShiftMove,  MachineCoordinateMove,  SemicolonWords, WordsAfterComment,
      RapidAfterCycle,      RapidWithCancel,        ArcCentreMoved, ArcDirectionReversed,
      HomeStoreMove,        AbsoluteCentresIgnored, LinesAfterEnd};
  for (int n = 0; n < DiagnosticFormCount; ++n) {
    DiagnosticForm form = static_cast<DiagnosticForm>(n);
    if (std::find(std::begin(neverUnderStandard), std::end(neverUnderStandard), form) !=
        std::end(neverUnderStandard))
      continue;
    // Code 280 gives the reference-return form a code it really occurs with, G28, whose sentence
    // names --home and not --standard.
    Diagnostic diagnostic{.form = form, .letter = 'G', .code = 280, .standard = true};
    std::string sentence(View(DiagnosticSentence(diagnostic)));
    EXPECT_EQ(sentence.find("--standard"), std::string::npos) << sentence;
  }
}

// The offset counts bytes from 0, the column counts characters from 1, so for plain ASCII the
// column is the offset plus one.
struct ColumnCase {
  const char* line;
  int byteOffset;
  int column;
};

// In the second UTF-8 case the G is at byte 10: one byte for the bracket, three and four for the
// two characters, then a bracket and a space. That is five characters before it, hence column 6.
// An offset past "G1" gives 3, the column just after the last character, and a negative one gives
// 1.
TEST(DiagnosticColumns, CountCharactersOfTheLineAsRead) {
  const ColumnCase cases[] = {
      {"G91 X1", 0, 1},
      {"G1 X1 ; Y5", 6, 7},
      // A well-formed UTF-8 character is one column...
      {"(\xC3\xA9) G91", 4, 4},
      {"(\xE2\x82\xAC\xF0\x9F\x94\xA7) G91", 10, 6},
      // ...every other byte one: a code page byte, an overlong form, a
      // surrogate, a sequence cut by the end of the line.
      {"(\x82) G91", 3, 4},
      {"\xC0\x80G91", 2, 3},
      {"\xED\xA0\x80G91", 3, 4},
      {"G1\xE2\x82", 4, 5},
      // Outside the line: clipped to its ends.
      {"G1", 9, 3},
      {"G1", -1, 1},
  };
  for (const ColumnCase& test : cases) {
    EXPECT_EQ(ColumnOfByte(test.line, test.byteOffset), test.column)
        << test.line << " at " << test.byteOffset;
  }
}

// Builds a record from its start point to its end point. A feed of -1 means the record brings no
// feed of its own, so the summary goes on with the last one given, if there was any.
NciRecord Move(NciRecordKind kind, double x0, double y0, double z0, double x, double y, double z,
               double feed = -1) {
  NciRecord record;
  record.kind = kind;
  record.startX = x0, record.startY = y0, record.startZ = z0;
  record.x = x, record.y = y, record.z = z;
  record.feed = feed;
  return record;
}

// Takes the centre as absolute coordinates on all three axes, although an arc uses just the two of
// its plane. The feed stays at the -1 that Move sets.
NciRecord Arc(NciRecordKind kind, NciPlane plane, double x0, double y0, double z0, double x,
              double y, double z, double cx, double cy, double cz) {
  NciRecord record = Move(kind, x0, y0, z0, x, y, z);
  record.plane = plane;
  record.centreX = cx, record.centreY = cy, record.centreZ = cz;
  return record;
}

// The text is printed on failure, since the cases differ by little more than a few coordinates.
struct ArcCase {
  const char* what;
  NciRecord record;
  double length;
};

// From (10, 0) to (0, 10) round the origin is a quarter of 20 pi counter-clockwise, 5 pi, and the
// other three quarters clockwise, 15 pi. Equal start and end mean a whole turn, not a length of
// zero. The helix has radius 1 and drops 2 pi in one turn: the root of (2 pi)² + (2 pi)² is
// sqrt(8) pi.
TEST(ConversionSummary, ArcLengthFollowsDirectionPlaneAndHelix) {
  constexpr double pi = std::numbers::pi;
  using enum NciRecordKind;
  // In the XZ case Y is 7 while the centre's Y is 0; the length is still a quarter of radius 5, so
  // the axis outside the plane must not enter the radius. The YZ case does the same with X at 3.
  const ArcCase cases[] = {
      {"quarter counter-clockwise",
       Arc(ArcCounterClockwise, NciPlane::XY, 10, 0, 0, 0, 10, 0, 0, 0, 0), 5 * pi},
      {"three quarters clockwise", Arc(ArcClockwise, NciPlane::XY, 10, 0, 0, 0, 10, 0, 0, 0, 0),
       15 * pi},
      {"full circle", Arc(ArcClockwise, NciPlane::XY, 10, 0, 0, 10, 0, 0, 0, 0, 0), 20 * pi},
      {"helix", Arc(ArcClockwise, NciPlane::XY, 1, 0, 0, 1, 0, -2 * pi, 0, 0, 0),
       std::sqrt(8) * pi},
      {"XZ plane", Arc(ArcCounterClockwise, NciPlane::XZ, 5, 7, 0, 0, 7, 5, 0, 0, 0), 2.5 * pi},
      {"YZ plane", Arc(ArcCounterClockwise, NciPlane::YZ, 3, 0, 4, 3, 0, -4, 0, 0, 0), 4 * pi},
  };
  for (const ArcCase& test : cases) {
    EXPECT_NEAR(ArcPathLength(test.record), test.length, 1e-9) << test.what;
  }
}

// Feeds records one at a time, as a small program would give them, then checks the totals. The
// order matters because the feed in force carries over from record to record.
TEST(ConversionSummary, RecordsAddUpToCountsLengthsTimeAndExtents) {
  using enum NciRecordKind;
  ConversionSummary summary;
  // The coordinates of tool, cancel and end records are all zero here; the extents checked below
  // show that these zeros are not taken as positions.
  NciRecord tool = Move(FirstToolChange, 0, 0, 0, 0, 0, 0);
  tool.tool = 3;
  // A feed move before any F: counted apart from the time.
  const NciRecord records[] = {
      tool,
      Move(Rapid, 0, 0, 0, 30, 40, 0),
      Move(Linear, 30, 40, 0, 30, 40, -5),
      Move(Linear, 30, 40, -5, 60, 40, -5, 300),
      Move(Linear, 60, 40, -5, 60, 10, -5),
      // Clockwise half circle from (60, 10) round (50, 10) through (50, 20).
      Arc(ArcClockwise, NciPlane::XY, 60, 10, -5, 40, 10, -5, 50, 10, -5),
  };
  // The first linear move has no feed yet, the second brings 300, and the third and the arc run on
  // with it.
  for (const NciRecord& record : records) AddRecordToSummary(summary, record);
  // The hole goes from X40 to X20 with its bottom at -12; the drilled part starts at the R level
  // and the return goes up to the initial level, both set below.
  NciRecord hole = Move(CycleStart, 40, 10, -5, 20, 10, -12, 100);
  hole.levelR = 2;
  hole.initialZ = 10;
  AddRecordToSummary(summary, hole);
  // A copy keeps the R level, the initial level and the depth. With the start moved to X20 and the
  // end to Y0 the way across is 10, and without a feed of its own it drills at the 100 of the
  // first hole.
  NciRecord repeat = hole;
  repeat.kind = CycleRepeat;
  repeat.startX = 20, repeat.x = 20, repeat.y = 0;
  repeat.feed = -1;
  AddRecordToSummary(summary, repeat);
  AddRecordToSummary(summary, Move(CycleCancel, 0, 0, 0, 0, 0, 0));
  // The second tool uses the other tool-change kind, so the count of 2 shows that both kinds go
  // into one counter.
  NciRecord second = tool;
  second.kind = ToolChange;
  second.tool = 1;
  AddRecordToSummary(summary, second);
  AddRecordToSummary(summary, Move(End, 0, 0, 0, 0, 0, 0));

  EXPECT_EQ(summary.rapidRecords, 1u);
  EXPECT_EQ(summary.linearRecords, 3u);
  EXPECT_EQ(summary.arcRecords, 1u);
  EXPECT_EQ(summary.cycleStartRecords, 1u);
  EXPECT_EQ(summary.cycleRepeatRecords, 1u);
  EXPECT_EQ(summary.cycleCancelRecords, 1u);
  EXPECT_EQ(summary.toolChangeRecords, 2u);
  EXPECT_EQ(summary.endRecords, 1u);
  // 2 tool changes, 1 rapid, 3 linear, 1 arc, 1 cycle start, 1 repeat, 1 cancel and 1 end.
  EXPECT_EQ(RecordCount(summary), 11u);
  // Motion leaves out the tool changes, the cancel and the end: 1 + 3 + 1 + 1 + 1.
  EXPECT_EQ(MotionRecordCount(summary), 7u);
  // Asserted before the entries are read; they stand in the order the tools came, not sorted.
  ASSERT_EQ(summary.toolCount, 2);
  EXPECT_EQ(summary.tools[0], 3);
  EXPECT_EQ(summary.tools[1], 1);

  const double pi = std::numbers::pi;
  // Each hole: 14 drilled from R 2 to -12; rapid across, 8 down to R, 22 up.
  EXPECT_NEAR(summary.feedLength, 5 + 30 + 30 + 10 * pi + 14 + 14, 1e-9);
  // The opening rapid over 30 and 40 is 50 long. The first hole adds 20 across and the second 10,
  // each with the same way down and up.
  EXPECT_NEAR(summary.rapidLength, 50 + (20 + 8 + 22) + (10 + 8 + 22), 1e-9);
  // The plunge counts in the feed length but has no feed to divide by, so it is kept here and left
  // out of the minutes.
  EXPECT_NEAR(summary.feedLengthWithoutFeed, 5, 1e-9);
  // 60 + 10 pi at F300, then 28 at F100.
  EXPECT_NEAR(summary.cuttingMinutes, (60 + 10 * pi) / 300 + 28 / 100.0, 1e-9);
  ASSERT_TRUE(summary.hasExtents);
  // The least X is the hole at 20, not the 0 where the opening rapid starts: that start point does
  // not widen the extents.
  EXPECT_DOUBLE_EQ(summary.minX, 20);
  EXPECT_DOUBLE_EQ(summary.maxX, 60);
  EXPECT_DOUBLE_EQ(summary.minY, 0);
  EXPECT_DOUBLE_EQ(summary.maxY, 40);
  EXPECT_DOUBLE_EQ(summary.minZ, -12);
  // The top comes from the initial level of the cycle, which no record has as its end Z.
  EXPECT_DOUBLE_EQ(summary.maxZ, 10);
}

// Start and end both lie at Y0, so extents taken from the end points alone would have no height.
TEST(ConversionSummary, ArcExtentsReachTheQuadrantPointsPassed) {
  ConversionSummary summary;
  // Clockwise from (10, 0) to (-10, 0) round the origin: through (0, -10).
  AddRecordToSummary(summary,
                     Arc(NciRecordKind::ArcClockwise, NciPlane::XY, 10, 0, 0, -10, 0, 0, 0, 0, 0));
  EXPECT_DOUBLE_EQ(summary.minY, -10);
  // The end point of the arc may be off by rounding, and around zero a comparison in units of the
  // last place leaves practically no slack, so an absolute tolerance is used.
  EXPECT_NEAR(summary.maxY, 0, 1e-12);
  EXPECT_DOUBLE_EQ(summary.minX, -10);
  EXPECT_DOUBLE_EQ(summary.maxX, 10);
}

// The array has a fixed room. Numbers 0 to SummaryToolRoom + 2 are all different, so exactly the
// last three find no place.
TEST(ConversionSummary, ToolsPastTheRoomAreCounted) {
  ConversionSummary summary;
  NciRecord tool;
  tool.kind = NciRecordKind::ToolChange;
  for (int n = 0; n < SummaryToolRoom + 3; ++n) {
    tool.tool = static_cast<int16_t>(n);
    AddRecordToSummary(summary, tool);
  }
  EXPECT_EQ(summary.toolCount, SummaryToolRoom);
  EXPECT_EQ(summary.toolsNotKept, 3u);
  // The last slot still holds the number that filled it: tools that come later are counted and do
  // not overwrite the earlier ones.
  EXPECT_EQ(summary.tools[SummaryToolRoom - 1], SummaryToolRoom - 1);
}

// The three cases are a line with a column, a line alone, and the file as a whole. A position left
// at its default of 0 drops out of the prefix together with its colon.
TEST(DiagnosticLines, CompilerFormWithLineColumnOrNeither) {
  Diagnostic g91{.line = 12,
                 .column = 5,
                 .form = DiagnosticForm::IncrementalPositions,
                 .letter = 'G',
                 .code = 910};
  EXPECT_EQ(DiagnosticLine("part.nc", g91),
            "part.nc:12:5: warning: G91 incremental positions are read as absolute (--standard "
            "adds them to the current position) [incremental]");
  // No column is set, so the severity follows the line number directly. The space in the file name
  // is printed as it is, without quotes.
  Diagnostic tool{.line = 3, .form = DiagnosticForm::ToolChangeWithMove};
  EXPECT_EQ(DiagnosticLine("a b.nc", tool),
            "a b.nc:3: note: the move on this tool-change line is written only with the next "
            "record [tool-change-move]");
  Diagnostic empty{.form = DiagnosticForm::NoMotion};
  EXPECT_EQ(DiagnosticLine("/bin/ls", empty),
            "/bin/ls: warning: the file gives no motion record: the NCI file holds only the end "
            "record [empty]");
}

TEST(DiagnosticLines, AFewOfEachNameThenHowManyMore) {
  std::vector<Diagnostic> diagnostics;
  for (uint32_t line = 1; line <= 8; ++line) {
    diagnostics.push_back({.line = line, .column = 7, .form = DiagnosticForm::SemicolonWords});
    // Puts the second name once before and once after the point where the first one runs into its
    // cap.
    if (line == 2 || line == 7) {
      diagnostics.push_back({.line = line,
                             .column = 1,
                             .form = DiagnosticForm::UnknownCodeIgnored,
                             .letter = 'G',
                             .code = 640});
    }
  }
  std::string out = DiagnosticLines("p.nc", diagnostics, 3);
  EXPECT_EQ(out,
            "p.nc:1:7: warning: text after ; is read as words (--standard reads it as a comment) "
            "[semicolon]\n"
            "p.nc:2:7: warning: text after ; is read as words (--standard reads it as a comment) "
            "[semicolon]\n"
            "p.nc:2:1: note: G64 is ignored by the conversion [unknown-code]\n"
            "p.nc:3:7: warning: text after ; is read as words (--standard reads it as a comment) "
            "[semicolon]\n"
            "p.nc:7:1: note: G64 is ignored by the conversion [unknown-code]\n"
            "p.nc: note: 5 more semicolon diagnostics not shown (--report lists every one) "
            "[semicolon]\n");
  // No diagnostics give no text at all; the call also relies on the default cap.
  EXPECT_EQ(DiagnosticLines("p.nc", {}), "");
}

// Undoes the report's escapes of a name marked as escaped.
std::string UnescapeBytes(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // Tested first so that the pair is consumed together; otherwise its second half, followed by
    // an x, would be taken for the start of a byte.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      // Skips x and the two digits, and the loop steps over the backslash: four characters in, one
      // byte out.
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// Steps by the length of each decoded character and stops at the first invalid one. Empty text is
// valid.
bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = DecodeUtf8(text, static_cast<int>(i));
    if (!c.valid) return false;
    i += static_cast<size_t>(c.length);
  }
  return true;
}

// A name goes out through JsonString and back through the strict reader, and must give the same
// bytes.
TEST(DiagnosticReport, NamesThatAreNotUtf8AreEscapedPerByteAndMarked) {
  struct NameCase {
    std::string bytes;
    bool escaped;
  };
  // Quotes, backslash, tab and NUL need JSON's ordinary escapes only, so those names are not
  // marked. In the third case 0xFF is no UTF-8 byte and 0xC3 lacks its second byte; the backslash
  // between them must come back as one. The length 8 is given because the text would otherwise end
  // at its NUL.
  const NameCase cases[] = {
      {"plain/part.nc", false},
      {"caf\xC3\xA9 \"x\" \\ \t.nc", false},
      {"bad\xFF\\\xC3.nc", true},
      {std::string("nul\0byte", 8), false},
  };
  for (const NameCase& test : cases) {
    // Starts as true so that a call that leaves the flag untouched fails on the plain names.
    bool escaped = true;
    std::string json = JsonString(test.bytes, escaped);
    EXPECT_EQ(escaped, test.escaped) << json;
    EXPECT_TRUE(IsValidUtf8(json)) << json;
    std::optional<JsonValue> value = ReadJson(json);
    ASSERT_TRUE(value.has_value()) << json;
    // The flag alone decides how the reader gets the bytes back, as it must for any user of the
    // report.
    EXPECT_EQ(escaped ? UnescapeBytes(value->text) : value->text, test.bytes) << json;
  }
}

// The first entry is a full conversion with known totals, the second a file with an unusual name
// and no motion, for which most fields keep their defaults.
TEST(DiagnosticReport, ReadsBackWithTheSummaryAndEveryDiagnosticOfEachFile) {
  std::vector<FileReport> files(2);
  files[0].ncName = "part.nc";
  files[0].nciName = "part.NCI";
  files[0].nciWritten = true;
  NciRecord tool;
  tool.kind = NciRecordKind::FirstToolChange;
  tool.tool = 7;
  AddRecordToSummary(files[0].summary, tool);
  // A 3-4-5 move at feed 50: length 5, and 5 / 50 gives the 0.1 minutes checked below.
  AddRecordToSummary(files[0].summary, Move(NciRecordKind::Linear, 0, 0, 0, 3, 4, 0, 50));
  AddRecordToSummary(files[0].summary, Move(NciRecordKind::End, 0, 0, 0, 0, 0, 0));
  // Line count and time are set by hand, with values that a double holds exactly.
  files[0].summary.linesRead = 40;
  files[0].summary.conversionSeconds = 0.25;
  for (uint32_t line = 1; line <= 30; ++line) {
    Diagnostic diagnostic{.line = line, .column = 4, .form = DiagnosticForm::SemicolonWords};
    // The list and the counters are filled by separate calls; leaving one out would make the
    // summary disagree with the diagnostics below it.
    files[0].diagnostics.push_back(diagnostic);
    AddDiagnosticToSummary(files[0].summary, diagnostic);
  }
  // Added last although its line is 2, so finding it at index 30 shows that the report keeps the
  // order of the list and does not sort by line.
  Diagnostic note{.line = 2, .form = DiagnosticForm::UnitsProgrammed, .letter = 'G', .code = 210};
  files[0].diagnostics.push_back(note);
  AddDiagnosticToSummary(files[0].summary, note);
  // The byte 0xFE occurs in no UTF-8 text, so this name has to be escaped and marked.
  files[1].ncName = "\xFE.nc";
  files[1].nciName = "out.NCI";
  files[1].diagnostics.push_back({.form = DiagnosticForm::NoMotion});
  AddDiagnosticToSummary(files[1].summary, files[1].diagnostics.back());

  std::string json = ReportJson(files);
  // Checked on the raw text first: the bad name must not make the whole document invalid.
  ASSERT_TRUE(IsValidUtf8(json));
  std::optional<JsonValue> report = ReadJson(json);
  ASSERT_TRUE(report.has_value()) << json;
  EXPECT_EQ((*report)["program"].text, "millnci");
  const JsonValue& list = (*report)["files"];
  ASSERT_EQ(list.items.size(), 2u);

  const JsonValue& first = list[0];
  EXPECT_EQ(first["nc"].text, "part.nc");
  EXPECT_FALSE(first["ncEscaped"].boolean);
  EXPECT_EQ(first["nci"].text, "part.NCI");
  EXPECT_TRUE(first["nciWritten"].boolean);
  const JsonValue& summary = first["summary"];
  EXPECT_EQ(summary["lines"].number, 40);
  EXPECT_EQ(summary["records"]["linear"].number, 1);
  // A first tool change is reported under the same key as later ones.
  EXPECT_EQ(summary["records"]["toolChange"].number, 1);
  EXPECT_EQ(summary["records"]["total"].number, 3);
  ASSERT_EQ(summary["tools"].items.size(), 1u);
  EXPECT_EQ(summary["tools"][0].number, 7);
  EXPECT_EQ(summary["feedLength"].number, 5);
  // Compared exactly, so the digits written must read back to the same double.
  EXPECT_EQ(summary["cuttingMinutesEstimate"].number, 0.1);
  EXPECT_EQ(summary["extents"]["x"][1].number, 3);
  EXPECT_EQ(summary["extents"]["y"][1].number, 4);
  EXPECT_EQ(summary["warnings"].number, 30);
  EXPECT_EQ(summary["notes"].number, 1);
  EXPECT_EQ(summary["byName"]["semicolon"].number, 30);
  EXPECT_EQ(summary["byName"]["units"].number, 1);
  // Names with no diagnostic are left out of the object and not listed with 0.
  EXPECT_FALSE(summary["byName"].Has("incremental"));
  EXPECT_EQ(summary["conversionSeconds"].number, 0.25);
  // Not capped: all 31.
  const JsonValue& diagnostics = first["diagnostics"];
  // Asserted because indexes 29 and 30 are read next.
  ASSERT_EQ(diagnostics.items.size(), 31u);
  EXPECT_EQ(diagnostics[29]["line"].number, 30);
  EXPECT_EQ(diagnostics[29]["column"].number, 4);
  EXPECT_EQ(diagnostics[29]["severity"].text, "warning");
  EXPECT_EQ(diagnostics[29]["name"].text, "semicolon");
  EXPECT_EQ(diagnostics[30]["severity"].text, "note");
  EXPECT_EQ(diagnostics[30]["message"].text,
            "G21 units are not part of the NCI file: values are written as they stand");

  const JsonValue& second = list[1];
  EXPECT_TRUE(second["ncEscaped"].boolean);
  EXPECT_EQ(UnescapeBytes(second["nc"].text), "\xFE.nc");
  EXPECT_FALSE(second["nciWritten"].boolean);
  // Without motion the extents are null, which a reader can tell from a part that really lies at
  // zero.
  EXPECT_EQ(second["summary"]["extents"].kind, JsonValue::Kind::Null);
  // A diagnostic about the whole file keeps its line field, with 0 for no line.
  EXPECT_EQ(second["diagnostics"][0]["line"].number, 0);
  EXPECT_EQ(second["diagnostics"][0]["name"].text, "empty");

  // With no files the report is still a complete object, with an empty list.
  std::optional<JsonValue> none = ReadJson(ReportJson({}));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE((*none)["files"].items.empty());
}

// The report tests prove something only if the reader is not lenient. The texts have, in order, a
// trailing comma, an open array, NaN, a raw control character, a leading zero, a repeated key, an
// escape JSON does not know, and text after the value.
TEST(DiagnosticReport, StrictReaderRefusesWhatJsonDoesNotAllow) {
  const char* refused[] = {"{\"a\": 1,}",          "[1, 2",     "{\"a\": NaN}", "\"\x01\"", "01",
                           "{\"a\": 1, \"a\": 2}", "\"\\x41\"", "[1] 2"};
  for (const char* text : refused) EXPECT_FALSE(ReadJson(text).has_value()) << text;
}

}  // namespace

namespace {

// One record is changed step by step, so each expectation depends on the fields set before it. The
// number passed is the width the line has to fit in.
TEST(DiagnosticSummaryLine, WhatWasWrittenInOneLine) {
  FileReport file;
  file.nciName = "/work/parts/OUT.NCI";
  file.nciWritten = true;
  file.summary.linearRecords = 20;
  file.summary.endRecords = 1;
  file.summary.toolChangeRecords = 2;
  file.summary.tools[0] = 3;
  file.summary.tools[1] = 12;
  file.summary.toolCount = 2;
  file.summary.warnings = 1;
  // 20 + 1 + 2 records. The directory is dropped from the name, and no F2 key is offered although
  // a warning is counted, because the diagnostics list is still empty.
  EXPECT_EQ(SummaryLineText(file, 78), "OUT.NCI: 23 records, tools 3 12, 1 warning");
  file.summary.notes = 2;
  // Three default entries are enough: the key depends on the list having entries, the numbers in
  // the line on the summary.
  file.diagnostics.resize(3);
  EXPECT_EQ(SummaryLineText(file, 78),
            "OUT.NCI: 23 records, tools 3 12, 1 warning, 2 notes  F2 List");
  // --strict: nothing was written.
  file.nciWritten = false;
  // Records and tools are left out as well, since they would describe a file that does not exist.
  EXPECT_EQ(SummaryLineText(file, 78),
            "OUT.NCI not written (--strict): 1 warning, 2 notes  F2 List");
  // Too long: the tools give way to their count, then the name its head.
  file.nciWritten = true;
  // With 64 characters the name alone leaves too little room for the rest, so both ways of
  // shortening are needed.
  file.nciName = "/w/" + std::string(60, 'n') + ".NCI";
  std::string line = SummaryLineText(file, 78);
  // Exactly the full width: no more of the name is cut than necessary.
  EXPECT_EQ(line.size(), 78u) << line;
  // A search limited to position 0 tests how the line begins; the dots stand where the head of the
  // name was.
  EXPECT_EQ(line.rfind("...", 0), 0u) << line;
  EXPECT_NE(line.find("nnn.NCI: 23 records, 2 tools, 1 warning, 2 notes  F2 List"),
            std::string::npos)
      << line;
  // With a backplot to show its key comes last, kept whole when the name
  // gives way.
  line = SummaryLineText(file, 78, true);
  EXPECT_EQ(line.size(), 78u) << line;
  EXPECT_NE(line.find("nnn.NCI: 23 records, 2 tools, 1 warning, 2 notes  F2 List  F8 Plot"),
            std::string::npos)
      << line;
  file.nciName = "OUT.NCI";
  file.diagnostics.clear();
  // With a short name the tools are listed by number again. Clearing the list removes the F2 key
  // but not the counts, and the plot key does not depend on it.
  EXPECT_EQ(SummaryLineText(file, 78, true),
            "OUT.NCI: 23 records, tools 3 12, 1 warning, 2 notes  F8 Plot");
}

}  // namespace
