// The standard reading (ConversionOptions::standard): for each of its rules
// a small NC text with the NCI records it gives, and the records the same
// text gives in the default reading, which stays as it always was.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostic_output.h"
#include "engine/conversion.h"
#include "tests/engine_convert.h"

namespace {

using testing_support::ConvertText;

// One row of the table below: a single NC text and the complete NCI text expected from it in both
// readings. Keeping the two side by side shows what a rule changes. For "G3 X0 Y-10 I-10 J0" the
// standard reading writes code 3 and the default one code 2, with the same end point and centre.
// The two texts may also be equal, as in the row for an R arc that ends at its start.
struct StandardCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits only; GoogleTest refuses duplicate names and names with spaces or
  // punctuation.
  const char* name;
  // Several lines in one string, each ended by \n. Their order matters, because later lines build
  // on the state left by earlier ones: in the XZ arc row, "X10 Z0 I0 K-10" names no G code and is
  // still written as an arc.
  std::string nc;
  // Affects the standard reading only; the default one is run without it. With it set, G28 Z20
  // from 10,10,5 gives a move to Z20 and then one to Z3, leaving X and Y alone, while G30 without
  // axes goes to 4,5,6.
  bool home;             // --home 1,2,3 and --home2 4,5,6
  // Compared as text, character by character, so the sign of a zero counts: the G2 arc with R10
  // expects the centre "0. -0." here and "0. 0." in the default reading. The \r\n after the last
  // record is part of it too.
  std::string standard;  // the records without the end record
  // Guards the default reading against changes meant for the standard one. A new rule needs this
  // text as well, even where the default result looks odd beside the standard one.
  std::string usual;     // the default reading's records
};

// Builds a conversion with only its options set. The caller keeps the object, since a conversion
// carries its position from one text to the next. Without home the two home positions stay as the
// options start out, which is what the row expecting G28 to write no move relies on.
Conversion StandardConversion(bool home) {
  Conversion conversion;
  conversion.options.standard = true;
  if (home) {
    // The six coordinates of the two positions all differ, so a mixed-up axis, or G28 and G30
    // exchanged, shows up in the expected text.
    conversion.options.standardOptions.home = {true, 1, 2, 3};
    conversion.options.standardOptions.home2 = {true, 4, 5, 6};
  }
  return conversion;
}

// Holds no state of its own; it ties the row type to the tests, and TEST_P and the instantiation
// below must both use its name.
class StandardReadingTest : public testing::TestWithParam<StandardCase> {};

// Runs once for each row of the table. Both checks are EXPECT, so a failure in the standard
// reading doesn't hide one in the default reading.
TEST_P(StandardReadingTest, WritesTheRecordsOfEachReading) {
  const StandardCase& c = GetParam();
  // A fresh conversion for each row, so that no position or mode from another row reaches this one
  // and the rows can run alone or in any order.
  Conversion standard = StandardConversion(c.home);
  EXPECT_EQ(ConvertText(standard, c.nc), c.standard) << c.nc;
  // The call without a conversion of its own uses the default options, so c.home plays no part in
  // it.
  EXPECT_EQ(ConvertText(c.nc), c.usual) << c.nc;
}

