// From a free-text NC line to the compact block text (capital letters,
// digits, "+", "-" and "." only) with the place of each letter's first word,
// and the readers that turn a word's number text into a value.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/strings.h"
#include "engine/machine_state.h"
#include "engine/nci_number.h"
#include "engine/powers_of_ten.h"

constexpr bool IsCapital(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
// A comment runs from "!" or "(" to the end of the line.
constexpr bool IsCommentStart(unsigned char c) {
  return c == '!' || c == '(';
}

// One slot a letter, and one more that the indexer may fill for the other
// words (what it holds there is never read).
inline constexpr int OtherWordSlot = 26;

// Where the first word of each letter sits in one block text. A word's
// number text is the characters after its letter up to the next capital
// letter or the end.
struct BlockWords {
  uint32_t present;                  // bit n: letter 'A' + n occurs
  uint32_t repeated;                 // bit n: letter 'A' + n occurs more than once
  uint8_t start[OtherWordSlot + 1];  // index of the first character of the number text
  uint8_t length[OtherWordSlot + 1];
  // A comment was cut, or a byte that is no block text and no blank was
  // dropped (";", "#", "[", "]", "^", "@", a control other than tab and
  // form feed, DEL): the line may hold something the diagnostics report.
  bool marked;
  // The N words (line numbers, which nothing reads) were left out of the
  // block text and the index: the quick road for the interpreter only
  // (engine/plain_line.h).
  bool lineNumbersLeftOut;
};

constexpr uint32_t LetterBit(unsigned char letter) {
  return 1u << (letter - 'A');
}

// Upper-cases the line, cuts its comment, keeps only the characters of block
// text, and notes where the first word of each letter lies, in one pass.
// block may be line itself: a block text indexes again as itself.
void IndexBlock(const TextString& line, TextString& block, BlockWords& words);
// The same where a "(" comment ends at its ")" (the words after it are read)
// and ";" starts a comment to the end of the line.
void IndexBlockClosedComments(const TextString& line, TextString& block, BlockWords& words);

inline bool HasWord(const BlockWords& words, unsigned char letter) {
  return (words.present >> (letter - 'A')) & 1u;
}
// The number text of the letter's first word; empty when it does not occur.
inline std::string_view WordText(const TextString& block, const BlockWords& words,
                                 unsigned char letter) {
  if (!HasWord(words, letter)) return {};
  int n = letter - 'A';
  return std::string_view(block.chars + words.start[n], words.length[n]);
}

// [+|-] digits [. digits] or [+|-] . digits. False (the word counts as not
// programmed) when the text is anything else, when the value is -32000
// itself, and when its magnitude is 1e150 or more (so no arithmetic on word
// values can overflow).
struct RealReading {
  double value;
  bool present;
};
// The same, handed back in registers.
RealReading ReadRealValue(std::string_view text);
inline bool ReadRealText(std::string_view text, double& value) {
  RealReading reading = ReadRealValue(text);
  if (reading.present) value = reading.value;
  return reading.present;
}
// The same, and where the digits give the value's NCI text exactly (see
// NciNumberCharsFromDigits), that text with the value in nciText; otherwise
// nciText stays as it was (a text kept with its value stays right).
bool ReadRealTextWithNci(std::string_view text, double& value, NumberMemo& nciText);
// The same for a word text of a block (digits, signs and points only),
// in fewer steps.
RealReading ReadWordValue(std::string_view text);
bool ReadWordTextWithNci(std::string_view text, double& value, NumberMemo& nciText);
// Digits only (signs and points are dropped, their neighbours join); the low
// 16 bits of the number. False when there is no digit, when the number is
// beyond 32-bit range, and when the 16 bits make -32000.
bool ReadIntegerText(std::string_view text, int16_t& value);

// The largest magnitude a word value may have; beyond it squares of sums of
// values could overflow in the arc geometry.
inline constexpr double LargestWordMagnitude = 1e150;

// The magnitude of a text of more than 15 digits (digits up to end, a point
// among them), by the library's correctly rounded conversion; false when it
// is LargestWordMagnitude or more.
bool ReadLongMagnitude(const char* digits, const char* end, double& magnitude);

// True when the four characters at p are digits; value is then their
// number. Most coordinates have four decimals: this reads them in a few
// steps on one 32-bit word instead of four rounds of a loop. Among the
// characters of a word text (digits, "+", "-", ".") the digits alone have
// the bit 0x10: with WordAlphabet (p lies in such a text) that bit decides.
template <bool WordAlphabet = false>
inline bool ReadFourDigits(const char* p, uint32_t& value) {
  uint32_t chunk;
  std::memcpy(&chunk, p, 4);
  if constexpr (std::endian::native == std::endian::big) chunk = __builtin_bswap32(chunk);
  if constexpr (WordAlphabet) {
    if ((chunk & 0x10101010u) != 0x10101010u) return false;
  } else {
    // The first character is now the low byte. A digit (0x30 to 0x39) has
    // the high nibble 3, and still has it after adding 6.
    if (((chunk & 0xF0F0F0F0u) | (((chunk + 0x06060606u) & 0xF0F0F0F0u) >> 4)) != 0x33333333u) {
      return false;
    }
  }
  uint32_t digits = chunk & 0x0F0F0F0Fu;         // bytes a, b, c, d, each 0 to 9
  uint32_t pairs = digits * 10 + (digits >> 8);  // byte 0 is 10a + b, byte 2 is 10c + d
  value = (pairs & 0xFFu) * 100 + ((pairs >> 16) & 0xFFu);
  return true;
}

// Word texts of a block hold only signs, points and digits, and nearly all
// are short plain decimals: those are read in one pass and one exact
// division. A text with a sign or point out of place is no number; one with
// more than 15 digits is read by the library's correctly rounded conversion,
// which gives the same double the division gives wherever both apply. With
// a text to fill, the NCI text of a short decimal is taken from its digits.
// ReadRealValue is this without a text, ReadRealTextWithNci with one; the
// interpreter, which reads several words a line, has it inline.
// With WordAlphabet the text holds nothing but digits, signs and points
// (a word text of a block), and a character is told by fewer steps.
template <bool WithText, bool WordAlphabet = false>
[[gnu::always_inline]] inline RealReading ReadReal(std::string_view text, NumberMemo* nciText) {
  const char* p = text.data();
  const char* end = p + text.size();
  // A digit, told apart from the other characters of the text's kind.
  auto isDigit = [](char c) {
    if constexpr (WordAlphabet) {
      return c >= '0';
    } else {
      return IsDigit(c);
    }
  };
  bool negative = false;
  if (p < end && (WordAlphabet ? *p <= '-' : (*p == '+' || *p == '-'))) {
    negative = *p == '-';
    ++p;
  }
  const char* digitsStart = p;
  uint64_t mantissa = 0;  // wraps harmlessly for long texts, which go the long road
  int digitCount = 0;
  int fractionDigits = 0;
  bool point = false;
  // Most have one digit before the point.
  if (end - p >= 2 && p[1] == '.' && isDigit(p[0])) {
    mantissa = static_cast<uint64_t>(p[0] - '0');
    ++p;
    digitCount = 1;
  } else {
    for (; p < end && isDigit(*p); ++p, ++digitCount) mantissa = mantissa * 10 + (*p - '0');
  }
  const int integerDigits = digitCount;

  if (p < end && *p == '.') {
    point = true;
    ++p;
    uint32_t four;
    if (end - p >= 4 && ReadFourDigits<WordAlphabet>(p, four)) {
      mantissa = mantissa * 10000 + four;
      p += 4;
      fractionDigits = 4;
    }
    for (; p < end && isDigit(*p); ++p, ++fractionDigits) {
      mantissa = mantissa * 10 + (*p - '0');
    }
    digitCount += fractionDigits;
  }
  // Empty, a sign alone, a second sign or a second point.
  if (p != end || (digitCount == 0 && !point)) return {0.0, false};
  double magnitude;
  if (digitCount <= 15) {
    // Both operands are exact, so the one division is correctly rounded.
    magnitude =
        static_cast<double>(static_cast<int64_t>(mantissa)) / exactPowersOfTen[fractionDigits];
  } else if (!ReadLongMagnitude(digitsStart, end, magnitude)) {
    return {0.0, false};
  }
  double signedValue = negative ? -magnitude : magnitude;
  if (negative && signedValue == AbsentRealValue) return {0.0, false};
  if constexpr (WithText) {
    // Most words are written as the NCI text writes them (a point, no
    // leading zero but the units, no trailing zero, at most 11 digits, not
    // zero, no plus sign): their text is the word's text itself, put in with
    // two overlapping copies, without the zeros at its end.
    const char* chars = text.data();
    size_t size = text.size();
    // (Up to 11 digits the mantissa is exact: it is 0 where the value is.)
    bool quick = point && digitCount <= 11 && mantissa != 0 && integerDigits >= 1 &&
                 (integerDigits == 1 || digitsStart[0] != '0') && chars[0] != '+';
    if (quick && end[-1] == '0') {
      // The zeros that end the fraction carry nothing: up to three of them
      // are left off, found without a loop (a tenth of the coordinates
      // written with four places end in a zero), and a text that still ends
      // in a zero goes the long road.
      static constexpr char noZeros[4] = {'1', '1', '1', '1'};
      uint32_t lastFour;
      std::memcpy(&lastFour, size >= 4 ? end - 4 : noZeros, 4);
      if constexpr (std::endian::native == std::endian::big) lastFour = __builtin_bswap32(lastFour);
      // The text is a number: every byte is a digit, a sign or the point,
      // and the "0"s alone become 0 here (the others 1 to 0x1E), so adding
      // 0x7F gives the others their high bit and carries into no other
      // byte. The last character is the high byte: the zero bytes above the
      // highest of the others count, and they never reach past the point.
      const uint32_t nonZeroBytes = ((lastFour ^ 0x30303030u) + 0x7F7F7F7Fu) & 0x80808080u;
      size -= static_cast<size_t>(__builtin_clz(nonZeroBytes | 1u) >> 3);
      quick = chars[size - 1] != '0';
    }
    if (quick) {
      char* out = nciText->chars;
      if (size >= 8) {
        std::memcpy(out, chars, 8);
        std::memcpy(out + size - 8, chars + size - 8, 8);
      } else if (size >= 4) {
        std::memcpy(out, chars, 4);
        std::memcpy(out + size - 4, chars + size - 4, 4);
      } else {
        out[0] = chars[0];
        out[size / 2] = chars[size / 2];
        out[size - 1] = chars[size - 1];
      }
      nciText->value = signedValue;
      nciText->length = static_cast<int>(size);
    } else {
      NciNumberCharsFromDigits(signedValue, negative, digitsStart, integerDigits,
                               end - fractionDigits, fractionDigits, *nciText);
    }
  }
  return {signedValue, true};
}
