#include "engine/block_reader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "engine/machine_state.h"
#include "engine/plain_line.h"

namespace {

// What normalisation makes of each byte: the kept (upper-cased) character,
// Dropped for one that becomes a space and is then removed, CommentStart, or
// DroppedMarked for a dropped byte that the diagnostics look at.
constexpr unsigned char Dropped = 0;
constexpr unsigned char CommentStart = 1;
constexpr unsigned char DroppedMarked = 2;

constexpr bool IsMarkedByte(int c) {
  return c == ';' || c == '#' || c == '[' || c == ']' || c == '^' || c == '@' ||
         (c < 32 && c != '\t' && c != '\f') || c == 127;
}

constexpr std::array<unsigned char, 256> MakeNormalTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    unsigned char upper =
        (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : static_cast<unsigned char>(c);
    if (IsCommentStart(upper)) {
      table[c] = CommentStart;
    } else if (IsCapital(upper) || IsDigit(upper) || upper == '+' || upper == '-' || upper == '.') {
      table[c] = upper;
    } else {
      table[c] = IsMarkedByte(c) ? DroppedMarked : Dropped;
    }
  }
  return table;
}

constexpr std::array<unsigned char, 256> normalTable = MakeNormalTable();

// The same for the indexer's loop, where every byte's kept character is
// stored and the text moves on by the byte's step (0 for a dropped byte):
// the characters from LetterOrCodeFrom up need more, the letters (indexed) and
// two codes that stand in for no character of block text.
constexpr unsigned char LetterOrCodeFrom = 'A';
constexpr unsigned char MarkedCode = 'Z' + 1;   // a dropped byte the diagnostics look at
constexpr unsigned char CommentCode = 'Z' + 2;  // a comment start

constexpr std::array<unsigned char, 256> MakeKeptTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    unsigned char normal = normalTable[c];
    table[c] = normal == CommentStart ? CommentCode : normal == DroppedMarked ? MarkedCode : normal;
  }
  return table;
}
constexpr std::array<unsigned char, 256> MakeStepTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = normalTable[c] > DroppedMarked ? 1 : 0;
  return table;
}

constexpr std::array<unsigned char, 256> keptTable = MakeKeptTable();
constexpr std::array<unsigned char, 256> stepTable = MakeStepTable();

}  // namespace

// The four steps (upper-case, cut the comment, blank every other character,
// remove the blanks) done in one pass: each byte's fate depends on itself
// alone, and nothing after a comment start survives. The same pass notes
// where the first word of each letter lies.
void IndexBlock(const TextString& line, TextString& block, BlockWords& words) {
#if defined(__SSE2__)
  if (IndexPlainLine(line, block, words)) return;
#endif
  // Plain locals for everything read back in the loop: stores through a char
  // pointer may alias anything, so fields would be reloaded after every
  // character. The index entries are only stored, so they go straight in.
  const unsigned char* in = reinterpret_cast<const unsigned char*>(line.chars);
  const unsigned char* inEnd = in + line.length;
  char* out = block.chars;
  char* const outStart = out;
  uint32_t present = 0;
  uint32_t repeated = 0;
  // The slot of the word being read: its letter's for the letter's first
  // word, OtherWordSlot for any other (and the text before the first letter).
  int open = OtherWordSlot;
  words.start[open] = 0;
  // Dropped bytes the diagnostics look at, and a comment start.
  bool marked = false;
  // A letter, or a code for no character; true at a comment start, which
  // ends the block text. A letter's index entries are put in without a
  // branch.
  auto takeLetterOrCode = [&](unsigned char kept) {
    if (kept > 'Z') [[unlikely]] {
      marked = true;
      return kept == CommentCode;
    }
    // (Its start is read back from the index: a register fewer in the loop.)
    int at = static_cast<int>(out - outStart);
    words.length[open] = static_cast<uint8_t>(at - words.start[open]);
    int n = kept - 'A';
    uint32_t bit = 1u << n;
    uint32_t seen = present & bit;
    repeated |= seen;
    present |= bit;
    open = seen ? OtherWordSlot : n;
    words.start[open] = static_cast<uint8_t>(at + 1);
    ++out;
    return false;
  };
  // One byte: its kept character is stored whatever it is (a dropped byte's
  // place is taken by the next), and the common byte needs no more than its
  // step. In place (block is line) every byte is read before its place can
  // be written.
  auto take = [&](unsigned char byte) __attribute__((always_inline)) {
    unsigned char kept = keptTable[byte];
    *out = static_cast<char>(kept);
    if (kept >= LetterOrCodeFrom) [[unlikely]] {
      return takeLetterOrCode(kept);
    }
    out += stepTable[byte];
    return false;
  };
  // Eight bytes to one end test.
  bool comment = false;
  for (; inEnd - in >= 8 && !comment; in += 8) {
    comment = take(in[0]) || take(in[1]) || take(in[2]) || take(in[3]) || take(in[4]) ||
              take(in[5]) || take(in[6]) || take(in[7]);
  }
  // The last few bytes without a loop: each case takes one and falls
  // through to the next, a comment start leaves.
  if (!comment) {
    switch (inEnd - in) {
      case 7:
        if (take(*in++)) break;
        [[fallthrough]];
      case 6:
        if (take(*in++)) break;
        [[fallthrough]];
      case 5:
        if (take(*in++)) break;
        [[fallthrough]];
      case 4:
        if (take(*in++)) break;
        [[fallthrough]];
      case 3:
        if (take(*in++)) break;
        [[fallthrough]];
      case 2:
        if (take(*in++)) break;
        [[fallthrough]];
      case 1:
        take(*in);
        break;
      default:
        break;
    }
  }
  int total = static_cast<int>(out - outStart);
  words.length[open] = static_cast<uint8_t>(total - words.start[open]);
  block.length = total;
  words.present = present;
  words.repeated = repeated;
  words.marked = marked;
  words.lineNumbersLeftOut = false;
}

