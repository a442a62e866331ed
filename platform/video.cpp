/*
 * Puts text into a row of cells as characters, wide character pairs or plain code page bytes,
 * keeping the byte and attribute arrays in step with the cell texts. StoreRowText takes one
 * cluster at a time and hands it to StoreByte or StoreCharacter. Both first release what the cell
 * held through DropCellText, so half a wide character never remains beside new content.
 */
#include "platform/video.h"

#include <cstring>

#include "base/utf8.h"
#include "platform/code_page.h"

// Only the cell's kind is reset: its own byte and both attributes stay. A caller that wants
// another byte shown stores it itself.
void DropCellText(const CellRow& row, int offset) {
  CellText& cell = row.text[offset];
  if (cell.kind == CellWideCharacter && offset + 1 < row.length &&
      row.text[offset + 1].kind == CellWideRight) {
    row.text[offset + 1].kind = CellByte;
    row.chars[(offset + 1) * row.stride] = ' ';
  } else if (cell.kind == CellWideRight && offset > 0 &&
             row.text[offset - 1].kind == CellWideCharacter) {
    row.text[offset - 1].kind = CellByte;
    row.chars[(offset - 1) * row.stride] = ' ';
  }
  cell.kind = CellByte;
}

namespace {

// The byte a character cell keeps beside its character, for those who read
// the cells as bytes: the code page's own glyph for it where it has one.
unsigned char StandInByte(std::string_view cluster) {
  Utf8Char c = DecodeUtf8(cluster, 0);
  if (c.codePoint < 0x80) return static_cast<unsigned char>(c.codePoint);
  // Only the cluster's first code point counts here; one the code page lacks becomes '?'.
  int byte = CodePageFromUnicode(c.codePoint);
  return byte < 0 ? '?' : static_cast<unsigned char>(byte);
}

void StoreByte(const CellRow& row, int offset, unsigned char character, unsigned char attribute) {
  row.chars[offset * row.stride] = character;
  row.attributes[offset * row.stride] = attribute;
  if (row.text[offset].kind != CellByte) DropCellText(row, offset);
}

void StoreCharacter(const CellRow& row, int offset, CellTextKind kind, std::string_view cluster,
                    bool marksOnly, unsigned char attribute) {
  if (row.text[offset].kind != CellByte) DropCellText(row, offset);
  CellText& cell = row.text[offset];
  int length = 0;
  // Marks with no character before them are shown on a space.
  if (marksOnly) cell.bytes[length++] = ' ';
  for (int i = 0; i < static_cast<int>(cluster.size());) {
    Utf8Char c = DecodeUtf8(cluster, i);
    // Stops at a whole code point, so the kept bytes stay valid UTF-8: with 12 bytes stored, a
    // 3-byte mark would make 15, over 14, and is left out.
    if (length + c.length > CellTextCapacity) break;
    std::memcpy(cell.bytes + length, cluster.data() + i, static_cast<size_t>(c.length));
    length += c.length;
    i += c.length;
  }
  cell.kind = kind;
  cell.length = static_cast<uint8_t>(length);
  row.chars[offset * row.stride] = marksOnly ? ' ' : StandInByte(cluster);
  row.attributes[offset * row.stride] = attribute;
}

}  // namespace

int StoreRowText(const CellRow& row, int offset, int cells, unsigned char attribute,
                 std::string_view text, int& usedCells) {
  const int size = static_cast<int>(text.size());
  int done = 0;
  int used = 0;
  while (done < size && used < cells) {
    TextCluster c = ClusterAt(text, done);
    const int cell = offset + used;
    if (c.codePageByte) {
      StoreByte(row, cell, static_cast<unsigned char>(text[static_cast<size_t>(done)]), attribute);
    } else if (c.width == 2) {
      // With 5 cells and 4 used, a wide character gets a blank and used becomes 5; done still
      // points at it, so the return value excludes it.
      if (used + 2 > cells) {
        StoreByte(row, cell, ' ', attribute);
        ++used;
        break;
      }
      // The right cell is emptied first, which also blanks the far half of an old wide character
      // there. It is marked CellWideRight only after StoreCharacter, whose drop could otherwise
      // undo the mark.
      StoreByte(row, cell + 1, ' ', attribute);
      StoreCharacter(row, cell, CellWideCharacter,
                     text.substr(static_cast<size_t>(done), static_cast<size_t>(c.length)), false,
                     attribute);
      row.text[cell + 1].kind = CellWideRight;
      row.text[cell + 1].length = 0;
    } else {
      StoreCharacter(row, cell, CellCharacter,
                     text.substr(static_cast<size_t>(done), static_cast<size_t>(c.length)),
                     c.marksOnly, attribute);
    }
    used += c.width;
    done += c.length;
  }
  usedCells = used;
  return done;
}
