/*
 * Checks the UTF-8 decoder, the character width table and the functions that split, step through
 * and cut text by screen cells. The tests go from the bottom up: bytes to code points, code points
 * to width classes, then clusters of a character and its marks, and last whole strings measured or
 * cut to a number of cells. Fixed tables pin chosen results, while the exhaustive and random tests
 * compare two routes to the same answer, such as decoding against encoding or stepping forward
 * against stepping backward. The helpers between the tests turn a text into a list of clusters or
 * boundaries, so that whole walks can be compared at once.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/char_width.h"
#include "base/char_width_table.h"

namespace {

// Leaves a space after the last byte too, which is why the messages below can put "piece" or "in"
// straight after it.
std::string Hex(std::string_view bytes) {
  std::string out;
  char digits[4];
  // The bytes must be unsigned here: a negative char would be widened with its sign, and %02X
  // would then give eight digits instead of two.
  for (unsigned char b : bytes) {
    // Two digits, a space and the closing null fill the four bytes of digits exactly.
    std::snprintf(digits, sizeof digits, "%02X ", b);
    out += digits;
  }
  return out;
}

TEST(Utf8Decode, SequencesAndWhatIsNotOne) {
  struct Case {
    std::string bytes;
    // In a row that is not valid this is the value of the first byte alone and length is 1, so a
    // reader moves on by a single byte: E2 82 78 gives 0xE2, and the next decode starts at 82.
    uint32_t codePoint;
    int length;
    bool valid;
  };
  const Case cases[] = {
      {"A", 'A', 1, true},
      {"\x7F", 0x7F, 1, true},
      {"\xC2\x80", 0x80, 2, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"\xDF\xBF", 0x7FF, 2, true},
      {"\xE0\xA0\x80", 0x800, 3, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xED\x9F\xBF", 0xD7FF, 3, true},
      {"\xEE\x80\x80", 0xE000, 3, true},
      {"\xEF\xBF\xBF", 0xFFFF, 3, true},
      {"\xF0\x90\x80\x80", 0x10000, 4, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      // Overlong forms.
      {"\xC0\x80", 0xC0, 1, false},
      {"\xC1\xBF", 0xC1, 1, false},
      {"\xE0\x80\x80", 0xE0, 1, false},
      {"\xE0\x9F\xBF", 0xE0, 1, false},
      {"\xF0\x80\x80\x80", 0xF0, 1, false},
      {"\xF0\x8F\xBF\xBF", 0xF0, 1, false},
      // Surrogates, and past the last code point.
      {"\xED\xA0\x80", 0xED, 1, false},
      {"\xED\xBF\xBF", 0xED, 1, false},
      {"\xF4\x90\x80\x80", 0xF4, 1, false},
      {"\xF5\x80\x80\x80", 0xF5, 1, false},
      {"\xFF", 0xFF, 1, false},
      // Stray continuation bytes, sequences cut short or broken off.
      {"\x80", 0x80, 1, false},
      {"\xBF\xBF", 0xBF, 1, false},
      {"\xC3", 0xC3, 1, false},
      {"\xE2\x82", 0xE2, 1, false},
      {"\xF0\x9F\x98", 0xF0, 1, false},
      {"\xC3x", 0xC3, 1, false},
      {"\xE2\x82x", 0xE2, 1, false},
      {"\xF0\x9F\x98x", 0xF0, 1, false},
      {"\xE2\xC3\xA9", 0xE2, 1, false},
  };
  for (const Case& c : cases) {
    Utf8Char got = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(got.codePoint, c.codePoint) << Hex(c.bytes);
    EXPECT_EQ(got.length, c.length) << Hex(c.bytes);
    EXPECT_EQ(got.valid, c.valid) << Hex(c.bytes);
  }
}

TEST(Utf8Decode, EveryCodePointComesBackFromItsEncoding) {
  char out[4];
  for (uint32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
    // Surrogates have no UTF-8 form, so there is nothing to bring back for D800 to DFFF.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
    int length = EncodeUtf8(codePoint, out);
    // The encoder's length bounds the view, because out still holds bytes of longer encodings or
    // none at all past it.
    Utf8Char got = DecodeUtf8(std::string_view(out, static_cast<size_t>(length)), 0);
    // An assertion that ends the test at the first failure; otherwise a broken decoder could
    // report over a million code points.
    ASSERT_TRUE(got.valid && got.codePoint == codePoint && got.length == length)
        << std::hex << codePoint;
  }
}

TEST(Utf8Decode, AnyTwoLeadingBytesDecodeOnlyToTheShortestForm) {
  // Whatever the first two bytes, a valid result is the one encoding of a
  // code point outside the surrogates; the rest are bytes of their own.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // The two trailing 80 bytes let a three or four byte sequence complete, so the second byte
      // decides whether it is valid. E0 A0 80 decodes to U+0800 with length 3, while E0 9F 80 is
      // overlong and gives just the byte E0.
      const char bytes[4] = {static_cast<char>(first), static_cast<char>(second), '\x80', '\x80'};
      std::string_view text(bytes, 4);
      Utf8Char got = DecodeUtf8(text, 0);
      if (!got.valid) {
        ASSERT_EQ(got.length, 1);
        ASSERT_EQ(got.codePoint, static_cast<uint32_t>(first));
        continue;
      }
      ASSERT_FALSE(got.codePoint >= 0xD800 && got.codePoint <= 0xDFFF) << first << " " << second;
      char again[4];
      int length = EncodeUtf8(got.codePoint, again);
      ASSERT_EQ(length, got.length) << first << " " << second;
      // Equal bytes, not only equal length, prove that the decoder took the shortest form and read
      // no bits from outside it.
      ASSERT_EQ(std::string_view(again, static_cast<size_t>(length)), text.substr(0, length));
    }
  }
}

TEST(CharWidthTable, WidthsOfCharactersTerminalsAgreeOn) {
  struct Case {
    uint32_t codePoint;
    CharWidthClass width;
  };
  // Control characters differ by range: 0x01 counts as narrow, but 0x85 and 0x9B are hidden, as
  // are line separators and direction marks such as 0x2028 and 0x202E.
  const Case cases[] = {
      {'A', NarrowChar},       {0x01, NarrowChar},       {0xE9, NarrowChar},
      {0xAD, NarrowChar},      {0x20AC, NarrowChar},     {0x2500, NarrowChar},
      {0x2764, NarrowChar},    {0xE000, NarrowChar},     {0x10FFFF, NarrowChar},
      {0x0301, ZeroWidthChar}, {0x0489, ZeroWidthChar},  {0x200B, ZeroWidthChar},
      {0x200D, ZeroWidthChar}, {0xFE0F, ZeroWidthChar},  {0x1160, ZeroWidthChar},
      {0x302A, ZeroWidthChar}, {0xE0100, ZeroWidthChar}, {0x4E2D, WideChar},
      {0x3042, WideChar},      {0x30A2, WideChar},       {0xAC00, WideChar},
      {0x3000, WideChar},      {0xFF21, WideChar},       {0x1F600, WideChar},
      {0x231A, WideChar},      {0x20000, WideChar},      {0x2FFFD, WideChar},
      {0x9FFF, WideChar},      {0x85, HiddenChar},       {0x9B, HiddenChar},
      {0x2028, HiddenChar},    {0x202E, HiddenChar},     {0x2067, HiddenChar},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharWidth(c.codePoint), c.width) << std::hex << c.codePoint;
  }
}

TEST(CharWidthTable, RangesAreSortedAndApart) {
  auto check = [](const CodePointRange* ranges, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i) {
      EXPECT_LE(ranges[i].first, ranges[i].last) << name << " " << i;
      if (i > 0) {
        // Neighbouring ranges must leave a gap of at least one code point, so ranges that touch
        // have to be merged: after 10 to 20, a range starting at 21 fails and one starting at 22
        // passes.
        EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << name << " " << i;
      }
    }
  };
  check(ZeroWidthRanges, std::size(ZeroWidthRanges), "zero");
  check(WideRanges, std::size(WideRanges), "wide");
  check(HiddenRanges, std::size(HiddenRanges), "hidden");
}

struct Piece {
  std::string bytes;
  int width;
  // Set for a plain ASCII character as well as for a stray byte, but not once a mark joins it: "a"
  // has it, "e" with an acute accent does not.
  bool codePageByte;
  // Marks with no character to join, at the start of the text or after a byte that takes none;
  // they still fill one cell.
  bool marksOnly;
};

std::vector<Piece> Clusters(std::string_view text) {
  std::vector<Piece> pieces;
  // The step is the cluster's own length, so a cluster of length zero would keep this loop from
  // ending.
  for (int i = 0; i < static_cast<int>(text.size());) {
    TextCluster c = ClusterAt(text, i);
    EXPECT_EQ(c.start, i);
    pieces.push_back(
        {std::string(text.substr(static_cast<size_t>(i), static_cast<size_t>(c.length))), c.width,
         c.codePageByte, c.marksOnly});
    i += c.length;
  }
  return pieces;
}

std::vector<int> BoundariesForward(std::string_view text) {
  std::vector<int> at{0};
  // The assignment inside push_back both records the boundary and moves the loop on; the end of
  // the text is recorded last, so "ab" gives 0, 1, 2.
  for (int i = 0; i < static_cast<int>(text.size());) at.push_back(i = NextClusterStart(text, i));
  return at;
}

std::vector<int> BoundariesBackward(std::string_view text) {
  std::vector<int> at{static_cast<int>(text.size())};
  for (int i = static_cast<int>(text.size()); i > 0;) {
    // Inserting at the front keeps the list ascending, so it can be compared directly with the
    // forward one; an empty text gives the single boundary 0 both ways.
    at.insert(at.begin(), i = PreviousClusterStart(text, i));
  }
  return at;
}

TEST(TextClusters, CharacterWithItsMarksOrOneByte) {
  const std::string eAcute = "\xC3\xA9";
  const std::string acute = "\xCC\x81";
  const std::string zhong = "\xE4\xB8\xAD";
  struct Case {
    std::string text;
    std::vector<Piece> pieces;
  };
  // The heart followed by U+FE0F stays one cell wide: the selector joins it as a mark and does not
  // widen it.
  const Case cases[] = {
      {"ab", {{"a", 1, true, false}, {"b", 1, true, false}}},
      {"pi" + eAcute, {{"p", 1, true, false}, {"i", 1, true, false}, {eAcute, 1, false, false}}},
      {"e" + acute + "x", {{"e" + acute, 1, false, false}, {"x", 1, true, false}}},
      {eAcute + acute + "\xCC\x82", {{eAcute + acute + "\xCC\x82", 1, false, false}}},
      {acute + "a", {{acute, 1, false, true}, {"a", 1, true, false}}},
      {zhong + "\xE6\x96\x87", {{zhong, 2, false, false}, {"\xE6\x96\x87", 2, false, false}}},
      {"\xF0\x9F\x98\x80", {{"\xF0\x9F\x98\x80", 2, false, false}}},
      {"\xE2\x9D\xA4\xEF\xB8\x8F", {{"\xE2\x9D\xA4\xEF\xB8\x8F", 1, false, false}}},
      // Bytes that start no valid sequence are cells of their own, and do
      // not take the marks after them.
      {"\xC3x", {{"\xC3", 1, true, false}, {"x", 1, true, false}}},
      {"\xE2\x82", {{"\xE2", 1, true, false}, {"\x82", 1, true, false}}},
      {"\xED\xA0\x80",
       {{"\xED", 1, true, false}, {"\xA0", 1, true, false}, {"\x80", 1, true, false}}},
      {"\xFF" + acute, {{"\xFF", 1, true, false}, {acute, 1, false, true}}},
      {"\x01" + acute, {{"\x01", 1, true, false}, {acute, 1, false, true}}},
      // Characters never sent to a terminal show as their bytes.
      {"\xC2\x85" + acute,
       {{"\xC2", 1, true, false}, {"\x85", 1, true, false}, {acute, 1, false, true}}},
      {"a\xE2\x80\xAE",
       {{"a", 1, true, false},
        {"\xE2", 1, true, false},
        {"\x80", 1, true, false},
        {"\xAE", 1, true, false}}},
  };
  for (const Case& c : cases) {
    std::vector<Piece> got = Clusters(c.text);
    // The sizes must match before the loop below indexes both lists.
    ASSERT_EQ(got.size(), c.pieces.size()) << Hex(c.text);
    int cells = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bytes, c.pieces[i].bytes) << Hex(c.text) << "piece " << i;
      EXPECT_EQ(got[i].width, c.pieces[i].width) << Hex(c.text) << "piece " << i;
      EXPECT_EQ(got[i].codePageByte, c.pieces[i].codePageByte) << Hex(c.text) << "piece " << i;
      EXPECT_EQ(got[i].marksOnly, c.pieces[i].marksOnly) << Hex(c.text) << "piece " << i;
      // Sums the widths from the table, not those just measured, so TextCells is held to the
      // expected values.
      cells += c.pieces[i].width;
    }
    EXPECT_EQ(TextCells(c.text), cells) << Hex(c.text);
    EXPECT_EQ(BoundariesBackward(c.text), BoundariesForward(c.text)) << Hex(c.text);
  }
}

// Going backward is the harder direction, since a continuation byte may end a character or stand
// alone. The pieces can also join into something new: E2 82 followed by 80 is one valid character,
// while 80 after "a" is a cell of its own.
TEST(TextClusters, StepsBackLandWhereStepsForwardDo) {
  // Texts strung together from pieces that meet in every odd way: cut
  // sequences, marks after bytes, wide characters, hidden characters.
  const std::string pieces[] = {"a",
                                " ",
                                "\x01",
                                "\xC3\xA9",
                                "\xCC\x81",
                                "\xE4\xB8\xAD",
                                "\xF0\x9F\x98\x80",
                                "\xC3",
                                "\xE2\x82",
                                "\x80",
                                "\xBF\xBF",
                                "\xF0\x9F\x98",
                                "\xC2\x85",
                                "\xE2\x80\xAE",
                                "\xED\xA0\x80",
                                "\xEF\xB8\x8F",
                                "\xE1\x85\xA0",
                                "\xFF"};
  // The fixed seed repeats the same texts on each run, so a failing one can be reproduced.
  std::mt19937 random(13);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int count = static_cast<int>(random() % 8) + 1;
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    ASSERT_EQ(BoundariesBackward(text), BoundariesForward(text)) << Hex(text);
    int cells = 0;
    for (const Piece& p : Clusters(text)) cells += p.width;
    ASSERT_EQ(TextCells(text), cells) << Hex(text);
  }
}

TEST(TextCells, CutsNeverSplitACharacter) {
  const std::string zhong = "\xE4\xB8\xAD";
  struct Case {
    std::string text;
    int room;
    int bytes;
    // May be less than room, when the next character is wide: three wide characters in 3 cells
    // give 3 bytes and 2 cells, with the last cell left unused.
    int cells;
  };
  // Marks cost bytes but no cells, so an accented "e" of 3 bytes fits in room 1. A cut sequence
  // counts byte by byte: the euro sign and then E2 fill room 2 with 3 + 1 = 4 bytes.
  const Case cases[] = {
      {"abcdef", 3, 3, 3},
      {"abc", 10, 3, 3},
      {"", 5, 0, 0},
      {"abc", 0, 0, 0},
      {zhong + zhong + zhong, 3, 3, 2},
      {zhong + zhong + zhong, 4, 6, 4},
      {zhong, 1, 0, 0},
      {"a" + zhong, 2, 1, 1},
      {"e\xCC\x81"
       "e\xCC\x81",
       1, 3, 1},
      {"pi\xC3\xA8"
       "ce",
       3, 4, 3},
      {"a\xC3"
       "b",
       2, 2, 2},
      {"\xE2\x82\xAC\xE2\x82", 2, 4, 2},
  };
  for (const Case& c : cases) {
    CellCut cut = CutToCells(c.text, c.room);
    EXPECT_EQ(cut.bytes, c.bytes) << Hex(c.text) << "in " << c.room;
    EXPECT_EQ(cut.cells, c.cells) << Hex(c.text) << "in " << c.room;
  }
}

TEST(TextCells, TailsNeverStartInsideACharacter) {
  const std::string zhong = "\xE4\xB8\xAD";
  struct Case {
    std::string text;
    int room;
    int bytes;
    int cells;
  };
  // The count runs from the end of the text. With room 5, two wide characters take 4 cells and the
  // slash before them the fifth, 7 bytes in all; with room 3 the second wide character no longer
  // fits, which leaves 3 bytes and 2 cells.
  const Case cases[] = {
      {"/home/cnc/part.nc", 7, 7, 7},
      {"abc", 10, 3, 3},
      {"abc", 0, 0, 0},
      {"/x/" + zhong + zhong, 3, 3, 2},
      {"/x/" + zhong + zhong, 5, 7, 5},
      {"/x/pie\xCC\x81"
       "ce",
       3, 5, 3},
      {"\xC3\xA9t\xC3\xA9\xC3", 2, 3, 2},
  };
  for (const Case& c : cases) {
    CellCut tail = TailInCells(c.text, c.room);
    EXPECT_EQ(tail.bytes, c.bytes) << Hex(c.text) << "in " << c.room;
    EXPECT_EQ(tail.cells, c.cells) << Hex(c.text) << "in " << c.room;
  }
}

TEST(TextCells, AsciiTestSeesAHighByteAnywhere) {
  // Starts at length 0, where the empty text counts as ASCII and takes no cells.
  for (int length = 0; length <= 20; ++length) {
    std::string text(static_cast<size_t>(length), 'x');
    EXPECT_TRUE(IsAsciiText(text));
    EXPECT_EQ(TextCells(text), length);
    for (int at = 0; at < length; ++at) {
      std::string high = text;
      // 0x80 is the lowest byte that is not ASCII. Trying it at each position of each length would
      // expose a scan that reads several bytes at a time and skips the remainder.
      high[static_cast<size_t>(at)] = '\x80';
      EXPECT_FALSE(IsAsciiText(high)) << length << " " << at;
    }
  }
}

}  // namespace
