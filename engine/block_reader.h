// From a free-text NC line to the compact block text (capital letters,
// digits, "+", "-" and "." only), and the readers that pick one word out of
// a block text by its letter and turn its number text into a value.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/machine_state.h"
#include "base/strings.h"

constexpr bool IsCapital(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Upper-cases the line, cuts its comment, and keeps only the characters of
// block text.
TextString NormaliseBlock(const TextString& line);
void NormaliseBlockInto(const TextString& line, TextString& block);
struct BlockWords;
// The same, and the words of the block text indexed as IndexWords does.
void NormaliseAndIndexBlock(const TextString& line, TextString& block, BlockWords& words);

// The number text of the first word with the letter: the characters up to the
// next capital letter or the end; empty when the letter does not occur.
TextString WordText(unsigned char letter, const TextString& block);

// Digits only (signs and points are dropped, their neighbours join); the low
// 16 bits of the number; AbsentValue when empty or beyond 32-bit range.
int16_t ReadIntegerText(std::string_view text);
// [+|-] digits [. digits] or [+|-] . digits; AbsentRealValue when invalid, when
// the value is -32000 itself, and when its magnitude is 1e150 or more (so no
// arithmetic on word values can overflow).
double ReadRealText(std::string_view text);

// Store the word's value in the field unless it reads as absent.
void ReadIntegerWord(unsigned char letter, const TextString& block, int16_t& field);
void ReadRealWord(unsigned char letter, const TextString& block, double& field);

// Where the first word of each letter sits in one block text, found in a
// single pass so that a dozen word look-ups do not rescan the block.
struct BlockWords {
  uint32_t present;   // bit n: letter 'A' + n occurs
  uint32_t repeated;  // bit n: letter 'A' + n occurs more than once
  uint8_t start[26];  // index of the first character of the number text
  uint8_t length[26];
};

void IndexWords(const TextString& block, BlockWords& words);
inline bool HasWord(const BlockWords& words, unsigned char letter) {
  return (words.present >> (letter - 'A')) & 1u;
}
// The same text as WordText, as a view into the indexed block.
inline std::string_view IndexedWordText(const TextString& block, const BlockWords& words,
                                        unsigned char letter) {
  if (!HasWord(words, letter)) return {};
  int n = letter - 'A';
  return std::string_view(block.chars + words.start[n], words.length[n]);
}
