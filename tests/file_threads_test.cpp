// A large file read ahead and written behind on threads of its own gives
// what one thread gives: the same lines, figures and bytes, the same errors,
// and an existing output left as it was after a failed write. Built also on
// its own under ThreadSanitizer by tests/tsan/run_tsan.sh.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "tests/file_reading.h"
#include "tests/test_support.h"

namespace {

using testing_support::FileReading;
using testing_support::PutInSink;
using testing_support::ReadEveryLine;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The bytes a read takes at most: a file of more is read ahead.
constexpr size_t ReadBytes = TextFileBufferSize - 16;

// Lines of every length up to past the cut, with every kind of line end.
std::string RandomLines(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> length(0, 300);
  std::uniform_int_distribution<int> pick(0, 99);
  std::string bytes;
  while (bytes.size() < size) {
    int n = length(random);
    for (int i = 0; i < n; ++i) bytes += static_cast<char>('A' + pick(random) % 26);
    int end = pick(random);
    bytes += end < 40 ? "\r\n" : end < 70 ? "\n" : end < 95 ? "\r" : "\n\r";
  }
  return bytes;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct ReadCase {
  const char* name;
  std::string bytes;
};

TEST(FileThreads, ReadingAheadReadsAsOneThread) {
  std::string big = RandomLines(1u << 20, 1);
  std::string marked = big;
  marked[5 * ReadBytes + 17] = '\x1a';  // ends the input well after the thread started
  std::string late = big;
  late[late.size() - 3] = '\x1a';
  const ReadCase cases[] = {
      {"Empty", ""},
      {"OneBufferLess", std::string(ReadBytes - 1, 'a') + "\r\nB"},
      {"OneBufferExactly", std::string(ReadBytes - 2, 'a') + "\r\n"},
      {"CrLfAcrossTheFirstRefill", std::string(ReadBytes - 1, 'a') + "\r\nB\r\n"},
      {"CrLfAcrossALaterRefill", std::string(4 * ReadBytes - 1, 'a') + "\r\nB\r\n"},
      {"Megabyte", big},
      {"EndMarkMidway", marked},
      {"EndMarkNearTheEnd", late},
  };
  TempDir dir;
  // One TextFile each way for all the files, as the program keeps one.
  TextFile threaded, single;
  threaded.usesThreads = true;
  for (const ReadCase& c : cases) {
    WriteFileBytes(dir.File("in.nc"), c.bytes);
    bool readAhead = false;
    FileReading ahead = ReadEveryLine(threaded, dir.File("in.nc"),
                                      [&](TextFile& file, TextString& line, bool& got) {
                                        readAhead = readAhead || file.readsAhead;
                                        return ReadNextLine(file, line, got);
                                      });
    FileReading one = ReadEveryLine(single, dir.File("in.nc"), ReadNextLine);
    EXPECT_TRUE(ahead == one) << c.name;
    // Also once the file is closed.
    EXPECT_EQ(BytesAfterEndMark(threaded), BytesAfterEndMark(single)) << c.name;
    EXPECT_EQ(readAhead, c.bytes.size() >= ReadBytes) << c.name;
    EXPECT_FALSE(threaded.readsAhead) << c.name;  // stopped at the close
  }
}

// A file left half read (the conversion stopped) and one that grew after it
// was opened: the next file through the same TextFile starts clean, and the
// growth is seen as one thread sees it.
TEST(FileThreads, ReadingAheadStopsAndSeesAGrowingFile) {
  TempDir dir;
  std::string big = RandomLines(2u << 20, 2);
  WriteFileBytes(dir.File("big.nc"), big);
  WriteFileBytes(dir.File("small.nc"), "G0 X1\nG1 Y2\n");
  TextFile file;
  file.usesThreads = true;
  BindFile(file, MakeText(dir.File("big.nc")));
  ASSERT_EQ(OpenForReading(file), 0);
  TextString line;
  bool got = false;
  for (int i = 0; i < 3000 && ReadNextLine(file, line, got) == 0 && got; ++i) {
  }
  EXPECT_TRUE(file.readsAhead);
  EXPECT_EQ(ReadEveryLine(file, dir.File("small.nc"), ReadNextLine).lines,
            (std::vector<std::string>{"G0 X1", "G1 Y2"}));

  for (bool threads : {true, false}) {
    WriteFileBytes(dir.File("grows.nc"), big);
    TextFile growing;
    growing.usesThreads = threads;
    BindFile(growing, MakeText(dir.File("grows.nc")));
    ASSERT_EQ(OpenForReading(growing), 0);
    std::ofstream(dir.File("grows.nc"), std::ios::app | std::ios::binary) << "G1 X9\n";
    long lines = 0;
    while (ReadNextLine(growing, line, got) == 0 && got) ++lines;
    EXPECT_EQ(View(line), "G1 X9") << threads;
    CloseFile(growing);
    EXPECT_TRUE(ChangedWhileRead(growing)) << threads;
    EXPECT_EQ(growing.bytesRead, static_cast<long long>(big.size() + 6)) << threads;
  }
}

TEST(FileThreads, WritingBehindWritesEveryByte) {
  TempDir dir;
  WriteFileBytes(dir.File("out.nci"), "old contents");
  TextFile file;
  file.usesThreads = true;
  // Twice through the same TextFile: a replacement, then a plain file.
  for (bool replacing : {true, false}) {
    BindFile(file, MakeText(dir.File("out.nci")));
    ASSERT_EQ(replacing ? CreateReplacing(file) : CreateForWriting(file), 0);
    std::string expected;
    std::mt19937 random(replacing ? 3 : 4);
    for (int i = 0; expected.size() < 9u << 20; ++i) {
      std::string text = std::to_string(random()) + " " + std::to_string(i) + "\r\n";
      if (i % 5000 == 0) text += std::string(random() % 20000, 'w');
      PutInSink(FileSink(file), text);
      expected += text;
    }
    EXPECT_TRUE(file.writesBehind) << replacing;
    if (replacing) {
      EXPECT_EQ(ReadFileBytes(dir.File("out.nci")), "old contents");
    }
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_FALSE(file.writesBehind);
    EXPECT_TRUE(ReadFileBytes(dir.File("out.nci")) == expected) << replacing;
  }
  // A device is written directly.
  BindFile(file, MakeText("/dev/null"));
  ASSERT_EQ(CreateReplacing(file), 0);
  PutInSink(FileSink(file), std::string(1 << 20, 'x'));
  EXPECT_FALSE(file.writesBehind);
  EXPECT_EQ(CloseFile(file), 0);
}

// A write that fails on the writing thread (the file size limit: EFBIG)
// reaches the sink and the close, and the replaced file stays as it was with
// no temporary file left.
TEST(FileThreads, FailedWriteBehindKeepsTheOldFile) {
  TempDir dir;
  WriteFileBytes(dir.File("out.nci"), "old contents");
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limit = before;
  limit.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  struct sigaction ignore {
  }, was{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &was);

  TextFile file;
  file.usesThreads = true;
  BindFile(file, MakeText(dir.File("out.nci")));
  ASSERT_EQ(CreateReplacing(file), 0);
  std::string line(100, 'x');
  line += "\r\n";
  int put = 0;
  while (FileSink(file).error == 0 && put < 200000) {
    PutInSink(FileSink(file), line);
    ++put;
  }
  EXPECT_TRUE(file.writesBehind);
  EXPECT_EQ(FileSink(file).error, EFBIG);
  EXPECT_EQ(CloseFile(file), EFBIG);

  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &was, nullptr);
  EXPECT_EQ(ReadFileBytes(dir.File("out.nci")), "old contents");
  EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"out.nci"});
}

}  // namespace
