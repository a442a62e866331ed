#include "platform/video.h"

#include <cstring>

#include "base/utf8.h"
#include "platform/code_page.h"

VideoState video;

void ResetVideo() {
  std::memset(video.cells, 0, sizeof video.cells);
  std::memset(video.text, 0, sizeof video.text);
  video.cursorColumn = 1;
  video.cursorRow = 1;
  video.cursorStartLine = 6;
  video.cursorEndLine = 7;
  video.monochromeMode = false;
}

void DropCellText(int index) {
  CellText& cell = video.text[index];
  if (cell.kind == CellWideCharacter && index + 1 < ScreenCellCount &&
      video.text[index + 1].kind == CellWideRight) {
    video.text[index + 1].kind = CellByte;
    video.cells[(index + 1) * 2] = ' ';
  } else if (cell.kind == CellWideRight && index > 0 &&
             video.text[index - 1].kind == CellWideCharacter) {
    video.text[index - 1].kind = CellByte;
    video.cells[(index - 1) * 2] = ' ';
  }
  cell.kind = CellByte;
}

namespace {

// The byte a character cell keeps beside its character, for those who read
// the cells as bytes: the code page's own glyph for it where it has one.
unsigned char StandInByte(std::string_view cluster) {
  Utf8Char c = DecodeUtf8(cluster, 0);
  if (c.codePoint < 0x80) return static_cast<unsigned char>(c.codePoint);
  int byte = CodePageFromUnicode(c.codePoint);
  return byte < 0 ? '?' : static_cast<unsigned char>(byte);
}

void StoreCharacter(int index, CellTextKind kind, std::string_view cluster, bool marksOnly,
                    unsigned char attribute) {
  if (video.text[index].kind != CellByte) DropCellText(index);
  CellText& cell = video.text[index];
  int length = 0;
  // Marks with no character before them are shown on a space.
  if (marksOnly) cell.bytes[length++] = ' ';
  for (int i = 0; i < static_cast<int>(cluster.size());) {
    Utf8Char c = DecodeUtf8(cluster, i);
    if (length + c.length > CellTextCapacity) break;
    std::memcpy(cell.bytes + length, cluster.data() + i, static_cast<size_t>(c.length));
    length += c.length;
    i += c.length;
  }
  cell.kind = kind;
  cell.length = static_cast<uint8_t>(length);
  video.cells[index * 2] = marksOnly ? ' ' : StandInByte(cluster);
  video.cells[index * 2 + 1] = attribute;
}

}  // namespace

int StoreTextCells(int index, int cells, unsigned char attribute, std::string_view text,
                   int& usedCells) {
  const int size = static_cast<int>(text.size());
  int done = 0;
  int used = 0;
  while (done < size && used < cells) {
    TextCluster c = ClusterAt(text, done);
    const int cell = index + used;
    if (c.codePageByte) {
      StoreCellByte(cell, static_cast<unsigned char>(text[static_cast<size_t>(done)]), attribute);
    } else if (c.width == 2) {
      if (used + 2 > cells) {
        StoreCellByte(cell, ' ', attribute);
        ++used;
        break;
      }
      StoreCellByte(cell + 1, ' ', attribute);
      StoreCharacter(cell, CellWideCharacter, text.substr(static_cast<size_t>(done), c.length),
                     false, attribute);
      video.text[cell + 1].kind = CellWideRight;
      video.text[cell + 1].length = 0;
    } else {
      StoreCharacter(cell, CellCharacter, text.substr(static_cast<size_t>(done), c.length),
                     c.marksOnly, attribute);
    }
    used += c.width;
    done += c.length;
  }
  usedCells = used;
  return done;
}
