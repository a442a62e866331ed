// The second reading of a line for its diagnostics: the words as the block
// reader makes them, each with its byte in the line, and the marks of what
// the block reader passes over.
#include "engine/line_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string Words(const LineScan& scan) {
  std::string out;
  for (int n = 0; n < scan.wordCount; ++n) {
    const ScannedWord& word = scan.words[n];
    if (!out.empty()) out += ' ';
    out += word.letter;
    out += WordNumberText(scan, word);
    out += '@';
    out += std::to_string(word.offset);
  }
  return out;
}

struct WordCase {
  const char* line;
  const char* words;
};

TEST(LineScan, WordsFollowTheBlockReadersRules) {
  const WordCase cases[] = {
      {"N10 G1 X1.5 Y-2", "N10@0 G1@4 X1.5@7 Y-2@12"},
      // Lower case is read, spaces inside a number join it, comments cut.
      {"g 9 1 x1 (y2) z3", "G91@0 X1@6"},
      {"X1 ! Y2", "X1@0"},
      // Characters outside block text are dropped, not word breaks.
      {"X1;Y2#3[4]", "X1@0 Y234@3"},
      {"", ""},
  };
  for (const WordCase& test : cases) {
    LineScan scan;
    ScanLine(test.line, scan);
    EXPECT_EQ(Words(scan), test.words) << test.line;
  }
}

struct MarkCase {
  const char* line;
  int LineScan::*mark;
  int offset;
};

TEST(LineScan, MarksStandWhereTheirByteIs) {
  const MarkCase cases[] = {
      {"G1 X1 ; Y5", &LineScan::semicolon, 6},
      // A ";" with nothing read after it, or inside a comment, is no mark.
      {"G1 X1 ;", &LineScan::semicolon, NoMark},
      {"G1 X1 ; ", &LineScan::semicolon, NoMark},
      {"G1 X1 (a ; Y5)", &LineScan::semicolon, NoMark},
      {"G1 X#1", &LineScan::parameter, 4},
      {"G1 X1 (#1)", &LineScan::parameter, NoMark},
      {"G1 X[1+2]", &LineScan::expression, 4},
      {"G1 X10 @45", &LineScan::polar, 7},
      {"G1 ^30 X1", &LineScan::polar, 3},
      {"G1 X1 (a) Y5", &LineScan::commentWords, 10},
      {"G1 X1 (a) (b) Y5", &LineScan::commentWords, 14},
      {"G1 X1 (a) 5", &LineScan::commentWords, NoMark},
      {"G1 X1 (a) ; Y5", &LineScan::commentWords, NoMark},
      {"G1 X1 (a", &LineScan::commentWords, NoMark},
      {"G1 X1 !a) Y5", &LineScan::commentWords, NoMark},
      {"G1 X1\x01", &LineScan::notText, 5},
      {"(\x7F) G1", &LineScan::notText, 1},
      {"G1\tX1\f", &LineScan::notText, NoMark},
      {"o100 call", &LineScan::subprogramWord, 0},
      {"O<probe> SUB", &LineScan::subprogramWord, 0},
      {"  o100 endsub", &LineScan::subprogramWord, 2},
      {"O2000 (PROGRAM)", &LineScan::subprogramWord, NoMark},
      {"O100 CALLS", &LineScan::subprogramWord, NoMark},
  };
  for (const MarkCase& test : cases) {
    LineScan scan;
    ScanLine(test.line, scan);
    EXPECT_EQ(scan.*test.mark, test.offset) << test.line;
  }
}

// Comments of every length around eight bytes, with the byte or word to
// find at every place in them: the first byte that is not text counts
// wherever it stands, tabs, form feeds and bytes of UTF-8 characters are
// text, and a word after the ")" is found however long the comment.
TEST(LineScan, LongCommentsKeepTheirMarks) {
  struct Byte {
    char byte;
    bool notText;
  };
  const Byte bytes[] = {{'\x01', true}, {'\x1F', true}, {'\x7F', true},  {'\0', true},
                        {'\t', false},  {'\f', false},  {'\xC3', false}, {'\x80', false}};
  for (int length = 1; length <= 40; ++length) {
    for (int at = 0; at < length; ++at) {
      for (const Byte& b : bytes) {
        std::string line = "G1 X1 (" + std::string(length, 'c') + ")";
        line[7 + at] = b.byte;
        LineScan scan;
        ScanLine(line, scan);
        EXPECT_EQ(scan.notText, b.notText ? 7 + at : NoMark) << length << " " << at;
        if (b.notText) {
          EXPECT_EQ(scan.notTextByte, static_cast<unsigned char>(b.byte));
        }
        // Only the first one counts.
        line += '\x02';
        ScanLine(line, scan);
        EXPECT_EQ(scan.notText, b.notText ? 7 + at : static_cast<int>(line.size()) - 1);
      }
    }
    // What follows the comment, and where in it the word is (-1: none).
    const std::pair<const char*, int> afters[] = {
        {" Y5", 1}, {"Y5", 0}, {" 5", -1}, {" (d) Y5", 5}, {" ; Y5", -1}};
    for (const auto& [after, word] : afters) {
      std::string comment = "G1 X1 (" + std::string(length, 'c') + ")";
      LineScan scan;
      ScanLine(comment + after, scan);
      EXPECT_EQ(scan.commentWords, word < 0 ? NoMark : static_cast<int>(comment.size()) + word)
          << comment + after;
    }
    // Not closed: no words after it.
    LineScan scan;
    ScanLine("G1 X1 (" + std::string(length, 'c') + " Y5", scan);
    EXPECT_EQ(scan.commentWords, NoMark) << length;
  }
}

struct CodeCase {
  const char* text;
  bool readable;
  int tenths;
};

TEST(LineScan, CodeNumbersInTenths) {
  const CodeCase cases[] = {
      {"91", true, 910},    {"91.1", true, 911}, {"01", true, 10},    {"0", true, 0},
      {"92.10", true, 921}, {"1.", true, 10},    {"", false, 0},      {"-1", false, 0},
      {".5", false, 0},     {"1.2.3", false, 0}, {"12345", false, 0}, {"1.25", false, 0},
  };
  for (const CodeCase& test : cases) {
    int tenths = -1;
    EXPECT_EQ(ReadCodeTenths(test.text, tenths), test.readable) << test.text;
    if (test.readable) {
      EXPECT_EQ(tenths, test.tenths) << test.text;
    }
  }
}

}  // namespace
