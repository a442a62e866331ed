// The text display's memory: 80 x 25 cells of a character byte and an
// attribute byte each, in row order, exactly as PC text memory held them.
// This buffer is the one truth about the screen; the terminal renderer only
// ever presents it, and nothing else keeps screen state.
//
// Beside each cell's byte a cell may hold a character of text from outside
// the program (a name, an NC line) as its UTF-8 bytes: then the cell shows
// that character instead of the byte's code page glyph. What the program
// draws itself stays code page bytes; storing a byte in a cell (through
// StoreCellByte or by clearing the text) puts the cell back to its byte.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenCellCount = ScreenColumns * ScreenRows;
inline constexpr int ScreenBytes = ScreenCellCount * 2;

enum CellTextKind : uint8_t {
  CellByte = 0,       // the byte's code page glyph
  CellCharacter,      // a character of one cell
  CellWideCharacter,  // the left cell of a character of two
  CellWideRight,      // the right cell of a character of two (its bytes stay empty)
};

// The longest character a cell keeps: a character and its first marks; the
// marks that do not fit are left off the screen (the text keeps them).
inline constexpr int CellTextCapacity = 14;

struct CellText {
  CellTextKind kind;
  uint8_t length;
  char bytes[CellTextCapacity];  // valid UTF-8 that a terminal shows, never a control
};

struct VideoState {
  unsigned char cells[ScreenBytes];  // character, attribute, character, ...
  CellText text[ScreenCellCount];    // per cell: CellByte unless it shows a character
  // The hardware cursor, in absolute screen positions (1-based).
  int cursorColumn;
  int cursorRow;
  // Cursor scan lines as a CGA/MDA would take them; a start line with bit
  // 0x20 set hides the cursor.
  uint8_t cursorStartLine;
  uint8_t cursorEndLine;
  // Whether the text mode in force at start-up was monochrome (mode 7).
  bool monochromeMode;
};

extern VideoState video;

// Everything zero, cursor at the top left, underline shape, colour mode.
void ResetVideo();

// Cell number (row - 1) * 80 + (column - 1); positions are 1-based.
inline int CellIndex(int column, int row) {
  return (row - 1) * ScreenColumns + (column - 1);
}
inline unsigned char& CellChar(int index) {
  return video.cells[index * 2];
}
inline unsigned char& CellAttribute(int index) {
  return video.cells[index * 2 + 1];
}
inline bool CellShowsText(int index) {
  return video.text[index].kind != CellByte;
}

// One row of cells wherever they are kept: the screen's (characters and
// attributes interleaved) or the console's own while it holds the echo.
// A wide character never spans two rows.
struct CellRow {
  unsigned char* chars;
  unsigned char* attributes;
  int stride;  // bytes from one cell's character (and attribute) to the next
  CellText* text;
  int length;  // cells
};
inline CellRow ScreenCellRow(int row) {
  unsigned char* first = &video.cells[CellIndex(1, row) * 2];
  return CellRow{first, first + 1, 2, &video.text[CellIndex(1, row)], ScreenColumns};
}

// The cell shows its byte again; a wide character it was half of leaves a
// blank in its other cell.
void DropCellText(const CellRow& row, int offset);
inline void DropCellText(int index) {
  DropCellText(ScreenCellRow(index / ScreenColumns + 1), index % ScreenColumns);
}
// A code page byte into the cell, which shows it from now on.
inline void StoreCellByte(int index, unsigned char character, unsigned char attribute) {
  video.cells[index * 2] = character;
  video.cells[index * 2 + 1] = attribute;
  if (video.text[index].kind != CellByte) DropCellText(index);
}

// Stores text from outside the program into the row from cell offset on
// (0-based), at most `cells` cells, as characters where it is valid UTF-8
// and as code page bytes where it is not; a wide character that does not
// fit leaves a blank. Returns the bytes of text stored (whole characters)
// and the cells used in usedCells.
int StoreRowText(const CellRow& row, int offset, int cells, unsigned char attribute,
                 std::string_view text, int& usedCells);
