#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/file_reading.h"
#include "tests/test_support.h"

namespace {

using testing_support::FileReading;
using testing_support::LinesOf;
using testing_support::PutInSink;
using testing_support::ReadEveryLine;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class ReadLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReadLineTest, SplitsLines) {
  EXPECT_EQ(LinesOf(GetParam().bytes), GetParam().lines);
}

const LineCase lineCases[] = {
    {"ZeroBytes", "", {""}},
    {"LfOnly", "A\nB\n", {"A", "B"}},
    {"CrLf", "A\r\nB\r\n", {"A", "B"}},
    {"CrOnly", "A\rB\r", {"A", "B"}},
    {"NoFinalLineEnd", "A\nB", {"A", "B"}},
    {"EmptyLinesKept", "\n\r\n\rX", {"", "", "", "X"}},
    {"LfCrIsTwoLineEnds", "A\n\rB", {"A", "", "B"}},
    {"CrCrLf", "A\r\r\nB", {"A", "", "B"}},
    {"EndMarkMidFile",
     "A\nB\x1a"
     "C\nD\n",
     {"A", "B"}},
    {"EndMarkAtLineStart", "A\n\x1aZ", {"A"}},
    {"EndMarkFirst",
     "\x1a"
     "A\n",
     {""}},
    {"OtherControlsAreCharacters", "A\tB\x01\x7f\n", {"A\tB\x01\x7f"}},
    {"LongLineIsCut", std::string(300, 'x') + "\nB\n", {std::string(255, 'x'), "B"}},
};

INSTANTIATE_TEST_SUITE_P(TextFile, ReadLineTest, testing::ValuesIn(lineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TextFile, LinesAcrossBufferBoundaries) {
  // A CR as the last byte of one buffer and its LF as the first of the next,
  // and a line that runs over the boundary.
  std::string bytes(TextFileBufferSize - 1, 'a');
  bytes[100] = '\n';
  bytes += "\r\nNEXT\n";
  bytes += std::string(TextFileBufferSize, 'b') + "\nEND";
  std::vector<std::string> lines = LinesOf(bytes);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string(100, 'a'));
  EXPECT_EQ(lines[1], std::string(255, 'a'));
  EXPECT_EQ(lines[2], "NEXT");
  EXPECT_EQ(lines[3], std::string(255, 'b'));
  EXPECT_EQ(lines[4], "END");
}

TEST(TextFile, LineEndsAndEndMarksAtEveryPlaceAroundARefill) {
  // The file is read in pieces a little smaller than the buffer; every place
  // near its size is tried, so one of them puts the CR last in a piece and
  // its LF first in the next, and the end mark first in a piece.
  const std::string longLine(255, 'a');
  for (int at = TextFileBufferSize - 40; at <= TextFileBufferSize + 2; ++at) {
    std::string head(static_cast<size_t>(at), 'a');
    EXPECT_EQ(LinesOf(head + "\r\nNEXT"), (std::vector<std::string>{longLine, "NEXT"})) << at;
    EXPECT_EQ(LinesOf(head + "\n\x1aMORE\n"), (std::vector<std::string>{longLine})) << at;
    EXPECT_EQ(LinesOf(head + "\x1a\nMORE\n"), (std::vector<std::string>{longLine})) << at;
  }
}

// Reads the bytes both ways, each through a TextFile that read before what
// it read first.
void ExpectQuickReadsAsFull(const std::string& before, const std::string& bytes) {
  TempDir dir;
  WriteFileBytes(dir.File("before.nc"), before);
  WriteFileBytes(dir.File("in.nc"), bytes);
  TextFile quickFile, fullFile;
  ReadEveryLine(quickFile, dir.File("before.nc"), ReadNextLine);
  ReadEveryLine(fullFile, dir.File("before.nc"), ReadNextLineInFull);
  FileReading quick = ReadEveryLine(quickFile, dir.File("in.nc"), ReadNextLine);
  FileReading full = ReadEveryLine(fullFile, dir.File("in.nc"), ReadNextLineInFull);
  EXPECT_TRUE(quick == full) << bytes.size() << " bytes after " << before.size();
}

TEST(TextFile, QuickRoadReadsAsTheFullOne) {
  // Lines of every length up to past the cut, with every kind of line end,
  // control characters and now and then an end mark, over several buffers.
  std::mt19937 random(2026);
  std::uniform_int_distribution<int> length(0, 300);
  std::uniform_int_distribution<int> pick(0, 99);
  for (int file = 0; file < 12; ++file) {
    std::string bytes;
    while (bytes.size() < 3 * TextFileBufferSize) {
      int n = length(random);
      for (int i = 0; i < n; ++i) {
        int p = pick(random);
        bytes += p == 0 ? '\t' : p == 1 ? '\0' : p == 2 ? '\x7f' : static_cast<char>('A' + p % 26);
      }
      int end = pick(random);
      bytes += end < 40 ? "\r\n" : end < 70 ? "\n" : end < 95 ? "\r" : end < 99 ? "\n\r" : "";
    }
    // The end mark somewhere in the last buffer of every other file.
    if (file % 2 == 1) bytes[bytes.size() - static_cast<size_t>(pick(random)) - 1] = '\x1a';
    ExpectQuickReadsAsFull("", bytes);
  }
  // Short lines with a CR LF at every place around a refill, and files whose
  // last line has no line end, read after a file that left line ends in the
  // buffer past their bytes.
  std::string shortLines;
  while (shortLines.size() < TextFileBufferSize - 60) shortLines += "N10 G1 X1\n";
  for (size_t at = TextFileBufferSize - 40; at <= TextFileBufferSize + 2; ++at) {
    std::string head = shortLines + std::string(at - shortLines.size(), 'a');
    ExpectQuickReadsAsFull("", head + "\r\nNEXT\r");
  }
  ExpectQuickReadsAsFull(std::string(200, '\n'), "X1");
  ExpectQuickReadsAsFull(std::string(200, '\r'), "X1\r\nX2\r");
  ExpectQuickReadsAsFull(shortLines + shortLines, shortLines + "X1");
}

