// The records an observer of the conversion sees in numbers: one for each
// record of the NCI text, of the same kind, with the values the text is
// made from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conversion.h"
#include "tests/differential_cases.h"
#include "tests/engine_convert.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct Seen {
  std::vector<NciRecord> records;
  std::vector<uint32_t> lines;  // onLine's line numbers
};

ConversionObserver Watching(Seen& seen) {
  ConversionObserver observer;
  observer.context = &seen;
  observer.onLine = [](void* context, const TextString&, uint32_t number) {
    static_cast<Seen*>(context)->lines.push_back(number);
  };
  observer.onRecord = [](void* context, const NciRecord& record) {
    static_cast<Seen*>(context)->records.push_back(record);
  };
  return observer;
}

// The code lines of an NCI text (every other line; the tool-change header's
// 1011 to 1013 belong to its 1001 or 1002).
std::vector<int> RecordCodes(const std::string& nci) {
  std::vector<int> codes;
  size_t start = 0;
  bool codeLine = true;
  while (start < nci.size()) {
    size_t end = nci.find("\r\n", start);
    if (codeLine) {
      int code = std::stoi(nci.substr(start, end - start));
      if (code < 1011 || code > 1013) codes.push_back(code);
    }
    codeLine = !codeLine;
    start = end + 2;
  }
  return codes;
}

std::vector<int> Kinds(const Seen& seen) {
  std::vector<int> kinds;
  for (const NciRecord& record : seen.records) kinds.push_back(static_cast<int>(record.kind));
  return kinds;
}

TEST(ObservedRecords, AreTheRecordsOfTheTextOnEveryRandomProgram) {
  std::vector<std::string> inputs = testing_support::DifferentialCaseInputs();
  TempDir dir;
  for (const std::string& input : inputs) {
    Seen seen;
    ConversionObserver observer = Watching(seen);
    Conversion conversion;
    testing_support::ConvertFile(conversion, input, dir.File("out.nci"), &observer);
    EXPECT_EQ(Kinds(seen), RecordCodes(ReadFileBytes(dir.File("out.nci")))) << input;
    // Every line seen before it is converted, counted from 1.
    ASSERT_FALSE(seen.lines.empty());
    EXPECT_EQ(seen.lines.front(), 1u);
    EXPECT_EQ(seen.lines.back(), seen.lines.size());
    EXPECT_EQ(seen.records.back().line, seen.lines.size()) << input;
  }
}

TEST(ObservedRecords, CarryTheNumbersOfEachKind) {
  TempDir dir;
  WriteFileBytes(dir.File("in.nc"),
                 "T2 S1200 M8 G0 Z1.\n"              // 1: first tool change
                 "G41 G1 X1. Y2. F10.\n"             // 2: linear, compensation, feed
                 "Y5. Z0\n"                          // 3: nothing new: comp and feed unchanged
                 "G18 G2 X2. Z1. I1. K0\n"           // 4: arc in XZ (direction exchanged)
                 "G17 G0 Z3.\n"                      // 5: rapid
                 "G83 X4. Y4. Z-1. R.5 Q.2 P1500\n"  // 6: cycle start
                 "X5.\n"                             // 7: cycle repeat
                 "G80\n");                           // 8: cancel
  Seen seen;
  ConversionObserver observer = Watching(seen);
  Conversion conversion;
  testing_support::ConvertFile(conversion, dir.File("in.nc"), dir.File("out.nci"), &observer);
  ASSERT_EQ(Kinds(seen), (std::vector<int>{1001, 1, 1, 3, 0, 81, 100, 80, 1003}));
  const std::vector<NciRecord>& r = seen.records;

  EXPECT_EQ(r[0].tool, 2);
  EXPECT_EQ(r[0].spindleSpeed, 1200);
  EXPECT_EQ(r[0].coolant, 1);
  EXPECT_EQ(r[0].z, 1.0);
  EXPECT_FALSE(r[0].hasFeed);
  EXPECT_EQ(r[0].line, 1u);

  EXPECT_EQ(r[1].cutterComp, 41);
  EXPECT_TRUE(r[1].hasFeed);
  EXPECT_EQ(r[1].feed, 10.0);
  EXPECT_EQ(r[1].startZ, 1.0);
  EXPECT_EQ(r[1].x, 1.0);
  EXPECT_EQ(r[1].y, 2.0);
  EXPECT_EQ(r[1].tool, 2);
  // The text marks the feed unchanged; the number says the line gave none.
  EXPECT_FALSE(r[2].hasFeed);
  EXPECT_LT(r[2].feed, 0.0);
  EXPECT_EQ(r[2].startY, 2.0);
  EXPECT_EQ(r[2].y, 5.0);

  // The whole centre, though the text holds the start Y in its place.
  EXPECT_EQ(r[3].plane, NciPlane::XZ);
  EXPECT_EQ(r[3].line, 4u);
  EXPECT_NEAR(r[3].centreX, 1.0, 1e-12);
  EXPECT_EQ(r[3].centreY, 5.0);
  EXPECT_NEAR(r[3].centreZ, 1.0, 1e-12);

  EXPECT_EQ(r[5].cycleType, 1);
  EXPECT_EQ(r[5].levelR, 0.5);
  EXPECT_EQ(r[5].initialZ, 3.0);
  EXPECT_EQ(r[5].dwell, 1);
  EXPECT_EQ(r[5].peck, 0.2);
  EXPECT_EQ(r[6].x, 5.0);
  EXPECT_EQ(r[6].startX, 4.0);
  EXPECT_EQ(r[8].line, 8u);
}

}  // namespace
