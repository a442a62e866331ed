#include "engine/block_reader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "engine/machine_state.h"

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

// 0x80 in each byte of chunk that is a digit, "-" or ".", 0 in the others:
// the characters of a number text that the block text keeps as they are.
constexpr uint64_t NumberBytes(uint64_t chunk) {
  constexpr uint64_t ones = 0x0101010101010101u;
  constexpr uint64_t high = ones * 0x80;
  // Each byte's low seven bits: adding at most 0x80 to them carries into no
  // other byte, and sets a byte's high bit where it is at least c.
  const uint64_t low = chunk & ~high;
  auto atLeast = [low](unsigned c) { return low + ones * (0x80 - c); };
  const uint64_t digits = atLeast('0') & ~atLeast('9' + 1);
  const uint64_t minusOrPoint = atLeast('-') & ~atLeast('.' + 1);
  return (digits | minusOrPoint) & ~chunk & high;
}

}  // namespace

// The four steps (upper-case, cut the comment, blank every other character,
// remove the blanks) done in one pass: each byte's fate depends on itself
// alone, and nothing after a comment start survives. The same pass notes
// where the first word of each letter lies.
void IndexBlock(const TextString& line, TextString& block, BlockWords& words) {
  // Plain locals for everything read back in the loop: stores through a char
  // pointer may alias anything, so fields would be reloaded after every
  // character. The index entries are only stored, so they go straight in.
  const unsigned char* in = reinterpret_cast<const unsigned char*>(line.chars);
  const unsigned char* const inEnd = in + line.length;
  // After a letter its number text is usually a run of digits, points and
  // signs: eight bytes are read at once (from inside the line's array, past
  // its length too; those bytes count for nothing) and put in with one copy,
  // and the run's length moves the text on. In place (block is line) a copy
  // of eight could overwrite bytes not yet read, so there bytes go one by one.
  constexpr int chunk = 8;
  const unsigned char* const lastChunk =
      (&line != &block && std::endian::native == std::endian::little)
          ? in + sizeof line.chars - chunk
          : nullptr;
  char* out = block.chars;
  char* const outStart = out;
  uint32_t present = 0;
  uint32_t repeated = 0;
  int open = -1;      // the letter whose first word is being read, or -1
  int openStart = 0;  // where that word's number text starts
  // Dropped bytes the diagnostics look at, and a comment start.
  bool marked = false;
  while (in < inEnd) {
    unsigned char kept = normalTable[*in++];
    // Every kept character from "A" up is a capital letter.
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
      *out++ = static_cast<char>(kept);
      if (in <= lastChunk) {
        uint64_t bytes;
        std::memcpy(&bytes, in, chunk);
        // The run ends at the first byte that is no digit, sign or point.
        int run = std::countr_zero(~NumberBytes(bytes) & 0x8080808080808080u) / 8;
        if (run > inEnd - in) run = static_cast<int>(inEnd - in);
        std::memcpy(out, &bytes, chunk);
        out += run;
        in += run;
        // Words are mostly parted by one blank, passed over here.
        if (in < inEnd && *in == ' ') ++in;
      }
      continue;
    }
    if (kept > DroppedMarked) {
      *out++ = static_cast<char>(kept);
      continue;
    }
    marked |= kept != Dropped;
    if (kept == CommentStart) break;
  }
  int total = static_cast<int>(out - outStart);
  if (open >= 0) words.length[open] = static_cast<uint8_t>(total - openStart);
  block.length = total;
  words.present = present;
  words.repeated = repeated;
  words.marked = marked;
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
  int total = static_cast<int>(out - outStart);
  if (open >= 0) words.length[open] = static_cast<uint8_t>(total - openStart);
  block.length = total;
  words.present = present;
  words.repeated = repeated;
  words.marked = marked;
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
