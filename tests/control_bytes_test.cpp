// Lines holding control characters, long ones across the read buffer's
// edge: only CR, LF and code 26 end a line, whatever else the line holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_file.h"
#include "tests/test_support.h"

namespace {

using testing_support::LinesOf;

// One read fills the buffer but for the 16 bytes kept free.
constexpr size_t ReadSize = TextFileBufferSize - 16;

TEST(ControlBytes, OnlyLineEndsAndTheEndMarkEndALineOfControlCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"NUL run over several buffers, then CR LF",
       std::string(200000, '\0') + "\r\nB\n",
       {std::string(255, '\0'), "B"}},
      {"tabs after a letter, then LF",
       "A" + std::string(70000, '\t') + "\nC",
       {"A" + std::string(254, '\t'), "C"}},
      {"controls of every kind in a short line",
       "\x01x\x02\x1b\x19y\rz",
       {"\x01x\x02\x1b\x19y", "z"}},
      {"end mark after a control run",
       "\x01" + std::string(100000, '\x02') + "\x1a" + "rest",
       {"\x01" + std::string(254, '\x02')}},
      {"CR at a buffer's end, LF at the next one's start",
       nul + std::string(ReadSize - 2, 'x') + "\r\nD",
       {nul + std::string(254, 'x'), "D"}},
      {"control as the last byte of a buffer, line end after it",
       std::string(ReadSize - 1, 'x') + nul + "\nE",
       {std::string(255, 'x'), "E"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.bytes), c.lines) << c.name;
}

}  // namespace
