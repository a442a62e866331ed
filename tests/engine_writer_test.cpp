/*
 * Compares the text of NCI records with what short NC programs should give. A table drives one
 * parameterised test, where a record is a code line and a parameter line, both ended by CR LF. A
 * second test builds 3000 random moves and keeps its own model of position and feed beside them to
 * predict the whole output. The last two cover what the table leaves out: the end record of an
 * empty file, and the limits of the dwell value, called directly.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/block_reader.h"
#include "engine/machine_state.h"
#include "engine/nci_number.h"
#include "engine/nci_writer.h"
#include "tests/engine_convert.h"
#include "tests/test_support.h"

namespace {

using testing_support::ConvertText;

// The three constant header records and the code line of a first tool change; a case adds the
// parameter line itself. The text must end in exactly 1001 and CR LF, six characters, because
// cases with later tool changes cut those off with substr and put 1002 in their place. It must
// also stay above writerCases, which reads it while being initialised: within one source file that
// happens in order of definition.
const std::string Header1001 =
    "1011\r\n0. 0. 0. 0. 0. 0. 0. 0. 0. 0.\r\n1012\r\n0 0 0 0 0 0 0 0 0 0\r\n"
    "1013\r\n0 0. 0. 0 0 0. 0. 0. 0 0\r\n1001\r\n";

struct WriterCase {
  const char* name;
  std::string nc;
  std::string nci;  // without the end record
};

class WriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterTest, WritesTheRecords) {
  EXPECT_EQ(ConvertText(GetParam().nc), GetParam().nci) << GetParam().nc;
}

// The last number of a move record is the feed: -32000. stands for a block without F, and -1. for
// a feed equal to the one before. The remembered feed starts as absent, so a first G1 X1. gives
// -1. In FeedIsTheBlocksOwn, F10. is written as 10.; X2. has no F, which differs from 10, so it
// gives -32000.; X3. has none either, matches, and gives -1. The 81 records do not shorten a
// repeated feed: they show -32000. again.
const WriterCase writerCases[] = {
    {"NoToolWordNoHeader", "T0\nG1 X1.\n", "1\r\n0 1. 0. 0. -1.\r\n"},
    {"FirstRapid", "G0 X1. Y2.\n", "0\r\n0 1. 2. 0. -1.\r\n"},
    {"FeedIsTheBlocksOwn", "G1 X1. F10.\nX2.\nX3.\n",
     "1\r\n0 1. 0. 0. 10.\r\n1\r\n0 2. 0. 0. -32000.\r\n1\r\n0 3. 0. 0. -1.\r\n"},
    {"CompensationChangeIsWritten", "G1 X1.\nG41 D1 X2.\nX3.\nG40 X4.\n",
     "1\r\n0 1. 0. 0. -1.\r\n1\r\n41 2. 0. 0. -1.\r\n1\r\n0 3. 0. 0. -1.\r\n"
     "1\r\n40 4. 0. 0. -1.\r\n"},
    {"ToolChangeLineWritesOnlyTheHeader", "T2 S1200 M8 G0 Z1.\nX1.\n",
     Header1001 + "0 1 1 2 0 0 0 1200 -32000. 1 0. 0. 1. 0. 0. 0. 0 0\r\n0\r\n0 1. 0. 1. -1.\r\n"},
    // The header's z, not the last rapid's, is the next cycle's initial level.
    {"ToolChangeSetsTheInitialLevel", "G0 Z2.\nG1 Z1.\nT1\nG81 X1. Z-1.\n",
     "0\r\n0 0. 0. 2. -1.\r\n1\r\n0 0. 0. 1. -1.\r\n" + Header1001 +
         "0 1 1 1 0 0 0 0 -32000. 0 0. 0. 1. 0. 0. 0. 0 0\r\n"
         "81\r\n0 1. 0. -1. 0 -32000. 0. 0. 0. 0. 1. 0.\r\n"},
    {"LaterToolChangesAre1002", "T1\nT1\nT200\nT200\nT1\n",
     Header1001 + "0 1 1 1 0 0 0 0 -32000. 0 0. 0. 0. 0. 0. 0. 0 0\r\n" +
         Header1001.substr(0, Header1001.size() - 6) +
         "1002\r\n0 1 1 200 0 0 0 0 -32000. 0 0. 0. 0. 0. 0. 0. 0 0\r\n" +
         Header1001.substr(0, Header1001.size() - 6) +
         "1002\r\n0 1 1 1 0 0 0 0 -32000. 0 0. 0. 0. 0. 0. 0. 0 0\r\n"},
    {"RepeatedPositionWritesNothing", "G1 X1.\nX1.\nG18 Y0\nG19 X1.\nG18 Y3.\nG19 X2.\n",
     "1\r\n0 1. 0. 0. -1.\r\n1\r\n0 1. 3. 0. -1.\r\n1\r\n0 2. 3. 0. -1.\r\n"},
    {"DrillCycle", "G0 Z1.\nG81 X1. Y1. Z-.5 R.1 F5.\nX2.\n",
     "0\r\n0 0. 0. 1. -1.\r\n81\r\n0 1. 1. -0.5 0 5. 0. 0. 0. 0. 1. 0.1\r\n"
     "100\r\n0 2. 1. -0.5 0.1\r\n"},
    {"CycleRepeatsOnlyWhereTheLineMoves", "G81 X1. Z-1. R.1\nM9\nS1000 M3\nX2.\n",
     "81\r\n0 1. 0. -1. 0 -32000. 0. 0. 0. 0. 0. 0.1\r\n100\r\n0 2. 0. -1. 0.1\r\n"},
    {"CancelThenRapidThenNewCycle", "G83 X1. Z-1. Q.2 P1500\nG80\nG0 Z1.\nG83 X2. Z-1.\n",
     "81\r\n1 1. 0. -1. 1 -32000. 0.2 0.2 0. 0. 0. 0.\r\n80\r\n\r\n0\r\n0 1. 0. 1. -1.\r\n"
     "81\r\n1 2. 0. -1. 1 -32000. 0.2 0.2 0. 0. 1. 0.\r\n"},
    {"RapidAfterCycleCancelsIt", "G81 X1. Z-1.\nG0 Z2.\nZ3.\n",
     "81\r\n0 1. 0. -1. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n80\r\n\r\n0\r\n0 1. 0. 3. -1.\r\n"},
    // The rapid that became a cancel still gives the next cycle its initial level.
    {"CancellingRapidSetsTheInitialLevel", "G81 X1. Z-1.\nG0 Z5.\nG81 X2. Z-1.\n",
     "81\r\n0 1. 0. -1. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n80\r\n\r\n"
     "81\r\n0 2. 0. -1. 0 -32000. 0. 0. 0. 0. 5. 0.\r\n"},
    {"RapidAfterCycleThatDoesNotMove", "G81 X1. Z-1.\nG0\nX2.\n",
     "81\r\n0 1. 0. -1. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n80\r\n\r\n"},
    {"FeedAfterCycleWritesNoCancel", "G81 X1. Z-1.\nG1 X2.\n",
     "81\r\n0 1. 0. -1. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n1\r\n0 2. 0. -1. -1.\r\n"},
    {"CancelRepeatsWhileModal", "G80\nX1.\nM9\n", "80\r\n\r\n80\r\n\r\n80\r\n\r\n"},
    {"EmptyLinesWriteNothingAndKeepTheMotion", "G1 X1.\n\n(NOTE)\n%\nX2.\n",
     "1\r\n0 1. 0. 0. -1.\r\n1\r\n0 2. 0. 0. -1.\r\n"},
    {"ArcsMarkTheCompensationLikeMoves",
     "G0 X10. Y10.\nG41 G2 X11. Y11. R1.\nG3 X12. Y10. R1.\nG40 G1 X13.\n",
     "0\r\n0 10. 10. 0. -1.\r\n2\r\n0 41 11. 11. 11. 10. 0. -1.\r\n"
     "3\r\n0 0 12. 10. 12. 11. 0. -1.\r\n1\r\n40 13. 10. 0. -1.\r\n"},
    {"ArcInG18WritesTheStartYAsCentre1", "Y5.\nG18 G2 X1. Z1. I1. K0\n",
     "1\r\n0 0. 5. 0. -1.\r\n3\r\n1 0 1. 5. 5. 1. 1. -1.\r\n"},
    {"ArcInG19WritesTheStartXAsCentre2", "X7.\nG19 G3 Y1. Z1. J0 K1.\n",
     "1\r\n0 7. 0. 0. -1.\r\n3\r\n2 0 7. 1. 0. 7. 1. -1.\r\n"},
    {"ArcThatDoesNotMoveIsWritten", "G2 X0 Y0 I-1. F2.\n", "2\r\n0 0 0. 0. -1. 0. 0. 2.\r\n"},
    {"DwellRoundsThenTruncates",
     "G82 X1. P999\nG0 X0\nG82 X1. P1499.5\nG0 X0\nG82 X1. P-2500\n"
     "G0 X0\nG82 X1. P1" +
         std::string(20, '0') + "\n",
     "81\r\n0 1. 0. 0. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n80\r\n\r\n"
     "81\r\n0 1. 0. 0. 1 -32000. 0. 0. 0. 0. 0. 0.\r\n80\r\n\r\n"
     "81\r\n0 1. 0. 0. -2 -32000. 0. 0. 0. 0. 0. 0.\r\n80\r\n\r\n"
     "81\r\n0 1. 0. 0. 32767 -32000. 0. 0. 0. 0. 0. 0.\r\n"},
    {"CycleTypes", "G73 X1.\nG74 X2.\nG75 X3.\nG76 X4.\nG84 X5.\nG85 X6.\nG89 X7.\n",
     "81\r\n2 1. 0. 0. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n"
     "81\r\n3 2. 0. 0. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n"
     "81\r\n4 3. 0. 0. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n"
     "81\r\n5 4. 0. 0. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n"
     "81\r\n3 5. 0. 0. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n"
     "81\r\n4 6. 0. 0. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n"
     "81\r\n5 7. 0. 0. 0 -32000. 0. 0. 0. 0. 0. 0.\r\n"},
    // Only an exactly equal feed is marked unchanged, though both are written 10.
    {"FeedsAreComparedExactly", "G1 X1. F10.\nX2. F10.0000000000001\nX3. F10.0000000000001\n",
     "1\r\n0 1. 0. 0. 10.\r\n1\r\n0 2. 0. 0. 10.\r\n1\r\n0 3. 0. 0. -1.\r\n"},
    {"NumberTextIsRoundedFromTheShortestDigits", "G1 X1.00000000005 Y-.0000000000003\n",
     "1\r\n0 1.0000000001 -0. 0. -1.\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Records, WriterTest, testing::ValuesIn(writerCases),
                         [](const testing::TestParamInfo<WriterCase>& info) {
                           // GoogleTest makes this part of the test name, so it must be unique in
                           // the table and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Values that repeat in a field and move between fields, and texts too long
// to be kept for the next record.
TEST(WriteMoveRecord, NumbersAgreeWithTheirTextsOverManyRecords) {
  const char* values[] = {"0",
                          "-0",
                          "1.",
                          "-1.",
                          "1.5",
                          "-.2359",
                          "7.7187",
                          "32000",
                          "12.3456789012345",
                          ".000000000001",
                          "123456789012345678901",
                          "-100000000000000000000"};
  // The fixed seed gives the same program on every run with the same standard library, so a
  // failure can be repeated.
  std::mt19937 random(2026);
  std::uniform_int_distribution<size_t> pick(0, std::size(values) - 1);
  std::string nc;
  std::string expected;
  // The model starts as the engine does: at the origin, with an absent feed, so that a first move
  // without a feed is expected to show -1.
  double x = 0, y = 0, z = 0, lastFeed = AbsentRealValue;
  // Uses the engine's own number formatter, so this test checks that the right number lands in the
  // right field, not how digits are chosen. The returned length bounds the text; no terminator is
  // relied on.
  auto text = [](double value) {
    char chars[NciNumberMaxLength];
    return std::string(chars, static_cast<size_t>(NciNumberChars(value, chars)));
  };
  // The value starts as absent, so a word that stores nothing counts as a missing one.
  auto read = [](const char* word) {
    double value = AbsentRealValue;
    ReadRealText(word, value);
    return value;
  };
  for (int n = 0; n < 3000; ++n) {
    const char* words[4] = {values[pick(random)], values[pick(random)], values[pick(random)],
                            values[pick(random)]};
    nc +=
        std::string("G1 X") + words[0] + " Y" + words[1] + " Z" + words[2] + " F" + words[3] + "\n";
    // A word that reads as absent keeps the position; an absent feed is
    // written as the absent value.
    double nx = read(words[0]), ny = read(words[1]), nz = read(words[2]);
    if (nx == AbsentRealValue) nx = x;
    if (ny == AbsentRealValue) ny = y;
    if (nz == AbsentRealValue) nz = z;
    double feed = read(words[3]);
    // A block that does not move writes no record, and its feed must not be remembered either.
    // After a record with F1.5, a standing block with F32000 is passed over, and a following move
    // with F1.5 still gives -1. Since 0 and -0 compare equal, a change of sign alone is no move
    // and leaves the old value in place.
    if (nx == x && ny == y && nz == z) continue;
    x = nx;
    y = ny;
    z = nz;
    expected += "1\r\n0 " + text(x) + " " + text(y) + " " + text(z) + " " +
                (feed == lastFeed ? "-1." : text(feed)) + "\r\n";
    lastFeed = feed;
  }
  // One conversion takes all the blocks, so anything kept from one record for the next is put to
  // the test.
  EXPECT_EQ(ConvertText(nc), expected);
}

TEST(WriteEndRecord, AnEmptyFileHoldsOnlyTheEndRecord) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.File("in.nc"), "");
  testing_support::ConvertFile(dir.File("in.nc"), dir.File("out.nci"));
  EXPECT_EQ(testing_support::ReadFileBytes(dir.File("out.nci")), "1003\r\n0. 0. 0.\r\n");
}

// The argument is rounded to a whole number, divided by 1000 with the fraction dropped, then held
// within 16 bits. 999 gives 0, but 999.5 first becomes 1000 and gives 1. 32767999 still gives
// 32767 by division alone, while 32768000 would give 32768 and is held at 32767.
TEST(DwellOf, SaturatesTo16Bits) {
  EXPECT_EQ(DwellOf(1500), 1);
  EXPECT_EQ(DwellOf(999), 0);
  EXPECT_EQ(DwellOf(999.5), 1);
  EXPECT_EQ(DwellOf(-999.5), -1);
  EXPECT_EQ(DwellOf(32767999), 32767);
  EXPECT_EQ(DwellOf(32768000), 32767);
  EXPECT_EQ(DwellOf(-32768999), -32768);
  // Far outside every integer type: the limit has to apply before the conversion to an integer,
  // which is undefined in C++ for a double out of range.
  EXPECT_EQ(DwellOf(-1e149), -32768);
  EXPECT_EQ(DwellOf(1e149), 32767);
}

}  // namespace
