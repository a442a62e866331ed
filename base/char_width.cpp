/*
 * Sorts a code point into a width class by binary search in up to three range tables, tried in
 * turn; one found in none of them is narrow.
 */
#include "base/char_width.h"

#include "base/char_width_table.h"

namespace {

// The ranges must ascend without overlapping, and both ends of each count as inside; otherwise the
// check of the outer ends and the halving could miss a match.
template <int N>
bool InRanges(const CodePointRange (&ranges)[N], uint32_t codePoint) {
  if (codePoint < ranges[0].first || codePoint > ranges[N - 1].last) return false;
  int low = 0;
  int high = N - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (codePoint < ranges[middle].first) {
      high = middle - 1;
    } else if (codePoint > ranges[middle].last) {
      low = middle + 1;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

CharWidthClass CharWidth(uint32_t codePoint) {
  // Latin letters and their accents are the common case: nothing below
  // U+0300 is wide or combining.
  if (codePoint < 0x300) return codePoint >= 0x80 && codePoint < 0xA0 ? HiddenChar : NarrowChar;
  if (InRanges(ZeroWidthRanges, codePoint)) return ZeroWidthChar;
  if (InRanges(WideRanges, codePoint)) return WideChar;
  if (InRanges(HiddenRanges, codePoint)) return HiddenChar;
  return NarrowChar;
}
