// From a free-text NC line to the compact block text (capital letters,
// digits, "+", "-" and "." only) with the place of each letter's first word,
// and the readers that turn a word's number text into a value.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/strings.h"
#include "engine/nci_number.h"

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

// Where the first word of each letter sits in one block text. A word's
// number text is the characters after its letter up to the next capital
// letter or the end.
struct BlockWords {
  uint32_t present;   // bit n: letter 'A' + n occurs
  uint32_t repeated;  // bit n: letter 'A' + n occurs more than once
  uint8_t start[26];  // index of the first character of the number text
  uint8_t length[26];
  // A comment was cut, or a byte that is no block text and no blank was
  // dropped (";", "#", "[", "]", "^", "@", a control other than tab and
  // form feed, DEL): the line may hold something the diagnostics report.
  bool marked;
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
// Digits only (signs and points are dropped, their neighbours join); the low
// 16 bits of the number. False when there is no digit, when the number is
// beyond 32-bit range, and when the 16 bits make -32000.
bool ReadIntegerText(std::string_view text, int16_t& value);