// Each standard record list was checked against the calls LinuxCNC's rs274
// makes for the same text (bench/rs274_notes.md).
const StandardCase standardCases[] = {
    {"ArcOver180ByIJKeepsTheProgrammedDirection", "G0 X10\nG3 X0 Y-10 I-10 J0 F100\n", false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "3\r\n0 0 0. -10. 0. 0. 0. 100.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 0. -10. 0. 0. 0. 100.\r\n"},
    {"FullCircleByIJRunsAsProgrammed", "G0 X10\nG2 X10 Y0 I-10 J0\nG3 I-10\n", false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 10. 0. 0. 0. 0. -1.\r\n"
     "3\r\n0 0 10. 0. 0. 0. 0. -1.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 10. 0. 0. 0. 0. -1.\r\n"
     "2\r\n0 0 10. 0. 0. 0. 0. -1.\r\n"},
    {"RadiusSignChoosesTheSide",
     "G0 X10\nG2 X0 Y-10 R10\nG0 X10 Y0\nG2 X0 Y-10 R-10\nG0 X10 Y0\nG3 X0 Y-10 R10\nG3 X-10 Y0 "
     "R-10\n",
     false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 0. -10. 0. -0. 0. -1.\r\n"
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 0. -10. 10. -10. 0. -1.\r\n"
     "0\r\n0 10. 0. 0. -1.\r\n"
     "3\r\n0 0 0. -10. 10. -10. 0. -1.\r\n"
     "3\r\n0 0 -10. 0. -0. -0. 0. -1.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 0. -10. 0. 0. 0. -1.\r\n"
     "0\r\n0 10. 0. 0. -1.\r\n"
     "3\r\n0 0 0. -10. 10. -10. 0. -1.\r\n"
     "0\r\n0 10. 0. 0. -1.\r\n"
     "3\r\n0 0 0. -10. 10. -10. 0. -1.\r\n"
     "2\r\n0 0 -10. 0. 0. 0. 0. -1.\r\n"},
    {"RArcEndingAtItsStartIsWrittenAsBefore", "G0 X10\nG2 X10 Y0 R5\n", false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 10. 0. 5. 0. 0. -1.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 10. 0. 5. 0. 0. -1.\r\n"},
    {"AbsoluteCentreWithG901", "G0 X10\nG90.1 G2 X0 Y-10 I0 J0\nG91.1 G2 X-10 Y0 I0 J10\n", false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 0. -10. 0. 0. 0. -1.\r\n"
     "2\r\n0 0 -10. 0. 0. 0. 0. -1.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "1\r\n0 0. -10. 0. -1.\r\n"
     "2\r\n0 0 -10. 0. 0. 0. 0. -1.\r\n"},
    {"XZArcCodeExchangedOnEveryLineNotModal", "G0 X10\nG18 G2 X0 Z10 I-10 K0\nX10 Z0 I0 K-10\n",
     false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "3\r\n1 0 0. 0. 0. 0. 10. -1.\r\n"
     "3\r\n1 0 10. 0. 0. 0. 0. -1.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "3\r\n1 0 0. 0. 0. 0. 10. -1.\r\n"
     "2\r\n1 0 10. 0. 0. 0. 0. -1.\r\n"},
    {"GivenCentreKeptWhenTheRadiiDiffer", "G0 X10\nG2 X0 Y-10.004 I-10 J0\n", false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 0. -10.004 0. 0. 0. -1.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "2\r\n0 0 0. -10.004 0.0000008 -0.004 0. -1.\r\n"},
    {"IncrementalPositionsAddUp",
     "G0 X10 Y10 Z5\nG91 G0 X1 Y-2\nG1 Z-1 F100\nG2 X10 Y0 I5 J0\nG90 G1 X0\n", false,
     "0\r\n0 10. 10. 5. -1.\r\n"
     "0\r\n0 11. 8. 5. -1.\r\n"
     "1\r\n0 11. 8. 4. 100.\r\n"
     "2\r\n0 0 21. 8. 16. 8. 4. -32000.\r\n"
     "1\r\n0 0. 8. 4. -1.\r\n",
     "0\r\n0 10. 10. 5. -1.\r\n"
     "0\r\n0 1. -2. 5. -1.\r\n"
     "1\r\n0 1. -2. -1. 100.\r\n"
     "2\r\n0 0 10. 0. 5.9200840252 -2.8903781134 -1. -32000.\r\n"
     "1\r\n0 0. 0. -1. -1.\r\n"},
    {"SemicolonAndParenthesisComments",
     "G0 X1 (c) Y2 ; Z5\n(start) G1 X3 F10 (mid) Y4\nG0 X5 ;Y7\n", false,
     "0\r\n0 1. 2. 0. -1.\r\n"
     "1\r\n0 3. 4. 0. 10.\r\n"
     "0\r\n0 5. 4. 0. -32000.\r\n",
     "0\r\n0 1. 0. 0. -1.\r\n"
     "0\r\n0 5. 7. 0. -1.\r\n"},
    {"ShiftsOfG92AndG52",
     "G0 X10 Y10 Z5\nG92 X0 Y0\nG0 X1 Y1\nG52 X5\nG0 X1\nG92.1\nG0 X1\nG10 L2 P1 X-269.39 Y-254.65 "
     "Z-689.\nG92 X0\nG92.2\nG0 X2\nG92.3\nG0 X3\n",
     false,
     "0\r\n0 10. 10. 5. -1.\r\n"
     "0\r\n0 11. 11. 5. -1.\r\n"
     "0\r\n0 6. 11. 5. -1.\r\n"
     "0\r\n0 1. 11. 5. -1.\r\n"
     "0\r\n0 2. 11. 5. -1.\r\n"
     "0\r\n0 4. 11. 5. -1.\r\n",
     "0\r\n0 10. 10. 5. -1.\r\n"
     "0\r\n0 0. 0. 5. -1.\r\n"
     "0\r\n0 1. 1. 5. -1.\r\n"
     "0\r\n0 5. 1. 5. -1.\r\n"
     "0\r\n0 1. 1. 5. -1.\r\n"
     "0\r\n0 -269.39 -254.65 -689. -1.\r\n"
     "0\r\n0 0. -254.65 -689. -1.\r\n"
     "0\r\n0 2. -254.65 -689. -1.\r\n"
     "0\r\n0 3. -254.65 -689. -1.\r\n"},
    {"G53MovesInMachineCoordinates", "G0 X10\nG92 X0\nG53 G0 X2\nG0 X1\n", false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "0\r\n0 2. 0. 0. -1.\r\n"
     "0\r\n0 11. 0. 0. -1.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "0\r\n0 0. 0. 0. -1.\r\n"
     "0\r\n0 2. 0. 0. -1.\r\n"
     "0\r\n0 1. 0. 0. -1.\r\n"},
    {"HomeReturnWithoutHomeMovesNothing", "G0 X10 Y10 Z5\nG28 Z20\nG0 X1\n", false,
     "0\r\n0 10. 10. 5. -1.\r\n"
     "0\r\n0 1. 10. 5. -1.\r\n",
     "0\r\n0 10. 10. 5. -1.\r\n"
     "0\r\n0 10. 10. 20. -1.\r\n"
     "0\r\n0 1. 10. 20. -1.\r\n"},
    {"HomeReturnThroughTheIntermediatePoint",
     "G0 X10 Y10 Z5\nG28 Z20\nG0 X1\nG91 G28 Z0\nG90 G30\n", true,
     "0\r\n0 10. 10. 5. -1.\r\n"
     "0\r\n0 10. 10. 20. -1.\r\n"
     "0\r\n0 10. 10. 3. -1.\r\n"
     "0\r\n0 1. 10. 3. -1.\r\n"
     "0\r\n0 4. 5. 6. -1.\r\n",
     "0\r\n0 10. 10. 5. -1.\r\n"
     "0\r\n0 10. 10. 20. -1.\r\n"
     "0\r\n0 1. 10. 20. -1.\r\n"
     "0\r\n0 1. 10. 0. -1.\r\n"},
    {"RapidAfterACycleCancelsAndMoves",
     "G0 Z10\nG98 G81 X1 Y1 Z-2 R2 F100\nG0 X5 Y5\nG81 X6 Y6 Z-2 R2\nG0 G80 Z20\n", false,
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 1. 1. -2. 0 100. 0. 0. 0. 0. 10. 2.\r\n"
     "80\r\n\r\n"
     "0\r\n0 5. 5. 10. -1.\r\n"
     "81\r\n0 6. 6. -2. 0 -32000. 0. 0. 0. 0. 10. 2.\r\n"
     "80\r\n\r\n"
     "0\r\n0 6. 6. 20. -1.\r\n",
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 1. 1. -2. 0 100. 0. 0. 0. 0. 10. 2.\r\n"
     "80\r\n\r\n"
     "81\r\n0 6. 6. -2. 0 -32000. 0. 0. 0. 0. -2. 2.\r\n"
     "80\r\n\r\n"},
    {"IncrementalCycleWithRepeats", "G0 X0 Y0 Z10\nG91 G98 G81 X5 Y0 Z-4 R-8 L3 F100\nG90 G80\n",
     false,
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 5. 0. -2. 0 100. 0. 0. 0. 0. 10. 2.\r\n"
     "100\r\n0 10. 0. -2. 2.\r\n"
     "100\r\n0 15. 0. -2. 2.\r\n"
     "80\r\n\r\n",
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 5. 0. -4. 0 100. 0. 0. 0. 0. 10. -8.\r\n"
     "80\r\n\r\n"},
    {"IncrementalCycleLevelsFromTheInitialLevel",
     "G0 X0 Y0 Z10\nG91 G99 G81 X5 Y0 Z-4 R-8 F100\nX1 R-1\nX1 Z-1\nG90 G80\n", false,
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 5. 0. -2. 0 100. 0. 0. 0. 0. 10. 2.\r\n"
     "100\r\n0 6. 0. 5. 9.\r\n"
     "100\r\n0 7. 0. 8. 9.\r\n"
     "80\r\n\r\n",
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 5. 0. -4. 0 100. 0. 0. 0. 0. 10. -8.\r\n"
     "100\r\n0 1. 0. -4. -1.\r\n"
     "100\r\n0 1. 0. -1. -1.\r\n"
     "80\r\n\r\n"},
    {"CycleLeavesTheToolAtItsReturnLevel", "G0 X0 Y0 Z10\nG81 X1 Y1 Z-2 R2 F100\nM9\nG1 X5 F10\n",
     false,
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 1. 1. -2. 0 100. 0. 0. 0. 0. 10. 2.\r\n"
     "1\r\n0 5. 1. 2. 10.\r\n",
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 1. 1. -2. 0 100. 0. 0. 0. 0. 10. 2.\r\n"
     "1\r\n0 5. 1. -2. 10.\r\n"},
    {"OneCycleAfterAnotherKeepsTheInitialLevel",
     "G0 X0 Y0 Z10\nG99 G81 X1 Y1 Z-2 R2 F100\nG98 G82 X2 Z-3 R3 P1\nG0 X0\n", false,
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 1. 1. -2. 0 100. 0. 0. 0. 0. 10. 2.\r\n"
     "81\r\n0 2. 1. -3. 0 -32000. 0. 0. 0. 0. 10. 3.\r\n"
     "80\r\n\r\n"
     "0\r\n0 0. 1. 10. -1.\r\n",
     "0\r\n0 0. 0. 10. -1.\r\n"
     "81\r\n0 1. 1. -2. 0 100. 0. 0. 0. 0. 10. 2.\r\n"
     "81\r\n0 2. 1. -3. 0 -32000. 0. 0. 0. 0. 10. 3.\r\n"
     "80\r\n\r\n"},
    {"ProgramEndSkipsTheRest", "G0 X1\nM30\nG0 X5\n", false, "0\r\n0 1. 0. 0. -1.\r\n",
     "0\r\n0 1. 0. 0. -1.\r\n"
     "0\r\n0 5. 0. 0. -1.\r\n"},
    {"UnitsSwitchConvertsIntoTheStartingUnits", "G21 G0 X10\nG20 G0 X1\nG1 Y1 F10\nG21 G0 X5\n",
     false,
     "0\r\n0 10. 0. 0. -1.\r\n"
     "0\r\n0 25.4 0. 0. -1.\r\n"
     "1\r\n0 25.4 25.4 0. 254.\r\n"
     "0\r\n0 5. 25.4 0. -32000.\r\n",
     "0\r\n0 10. 0. 0. -1.\r\n"
     "0\r\n0 1. 0. 0. -1.\r\n"
     "1\r\n0 1. 1. 0. 10.\r\n"
     "0\r\n0 5. 1. 0. -32000.\r\n"},
};

// Makes one test for each row, so adding a row is enough to add a test. A full name reads
// Rules/StandardReadingTest.WritesTheRecordsOfEachReading/FullCircleByIJRunsAsProgrammed, and can
// be given to --gtest_filter to run that row alone.
INSTANTIATE_TEST_SUITE_P(Rules, StandardReadingTest, testing::ValuesIn(standardCases),
                         [](const testing::TestParamInfo<StandardCase>& info) {
                           // Without this function GoogleTest would number the tests by their
                           // place in the table, and inserting a row would rename those after it.
                           return std::string(info.param.name);
                         });

// A second file of one conversion starts in G90, with no shift and not
// ended, and goes on from the position the first one left.
TEST(StandardReading, EachFileStartsAbsoluteUnshiftedAndNotEnded) {
  // Both texts must go through this one object, in this order; a new conversion for the second
  // would have nothing to reset.
  Conversion conversion = StandardConversion(false);
  // Leaves all three states behind. G92 X0 at X10 sets a shift of 10, G91 X1 then moves to 11, and
  // M30 ends the program, so X50 gives no record.
  EXPECT_EQ(ConvertText(conversion, "G0 X10\nG92 X0\nG91 G0 X1\nM30\nG0 X50\n"),
            "0\r\n0 10. 0. 0. -1.\r\n0\r\n0 11. 0. 0. -1.\r\n");
  // X tells the possible leftovers apart: it would be 13 if G91 still held (11 + 2) and 12 if only
  // the shift did (10 + 2), and there would be no record at all if the program still counted as
  // ended.
  EXPECT_EQ(ConvertText(conversion, "G0 X2 Y1\n"), "0\r\n0 2. 1. 0. -1.\r\n");
}

// The message line after a conversion says which reading was used.
TEST(StandardReading, SummaryLineNamesTheReading) {
  // Filled in by hand, without running a conversion, so this checks only the wording of the line.
  FileReport file;
  file.nciName = "part.NCI";
  file.nciWritten = true;
  EXPECT_EQ(SummaryLineText(file, 80).find("--standard"), std::string::npos);
  // The only change between the two calls, so the added words can come from nothing else.
  file.summary.standardReading = true;
  // The searched text runs on into the warning count, which pins the place of the option's name
  // directly before it as well as its presence. The count is 0 because the report was given no
  // warnings.
  EXPECT_NE(SummaryLineText(file, 80).find("--standard, 0 warnings"), std::string::npos)
      << SummaryLineText(file, 80);
}

}  // namespace