// As IndexBlock, byte by byte, where a "(" comment ends at its ")" and ";"
// ends the block text.
void IndexBlockClosedComments(const TextString& line, TextString& block, BlockWords& words) {
  // Most lines hold neither: the unrolled indexer reads them, and marks the
  // few that hold a comment or a ";" (those are read again here).
  if (&line != &block) {
    IndexBlock(line, block, words);
    if (!words.marked) return;
  }
  const unsigned char* in = reinterpret_cast<const unsigned char*>(line.chars);
  const unsigned char* inEnd = in + line.length;
  char* out = block.chars;
  char* const outStart = out;
  uint32_t present = 0;
  uint32_t repeated = 0;
  int open = -1;
  int openStart = 0;
  bool marked = false;
  for (; in < inEnd; ++in) {
    unsigned char kept = normalTable[*in];
    if (kept <= DroppedMarked) {
      marked |= kept != Dropped;
      if (*in == '(') {
        while (++in < inEnd && *in != ')') {
        }
        if (in == inEnd) break;
        continue;
      }
      if (kept == CommentStart || *in == ';') break;
      continue;
    }
    if (kept >= 'A') {
      int at = static_cast<int>(out - outStart);
      if (open >= 0) words.length[open] = static_cast<uint8_t>(at - openStart);
      int n = kept - 'A';
      open = -1;
      if (!((present >> n) & 1u)) {
        present |= 1u << n;
        openStart = at + 1;
        words.start[n] = static_cast<uint8_t>(openStart);
        open = n;
      } else {
        repeated |= 1u << n;
      }
    }
    *out++ = static_cast<char>(kept);
  }
  if (in > inEnd) out -= in - inEnd;
  int total = static_cast<int>(out - outStart);
  if (open >= 0) words.length[open] = static_cast<uint8_t>(total - openStart);
  block.length = total;
  words.present = present;
  words.repeated = repeated;
  words.marked = marked;
  words.lineNumbersLeftOut = false;
}

bool ReadIntegerText(std::string_view text, int16_t& value) {
  uint64_t number = 0;
  bool anyDigit = false;
  for (unsigned char c : text) {
    if (!IsDigit(c)) continue;
    anyDigit = true;
    number = number * 10 + (c - '0');
    if (number > INT32_MAX) return false;
  }
  if (!anyDigit) return false;
  auto low = static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFFu));
  if (low == AbsentValue) return false;
  value = low;
  return true;
}

bool ReadLongMagnitude(const char* digits, const char* end, double& magnitude) {
  // At most 255 characters stay far inside the range of a double.
  magnitude = 0.0;
  auto result = std::from_chars(digits, end, magnitude);
  return result.ec == std::errc{} && result.ptr == end && magnitude < LargestWordMagnitude;
}

RealReading ReadRealValue(std::string_view text) {
  return ReadReal<false>(text, nullptr);
}

bool ReadRealTextWithNci(std::string_view text, double& value, NumberMemo& nciText) {
  RealReading reading = ReadReal<true>(text, &nciText);
  if (reading.present) value = reading.value;
  return reading.present;
}

RealReading ReadWordValue(std::string_view text) {
  return ReadReal<false, true>(text, nullptr);
}

bool ReadWordTextWithNci(std::string_view text, double& value, NumberMemo& nciText) {
  RealReading reading = ReadReal<true, true>(text, &nciText);
  if (reading.present) value = reading.value;
  return reading.present;
}
