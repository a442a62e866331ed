// The quick road of the block reader (engine/block_reader.h) for the lines
// most programs are made of, inline for the interpreter, which reads one
// line after another.
#pragma once

#include "base/strings.h"
#include "engine/block_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// The lines most programs are made of: at most 63 bytes of capitals, digits,
// minus signs, points and blanks, where each blank is followed by a blank, a
// letter or the end and the first byte that is no blank is a letter. Their
// block text is the line without its blanks, and every word lies whole in
// one run of bytes between blanks. The bytes' kinds are found sixteen at a
// time as bit masks, and each run is copied whole: no step waits on the
// byte before it. False (nothing done) for any other line, and in place.
// With LeaveOutLineNumbers the N words are left out of the block text and
// the index (see BlockWords). With InPlace nothing is copied and block is
// not touched: the index gives the words' places in the line itself, whose
// words' texts are those of the block text (for a reader that only reads
// the words; the line is empty when no word is present and no N word was
// left out).
template <bool LeaveOutLineNumbers = false, bool InPlace = false>
[[gnu::always_inline]] inline bool IndexPlainLine(const TextString& line, TextString& block,
                                                  BlockWords& words) {
  const int length = line.length;
  if (length == 0 || length > 63 || &line == &block) return false;
  const char* in = line.chars;
  uint64_t letters = 0;
  uint64_t numbers = 0;
  uint64_t blanks = 0;
  uint64_t lineNumbers = 0;
  // The sixteen bytes from at on. The line's array holds 256 bytes: the
  // chunks stay inside it, and the bytes past the line's length count for
  // nothing.
  auto chunk = [&](int at) __attribute__((always_inline)) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    // A range of bytes from low on: shifted so that low becomes -128, the
    // range's bytes are the smallest, below -128 + its size.
    auto inRange = [bytes](char low, char high) {
      const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(-128 - low)));
      return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(-128 + (high - low + 1))), shifted);
    };
    const __m128i letter = inRange('A', 'Z');
    // "-" to "9" but "/": digits, minus signs and points (a line with a
    // plus sign goes the long way).
    const __m128i number =
        _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')), inRange('-', '9'));
    const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    letters |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(letter))) << at;
    numbers |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(number))) << at;
    blanks |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(blank))) << at;
    if constexpr (LeaveOutLineNumbers) {
      lineNumbers |= static_cast<uint64_t>(static_cast<unsigned>(
                         _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('N')))))
                     << at;
    }
  };
  chunk(0);
  if (length > 16) {
    chunk(16);
    if (length > 32) {
      chunk(32);
      if (length > 48) chunk(48);
    }
  }
  const uint64_t inLine = (uint64_t{1} << length) - 1;
  letters &= inLine;
  numbers &= inLine;
  blanks &= inLine;
  // Every byte of a kind, no number character after a blank or first.
  if ((letters | numbers | blanks) != inLine || (((blanks << 1) | 1) & numbers) != 0) {
    return false;
  }
  // A word runs from its letter to the next letter, blank or the line's end,
  // and is copied whole, sixteen bytes at a time (both arrays hold 256
  // bytes, and the word and its place lie in their first 64).
  const uint64_t wordEnds = letters | blanks | (uint64_t{1} << length);
  char* out = block.chars;
  unsigned at = 0;  // the block text's length so far
  uint32_t present = 0;
  uint32_t repeated = 0;
  for (uint64_t rest = letters & ~lineNumbers; rest != 0; rest &= rest - 1) {
    const unsigned letterAt = static_cast<unsigned>(__builtin_ctzll(rest));
    const unsigned size = 1 + static_cast<unsigned>(__builtin_ctzll(wordEnds >> (letterAt + 1)));
    const char* from = in + letterAt;
    if constexpr (InPlace) {
      at = letterAt;
    } else {
      char* to = out + at;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
      for (unsigned k = 16; k < size; k += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
      }
    }
    const unsigned n = static_cast<unsigned char>(*from) - 'A';
    const uint32_t bit = 1u << n;
    const uint32_t seen = present & bit;
    repeated |= seen;
    present |= bit;
    const unsigned slot = seen ? OtherWordSlot : n;
    words.start[slot] = static_cast<uint8_t>(at + 1);
    words.length[slot] = static_cast<uint8_t>(size - 1);
    at += size;
  }
  if constexpr (!InPlace) block.length = static_cast<int>(at);
  words.present = present;
  words.repeated = repeated;
  words.marked = false;
  words.lineNumbersLeftOut = (letters & lineNumbers) != 0;
  return true;
}
#endif