TEST(TextFile, WritesTextAndCrLfThroughTheBuffer) {
  TextFile nciFile;
  TempDir dir;
  BindFile(nciFile, MakeText(dir.File("out.nci")));
  ASSERT_EQ(CreateForWriting(nciFile), 0);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    PutInSink(FileSink(nciFile), "line " + std::to_string(i) + "\r\n");
    expected += "line " + std::to_string(i) + "\r\n";
    // Text put together in place: only the committed bytes count, however
    // much room was asked for.
    char* room = SinkRoom(FileSink(nciFile), 5000);
    std::string part = "part " + std::to_string(i);
    std::string withRest = part + "rest";
    std::memcpy(room, withRest.data(), withRest.size());
    SinkCommit(FileSink(nciFile), static_cast<int>(part.size()));
    expected += part;
  }
  std::string big(3 * TextFileBufferSize + 7, 'z');
  PutInSink(FileSink(nciFile), big);
  expected += big;
  EXPECT_EQ(CloseFile(nciFile), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.nci")), expected);
}

// A replacement of many megabytes has its bytes started on their way to the
// disk while it is written; what arrives is every byte, once the commit put
// it in the old file's place. A device is written as it is, with no such hint.
TEST(TextFile, LargeReplacementIsWrittenBackOnTheWayAndArrivesWhole) {
  TempDir dir;
  WriteFileBytes(dir.File("out.nci"), "old contents");
  TextFile nciFile;
  BindFile(nciFile, MakeText(dir.File("out.nci")));
  ASSERT_EQ(CreateReplacing(nciFile), 0);
  EXPECT_TRUE(nciFile.writesBackEarly);
  std::string expected;
  std::mt19937 random(7);
  for (int i = 0; expected.size() < 13u << 20; ++i) {
    std::string line = "1\r\n" + std::to_string(random()) + " " + std::to_string(i) + "\r\n";
    PutInSink(FileSink(nciFile), line);
    expected += line;
  }
  EXPECT_GT(nciFile.writtenBackTo, 8 << 20);
  EXPECT_EQ(ReadFileBytes(dir.File("out.nci")), "old contents");
  EXPECT_EQ(CloseFile(nciFile), 0);
  EXPECT_TRUE(ReadFileBytes(dir.File("out.nci")) == expected);

  BindFile(nciFile, MakeText("/dev/null"));
  ASSERT_EQ(CreateReplacing(nciFile), 0);
  EXPECT_FALSE(nciFile.writesBackEarly);
  PutInSink(FileSink(nciFile), std::string(5 << 20, 'x'));
  EXPECT_EQ(nciFile.writtenBackTo, 0);
  EXPECT_EQ(CloseFile(nciFile), 0);
}

TEST(TextFile, CreateEmptiesAnExistingFile) {
  TextFile nciFile;
  TempDir dir;
  WriteFileBytes(dir.File("out.nci"), "old contents");
  BindFile(nciFile, MakeText(dir.File("out.nci")));
  ASSERT_EQ(CreateForWriting(nciFile), 0);
  CloseFile(nciFile);
  EXPECT_EQ(ReadFileBytes(dir.File("out.nci")), "");
}

TEST(TextFile, OpenFailuresReturnTheErrorNumber) {
  TextFile ncFile;
  TextFile nciFile;
  TempDir dir;
  BindFile(ncFile, MakeText(dir.File("missing.nc")));
  EXPECT_EQ(OpenForReading(ncFile), ENOENT);
  BindFile(nciFile, MakeText(dir.File("no/such/dir/out.nci")));
  EXPECT_EQ(CreateForWriting(nciFile), ENOENT);
}

// Failures are handed back; the program's top level reports them (see
// program_run_test for the report and the exit code).
TEST(TextFile, FailedWriteGivesTheErrorNumber) {
  TextFile nciFile;
  BindFile(nciFile, MakeText("/dev/full"));
  ASSERT_EQ(CreateForWriting(nciFile), 0);
  PutInSink(FileSink(nciFile), "1003\r\n");
  // The final drain is a write too.
  EXPECT_EQ(CloseFile(nciFile), ENOSPC);
  // A failure while the buffer is drained on the way stays with the sink.
  ASSERT_EQ(CreateForWriting(nciFile), 0);
  PutInSink(FileSink(nciFile), std::string(TextFileBufferSize + 1, 'x'));
  EXPECT_EQ(FileSink(nciFile).error, ENOSPC);
  EXPECT_EQ(CloseFile(nciFile), ENOSPC);
}

TEST(TextFile, FailedReadGivesTheErrorNumber) {
  TextFile ncFile;
  TempDir dir;
  BindFile(ncFile, MakeText(dir.path));
  ASSERT_EQ(OpenForReading(ncFile), 0);
  TextString line;
  bool got = false;
  EXPECT_EQ(ReadNextLine(ncFile, line, got), EISDIR);
  CloseFile(ncFile);
}

}  // namespace
