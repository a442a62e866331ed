#include "base/utf8.h"

#include <cstring>

#include "base/char_width.h"

namespace {

unsigned char ByteAt(std::string_view text, int index) {
  return static_cast<unsigned char>(text[static_cast<size_t>(index)]);
}

// A decoded character that takes no cell and joins the one before it.
bool IsMark(const Utf8Char& c) {
  return c.valid && c.codePoint >= 0x80 && CharWidth(c.codePoint) == ZeroWidthChar;
}

// Marks from index on: the end of their run.
int SkipMarks(std::string_view text, int index) {
  const int size = static_cast<int>(text.size());
  while (index < size && ByteAt(text, index) >= 0x80) {
    Utf8Char c = DecodeUtf8(text, index);
    if (!IsMark(c)) break;
    index += c.length;
  }
  return index;
}

}  // namespace

Utf8Char DecodeUtf8(std::string_view text, int index) {
  const unsigned char lead = ByteAt(text, index);
  const Utf8Char single{lead, 1, false};
  if (lead < 0x80) return Utf8Char{lead, 1, true};
  int length;
  uint32_t codePoint;
  // The second byte's range depends on the lead; it rules out overlong
  // forms, surrogates and code points past 0x10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return single;
  }
  if (static_cast<size_t>(index + length) > text.size()) return single;
  const unsigned char second = ByteAt(text, index + 1);
  if (second < low || second > high) return single;
  codePoint = (codePoint << 6) | (second & 0x3F);
  for (int i = 2; i < length; ++i) {
    const unsigned char byte = ByteAt(text, index + i);
    if (!IsUtf8Continuation(byte)) return single;
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return Utf8Char{codePoint, length, true};
}

int PreviousCharStart(std::string_view text, int index) {
  // A valid sequence holds continuation bytes only after its lead, so the
  // nearest byte before index that is not one is the only start that can
  // end exactly at index; anything else is a byte of its own.
  if (!IsUtf8Continuation(ByteAt(text, index - 1))) return index - 1;
  for (int start = index - 2; start >= 0 && start >= index - 4; --start) {
    if (IsUtf8Continuation(ByteAt(text, start))) continue;
    Utf8Char c = DecodeUtf8(text, start);
    return c.valid && start + c.length == index ? start : index - 1;
  }
  return index - 1;
}

TextCluster ClusterAtSlow(std::string_view text, int index) {
  const unsigned char lead = ByteAt(text, index);
  TextCluster cluster{index, 1, 1, true, false};
  int end;
  if (lead < 0x80) {
    // Only a printable character takes marks; a control code shows as its
    // code page glyph.
    if (lead < 0x20 || lead == 0x7F) return cluster;
    end = index + 1;
  } else {
    Utf8Char c = DecodeUtf8(text, index);
    if (!c.valid) return cluster;
    CharWidthClass width = CharWidth(c.codePoint);
    if (width == HiddenChar) return cluster;
    cluster.marksOnly = width == ZeroWidthChar;
    if (width == WideChar) cluster.width = 2;
    end = index + c.length;
  }
  end = SkipMarks(text, end);
  cluster.length = end - index;
  cluster.codePageByte = cluster.length == 1;
  return cluster;
}

int NextClusterStart(std::string_view text, int index) {
  return index + ClusterAt(text, index).length;
}

int PreviousClusterStart(std::string_view text, int index) {
  int start = PreviousCharStart(text, index);
  const Utf8Char last = DecodeUtf8(text, start);
  // The bytes of a character never sent to the terminal are clusters each.
  if (last.codePoint >= 0x80 && CharWidth(last.codePoint) == HiddenChar) return index - 1;
  if (!IsMark(last)) return start;
  // A run of marks: it belongs to the character before it when that one
  // takes marks, and stands alone otherwise.
  while (start > 0) {
    const int before = PreviousCharStart(text, start);
    const Utf8Char c = DecodeUtf8(text, before);
    if (IsMark(c)) {
      start = before;
      continue;
    }
    const bool takesMarks = c.codePoint < 0x80 ? c.codePoint >= 0x20 && c.codePoint != 0x7F
                                               : c.valid && CharWidth(c.codePoint) != HiddenChar;
    return takesMarks ? before : start;
  }
  return start;
}

bool IsAsciiText(std::string_view text) {
  const char* p = text.data();
  const size_t size = text.size();
  constexpr uint64_t High = 0x8080808080808080ULL;
  if (size < 8) {
    for (size_t i = 0; i < size; ++i) {
      if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    }
    return true;
  }
  // Eight bytes at a time; the last eight (which may overlap the words
  // before them) take the tail.
  uint64_t any = 0;
  uint64_t word;
  for (size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, p + i, 8);
    any |= word;
  }
  std::memcpy(&word, p + size - 8, 8);
  return ((any | word) & High) == 0;
}

int TextCells(std::string_view text) {
  if (IsAsciiText(text)) return static_cast<int>(text.size());
  const int size = static_cast<int>(text.size());
  int cells = 0;
  for (int i = 0; i < size;) {
    TextCluster c = ClusterAt(text, i);
    cells += c.width;
    i += c.length;
  }
  return cells;
}

CellCut CutToCells(std::string_view text, int cells) {
  const int size = static_cast<int>(text.size());
  CellCut cut{0, 0};
  while (cut.bytes < size && cut.cells < cells) {
    TextCluster c = ClusterAt(text, cut.bytes);
    if (cut.cells + c.width > cells) break;
    cut.bytes += c.length;
    cut.cells += c.width;
  }
  return cut;
}

CellCut TailInCells(std::string_view text, int cells) {
  const int size = static_cast<int>(text.size());
  if (IsAsciiText(text)) {
    int bytes = size < cells ? size : (cells > 0 ? cells : 0);
    return CellCut{bytes, bytes};
  }
  CellCut tail{0, 0};
  int start = size;
  while (start > 0) {
    const int before = PreviousClusterStart(text, start);
    const int width = ClusterAt(text, before).width;
    if (tail.cells + width > cells) break;
    tail.cells += width;
    start = before;
  }
  tail.bytes = size - start;
  return tail;
}
