/*
 * Checks the step that turns a raw NC line into block text with an index of its words, and the
 * readers that turn a word's text into a real or a 16-bit number. Tables of worked cases fix the
 * rules; beside them, seeded random runs set IndexBlock, the SSE2 reader of plain lines and the
 * real-number readers against plain versions written here. An index goes with the text it was made
 * for: WordText needs both, and the plain-line index is used with the raw line instead of the
 * block.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "engine/block_reader.h"
#include "engine/machine_state.h"
#include "engine/plain_line.h"

namespace {

TextString NormaliseBlock(const TextString& line) {
  TextString block;
  BlockWords words;
  IndexBlock(line, block, words);
  return block;
}

// The value read, or AbsentRealValue (which the reader refuses) for none.
double ReadReal(std::string_view text) {
  double value = 0;
  return ReadRealText(text, value) ? value : AbsentRealValue;
}
// AbsentValue can stand for a refusal because a text that wraps to that very number is refused as
// well.
int ReadInteger(std::string_view text) {
  int16_t value = 0;
  return ReadIntegerText(text, value) ? value : AbsentValue;
}

struct NormalCase {
  std::string line;
  std::string block;
};

// Only '(' and '!' end the line, so the Y2 after (PASS) is lost, while characters such as ; = : #
// / and % vanish from between the words and the text behind them stays.
TEST(NormaliseBlock, MakesTheCompactUpperCaseBlockText) {
  const NormalCase cases[] = {
      {"g1 x1.5 y-2. f20. (first cut)", "G1X1.5Y-2.F20."},
      {"G1 X1 (PASS) Y2", "G1X1"},
      {"X1 ! note", "X1"},
      {"(SETUP SHEET)", ""},
      {"%", ""},
      {"/", ""},
      {"\t\t\t", ""},
      {"", ""},
      {"N10\tG0;X=1:Y#2/Z%3", "N10G0X1Y2Z3"},
      {"x1\x01\x7f\x80\xc4y2", "X1Y2"},  // control and high codes are dropped
      {"+-.09azAZ", "+-.09AZAZ"},
      {"X1)Y2", "X1Y2"},  // a closing parenthesis ends nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(View(NormaliseBlock(MakeText(c.line))), c.block) << c.line;
  }
}

TEST(NormaliseBlock, KeepsAll255CharactersOfALongLine) {
  std::string line(255, '1');
  line[0] = 'x';
  EXPECT_EQ(View(NormaliseBlock(MakeText(line))), "X" + std::string(254, '1'));
}

struct WordCase {
  std::string block;
  char letter;
  std::string text;
};

// The first word with a letter counts, so X1X2 gives 1. A missing word and a word without a number
// both give an empty text; HasWord tells them apart.
TEST(IndexBlock, WordTextIsTheTextUpToTheNextCapitalOfTheFirstWord) {
  const WordCase cases[] = {
      {"X1.5Y2", 'X', "1.5"}, {"X1.5Y2", 'Y', "2"},   {"X1.5Y2", 'Z', ""}, {"XY1", 'X', ""},
      {"X1X2", 'X', "1"},     {"G1X", 'X', ""},       {"X5G1Y", 'G', "1"}, {"T01", 'T', "01"},
      {"T-1", 'T', "-1"},     {"S12.5", 'S', "12.5"}, {"T", 'T', ""},      {"X-.5", 'X', "-.5"},
      {"X.", 'X', "."},       {"X1-2", 'X', "1-2"},   {"", 'X', ""},
  };
  for (const auto& c : cases) {
    // A block text indexes as itself, also in place.
    TextString line = MakeText(c.block);
    TextString block;
    BlockWords words;
    IndexBlock(line, block, words);
    EXPECT_EQ(WordText(block, words, c.letter), c.text) << c.block << " " << c.letter;
    IndexBlock(line, line, words);
    EXPECT_EQ(View(line), c.block);
    EXPECT_EQ(WordText(line, words, c.letter), c.text) << c.block << " " << c.letter;
  }
}

// The block text and its index the plain way: upper-case, cut at the
// comment, keep the block characters, then find each letter's first word.
struct PlainBlock {
  std::string text;
  // Set by a comment start, by one of ; # [ ] ^ @ and by control codes other than tab and form
  // feed. Dropped characters such as % and / and codes from 128 up leave it false.
  bool marked = false;
};
PlainBlock IndexPlainly(std::string_view line) {
  PlainBlock block;
  // The unsigned type keeps codes from 128 up out of the test for codes below 32, which a negative
  // char would pass.
  for (unsigned char c : line) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c == '(' || c == '!') {
      block.marked = true;
      break;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      block.text += static_cast<char>(c);
    } else if (std::string_view(";#[]^@").find(static_cast<char>(c)) != std::string_view::npos ||
               (c < 32 && c != '\t' && c != '\f') || c == 127) {
      // The character goes but the reading goes on: X1;Y2 gives X1Y2 with the mark set.
      block.marked = true;
    }
  }
  return block;
}

TEST(IndexBlock, AgreesWithThePlainStepsOnManyLines) {
  // The fixed seed makes a run repeatable with the same compiler and library; the distributions
  // may draw other numbers elsewhere.
  std::mt19937 random(7);
  // Mostly what NC lines hold, now and then anything at all.
  const std::string usual =
      "0123456789012345678901234567890123456789...---+  \t xyzXYZgGiIjJfFnNrR(!;,/)";
  std::uniform_int_distribution<size_t> pick(0, usual.size() - 1);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> digit('0', '9');
  // Or lines as programs write them: capital letters, each with a number,
  // parted by blanks, now and then with a slip (a blank inside a number, a
  // number first, a plus sign, a small letter, a tab, any byte), up to
  // about 70 bytes.
  const std::string letters = "NGXYZIJKFRMST";
  const std::string slips = " +x\t1.-";
  std::uniform_int_distribution<size_t> pickLetter(0, letters.size() - 1);
  std::uniform_int_distribution<size_t> pickSlip(0, slips.size() - 1);
  auto programLine = [&] {
    std::string line(percent(random) < 10 ? 1 : 0, ' ');
    // Each turn adds one word, with a chance of 12 in 100 to stop before it. A word may be a bare
    // letter, as both digit counts start at 0.
    while (line.size() < 70 && percent(random) < 88) {
      line += letters[pickLetter(random)];
      if (percent(random) < 30) line += '-';
      for (int k = percent(random) % 4; k > 0; --k) line += static_cast<char>(digit(random));
      if (percent(random) < 70) line += '.';
      for (int k = percent(random) % 6; k > 0; --k) line += static_cast<char>(digit(random));
      if (percent(random) < 5)
        line.insert(percent(random) % (line.size() + 1), 1, slips[pickSlip(random)]);
      if (percent(random) < 2) {
        line.insert(percent(random) % (line.size() + 1), 1, static_cast<char>(anyByte(random)));
      }
      line.append(percent(random) % 3, ' ');
    }
    return line;
  };
  for (int n = 0; n < 100000; ++n) {
    std::string line;
    if (n % 2 == 0) {
      line = programLine();
    } else {
      int length = percent(random) < 10 ? 240 + percent(random) % 16 : percent(random) % 60;
      for (int k = 0; k < length; ++k) {
        line += percent(random) < 3 ? static_cast<char>(anyByte(random)) : usual[pick(random)];
      }
    }
    // The bytes past the line's length are digits, which must count for nothing.
    TextString text = MakeText(line);
    for (int k = text.length; k < MaxTextLength; ++k)
      text.chars[k] = static_cast<char>(digit(random));
    PlainBlock plain = IndexPlainly(line);
    TextString block;
    BlockWords words;
    IndexBlock(text, block, words);
    ASSERT_EQ(View(block), plain.text) << line;
    ASSERT_EQ(words.marked, plain.marked) << line;
    // In place the same.
    TextString again = text;
    BlockWords wordsAgain;
    IndexBlock(again, again, wordsAgain);
    ASSERT_EQ(View(again), plain.text) << line;
    for (unsigned char letter = 'A'; letter <= 'Z'; ++letter) {
      size_t first = plain.text.find(static_cast<char>(letter));
      bool twice = first != std::string::npos &&
                   plain.text.find(static_cast<char>(letter), first + 1) != std::string::npos;
      ASSERT_EQ(HasWord(words, letter), first != std::string::npos) << line;
      // Bit 0 stands for A and bit 25 for Z, so a second X sets bit 23.
      ASSERT_EQ(((words.repeated >> (letter - 'A')) & 1u) != 0, twice) << line;
      ASSERT_EQ(HasWord(wordsAgain, letter), first != std::string::npos) << line;
      if (first == std::string::npos) continue;
      size_t end = plain.text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", first + 1);
      // For the last word end is npos, and the count wraps to a huge number that substr cuts to
      // the rest. In G1X5 the X gives first 2 and the text 5; the G gives first 0, end 2 and the
      // text 1.
      std::string_view expected = std::string_view(plain.text).substr(first + 1, end - first - 1);
      ASSERT_EQ(WordText(block, words, letter), expected) << line << " " << letter;
      ASSERT_EQ(WordText(again, wordsAgain, letter), expected) << line << " " << letter;
    }
#if defined(__SSE2__)
    // The interpreter's quick road, which reads a plain line's words where
    // they are in the line and leaves the N words out: the same words and
    // texts, the block untouched.
    TextString untouched;
    BlockWords inLine;
    // A false return means that this reader does not take the line, and nothing more is expected
    // of it. The continue ends the turn, so checks meant for every line belong above it.
    if (!IndexPlainLine<true, true>(text, untouched, inLine)) continue;
    ASSERT_EQ(untouched.length, 0) << line;
    ASSERT_FALSE(inLine.marked) << line;
    ASSERT_EQ(inLine.lineNumbersLeftOut, HasWord(words, 'N')) << line;
    // A line of N words alone, such as N10, has no bit present yet is not empty, so the flag for
    // left-out line numbers must be asked too.
    ASSERT_EQ(inLine.present == 0 && !inLine.lineNumbersLeftOut, plain.text.empty()) << line;
    ASSERT_EQ(inLine.present, words.present & ~LetterBit('N')) << line;
    ASSERT_EQ(inLine.repeated, words.repeated & ~LetterBit('N')) << line;
    for (unsigned char letter = 'A'; letter <= 'Z'; ++letter) {
      if (letter == 'N' || !HasWord(words, letter)) continue;
      ASSERT_EQ(WordText(text, inLine, letter), WordText(block, words, letter))
          << line << " " << letter;
    }
#endif
  }
}

struct RealCase {
  std::string text;
  double value;
};

TEST(ReadRealText, ReadsSignedDecimalsAndRefusesTheRest) {
  // A sign counts only in front, and one point is enough, even alone, for 0. The text -32000 gives
  // the absent marker itself and is refused, while 32000 and -32000.0000001 are ordinary values.
  const RealCase cases[] = {
      {"1", 1.0},
      {"1.", 1.0},
      {"1.5", 1.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"+2", 2.0},
      {".", 0.0},
      {"", AbsentRealValue},
      {"-", AbsentRealValue},
      {"1.2.3", AbsentRealValue},
      {"1-2", AbsentRealValue},
      {"--1", AbsentRealValue},
      {"-32000", AbsentRealValue},
      {"-32000.000", AbsentRealValue},
      {"32000", 32000.0},
      {"-1.2345", -1.2345},
      {"0.1", 0.1},
      {"123456789.123456789", 123456789.123456789},
      {"0.00000000000000000000000001", 1e-26},
      {"+.", 0.0},
      {"-.", -0.0},
      {"+-1", AbsentRealValue},
      {"5-", AbsentRealValue},
      {"..", AbsentRealValue},
      {".5.", AbsentRealValue},
      {"-32000.0000001", -32000.0000001},
  };
  for (const auto& c : cases) {
    // Equal here does not tell -0.0 from 0.0; the random run below compares the bits.
    EXPECT_EQ(ReadReal(c.text), c.value) << c.text;
  }
}

TEST(ReadRealText, RefusesMagnitudesOf1e150AndMore) {
  std::string justBelow = std::string(140, '9');
  // 140 nines are just under 1e140 and pass; a one with 150 zeros is the limit itself and is
  // already refused.
  EXPECT_EQ(ReadReal(justBelow), std::stod(justBelow));
  EXPECT_EQ(ReadReal("1" + std::string(150, '0')), AbsentRealValue);
  EXPECT_EQ(ReadReal("-1" + std::string(150, '0') + ".5"), AbsentRealValue);
  EXPECT_EQ(ReadReal(std::string(255, '9')), AbsentRealValue);
  // A long text of zeros stays a small number.
  EXPECT_EQ(ReadReal("." + std::string(250, '0') + "1"), 1e-251);
}

TEST(ReadRealText, GivesTheCorrectlyRoundedDouble) {
  // Past 15 digits the exact decimal conversion decides.
  EXPECT_EQ(ReadReal("0.30000000000000004"), 0.30000000000000004);
  // This is 2^53 + 1, halfway between two doubles; the tie goes to the even one, 2^53.
  EXPECT_EQ(ReadReal("9007199254740993"), 9007199254740992.0);
  EXPECT_EQ(ReadReal("1.00000000005"), 1.00000000005);
  EXPECT_EQ(ReadReal("-0"), 0.0);
}

// The rule read plainly: [+|-] digits [. digits] with a digit or the
// point, converted by the standard library.
double ReadRealPlainly(const std::string& text) {
  size_t signs = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // from_chars takes no plus sign, so the sign is cut off first and put back at the end; that also
  // makes -0 a negative zero.
  std::string number = text.substr(signs);
  size_t point = number.find('.');
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
      (point != std::string::npos && number.find('.', point + 1) != std::string::npos)) {
    return AbsentRealValue;
  }
  double magnitude = 0.0;
  // A lone point is no number to from_chars, so it keeps the 0.
  if (number != ".") std::from_chars(number.data(), number.data() + number.size(), magnitude);
  if (!(magnitude < 1e150)) return AbsentRealValue;
  double value = signs == 1 && text[0] == '-' ? -magnitude : magnitude;
  return value == AbsentRealValue ? AbsentRealValue : value;
}

TEST(ReadRealText, AgreesWithThePlainReadingOnManyTexts) {
  std::mt19937 random(99);
  // Up to 12 digits on either side of the point give up to 24, well past the 15 where the exact
  // conversion takes over. No text comes near 1e150, so that limit rests on the tables.
  std::uniform_int_distribution<int> digitCount(0, 12);
  std::uniform_int_distribution<int> digit('0', '9');
  std::uniform_int_distribution<int> choice(0, 9);
  // A word text holds nothing but signs, points and digits.
  const char odd[] = {'.', '-', '+'};
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    if (choice(random) < 3) text += choice(random) < 5 ? '-' : '+';
    for (int k = digitCount(random); k > 0; --k) text += static_cast<char>(digit(random));
    if (choice(random) < 8) text += '.';
    for (int k = digitCount(random); k > 0; --k) text += static_cast<char>(digit(random));
    // Now and then a character out of place.
    if (choice(random) == 0) {
      std::uniform_int_distribution<size_t> at(0, text.size());
      text.insert(at(random), 1, odd[choice(random) % std::size(odd)]);
    }
    double value = ReadReal(text);
    ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(ReadRealPlainly(text)))
        << text << " read as " << value;
    // The readers for word texts alone give the same, the NCI text too.
    NumberMemo general, words;
    double generalValue = 0, wordValue = 0;
    bool present = ReadRealTextWithNci(text, generalValue, general);
    ASSERT_EQ(ReadWordTextWithNci(text, wordValue, words), present) << text;
    RealReading reading = ReadWordValue(text);
    ASSERT_EQ(reading.present, present) << text;
    if (!present) continue;
    ASSERT_EQ(std::bit_cast<uint64_t>(wordValue), std::bit_cast<uint64_t>(generalValue)) << text;
    ASSERT_EQ(std::bit_cast<uint64_t>(reading.value), std::bit_cast<uint64_t>(generalValue))
        << text;
    ASSERT_EQ(std::string_view(words.chars, words.length),
              std::string_view(general.chars, general.length))
        << text;
  }
}

struct IntegerCase {
  std::string text;
  int value;
};

TEST(ReadIntegerText, ReadsTheDigitsAsA16BitNumber) {
  // The digits alone count: signs and points are skipped, so -1 is 1 and 12.5 is 125. The number
  // may reach 2147483647, and its low 16 bits are taken as signed: 65535 gives -1, and 33536 -
  // 65536 = -32000 is the absent marker. The case -32768 comes out negative only through this wrap
  // of 32768, not through its sign.
  const IntegerCase cases[] = {
      {"01", 1},
      {"-1", 1},
      {"12.5", 125},
      {"", AbsentValue},
      {"-", AbsentValue},
      {"32767", 32767},
      {"65535", -1},
      {"65536", 0},
      {"33536", AbsentValue},  // wraps to -32000 itself
      {"2147483647", -1},
      {"2147483648", AbsentValue},
      {"0000000000000000000012", 12},
      {"99999999999999999999999", AbsentValue},
      {"+5", 5},
      {"1-2", 12},
      {"-32768", -32768},
      {"98304", -32768},  // 0x18000: the low 16 bits only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadInteger(c.text), c.value) << c.text;
  }
}

TEST(ReadWords, KeepTheValueWhenTheTextReadsAsAbsent) {
  // The 7 and the 3.0 below are old values: a refused text must return false without writing, so
  // that a modal field goes on holding its last number.
  int16_t tool = 7;
  EXPECT_FALSE(ReadIntegerText("", tool));
  EXPECT_FALSE(ReadIntegerText("33536", tool));
  EXPECT_EQ(tool, 7);
  EXPECT_TRUE(ReadIntegerText("12", tool));
  EXPECT_EQ(tool, 12);
  double x = 3.0;
  EXPECT_FALSE(ReadRealText("1-2", x));
  EXPECT_FALSE(ReadRealText("-32000.", x));
  EXPECT_FALSE(ReadRealText("1" + std::string(150, '0'), x));
  EXPECT_EQ(x, 3.0);
  EXPECT_TRUE(ReadRealText("-.5", x));
  EXPECT_EQ(x, -0.5);
}

}  // namespace
