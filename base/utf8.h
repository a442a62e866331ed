// Text from outside the program (typed names, names read from folders, NC
// lines) as characters on the screen. A byte string is read as UTF-8
// sequence by sequence: a valid sequence is a character; any byte that does
// not start one (a Latin-1 name, binary junk, a cut-off character) stays a
// byte and shows through the PC code page, one cell a byte. The text itself
// never changes: these functions only measure it and find its boundaries.
//
// A cluster is what one screen position shows: a character with the
// combining marks that follow it, or one byte shown through the code page.
// It takes one cell or two (a wide character). Nothing here allocates; text
// below 0x80 takes a short path, so the echo of a long conversion stays
// cheap. Indices are 0-based byte positions.
#pragma once

#include <cstdint>
#include <string_view>

struct Utf8Char {
  uint32_t codePoint;  // the byte itself when not valid
  int length;          // bytes taken: 1 to 4, 1 when not valid
  bool valid;
};

// A byte inside a sequence, after its lead (10xxxxxx).
inline bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}
// The bytes of the sequence a lead byte starts: 2 to 4 for 0xC2 to 0xF4, 1
// for a byte below 0x80, 0 for any other (no valid sequence starts with it).
inline int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2 || lead > 0xF4) return 0;
  return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
// The sequence starting at index (< text.size()). Overlong forms,
// surrogates, code points past 0x10FFFF, stray continuation bytes and
// sequences cut short are not valid.
Utf8Char DecodeUtf8(std::string_view text, int index);
// The UTF-8 bytes of a code point (at most 0x10FFFF, no surrogate) stored at
// out; returns their count, 1 to 4.
inline int EncodeUtf8(uint32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}
// The start of the sequence (or single byte) that ends at index (> 0).
int PreviousCharStart(std::string_view text, int index);

struct TextCluster {
  int start;   // byte index
  int length;  // bytes
  int width;   // cells: 1 or 2
  // One byte shown through the code page: any byte below 0x80 standing
  // alone, a byte that starts no valid sequence, or one of the bytes of a
  // character that is never sent to a terminal (C1 controls, bidirectional
  // controls, line separators).
  bool codePageByte;
  // Combining marks with no character before them to join (the start of the
  // text, or after a code page byte); they are shown on a space.
  bool marksOnly;
};

TextCluster ClusterAtSlow(std::string_view text, int index);
// The cluster that starts at index (< text.size()), which must be a cluster
// boundary (0, or the end of an earlier cluster).
inline TextCluster ClusterAt(std::string_view text, int index) {
  const size_t next = static_cast<size_t>(index) + 1;
  if (static_cast<unsigned char>(text[static_cast<size_t>(index)]) < 0x80 &&
      (next == text.size() || static_cast<unsigned char>(text[next]) < 0x80)) {
    return TextCluster{index, 1, 1, true, false};
  }
  return ClusterAtSlow(text, index);
}
// Cluster boundaries next to a boundary index: the end of the cluster at
// index (index < size), and the start of the cluster that ends at index
// (index > 0).
int NextClusterStart(std::string_view text, int index);
int PreviousClusterStart(std::string_view text, int index);

// True when every byte is below 0x80: each byte is then one cell.
bool IsAsciiText(std::string_view text);
// The cells the whole text takes.
int TextCells(std::string_view text);

struct CellCut {
  int bytes;  // length of the start of the text that fits
  int cells;  // cells it takes (a wide character that does not fit is left out,
              // so this may be one less than the room)
};
// The longest start of the text that takes at most `cells` cells; it never
// ends inside a cluster.
CellCut CutToCells(std::string_view text, int cells);
// The longest end of the text that takes at most `cells` cells (bytes is
// the length of that end); it never starts inside a cluster.
CellCut TailInCells(std::string_view text, int cells);
