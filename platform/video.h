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

// The console window: a rectangle of the screen, absolute positions, inclusive.
struct ConsoleWindow {
  int left, top, right, bottom;
};

// While the console holds a long echo (the conversion), the window's rows
// live here, in a ring whose first row is the window's top row: a scroll
// then only moves `top` instead of moving every row's cells. Characters and
// attributes are kept apart, so a line is one copy and one fill;
// SyncConsoleCells (platform/console) puts them back into the screen cells.
struct HeldEcho {
  bool held = false;
  int top = 0;  // ring index of the window's top row
  unsigned char chars[ScreenRows][ScreenColumns] = {};
  unsigned char attributes[ScreenRows][ScreenColumns] = {};
  // The characters of lines with UTF-8 text; rowText says which ring rows
  // may hold any, so rows of plain bytes cost nothing more.
  CellText text[ScreenRows][ScreenColumns] = {};
  bool rowText[ScreenRows] = {};
  // The screen's window rows (by row - 1) that may show characters, so a
  // sync clears the characters of only those rows that had any.
  bool screenRowText[ScreenRows] = {};
};

// The screen: the cells, the hardware cursor, and the console window that
// writes lines into the cells. A value: the program run owns one and hands
// it to everything that draws; a test makes its own.
struct Screen {
  unsigned char cells[ScreenBytes] = {};  // character, attribute, character, ...
  CellText text[ScreenCellCount] = {};    // per cell: CellByte unless it shows a character
  // The hardware cursor, in absolute screen positions (1-based).
  int cursorColumn = 1;
  int cursorRow = 1;
  // Cursor scan lines as a CGA/MDA would take them; a start line with bit
  // 0x20 set hides the cursor.
  uint8_t cursorStartLine = 6;
  uint8_t cursorEndLine = 7;
  // Whether the text mode in force at start-up was monochrome (mode 7).
  bool monochromeMode = false;
  // The console: its window, the attribute its output and clearing use, and
  // the echo it may hold.
  ConsoleWindow window = {1, 1, ScreenColumns, ScreenRows};
  unsigned char outputAttribute = 7;
  HeldEcho echo;
};

// Cell number (row - 1) * 80 + (column - 1); positions are 1-based.
inline int CellIndex(int column, int row) {
  return (row - 1) * ScreenColumns + (column - 1);
}
inline unsigned char& CellChar(Screen& screen, int index) {
  return screen.cells[index * 2];
}
inline unsigned char CellChar(const Screen& screen, int index) {
  return screen.cells[index * 2];
}
inline unsigned char& CellAttribute(Screen& screen, int index) {
  return screen.cells[index * 2 + 1];
}
inline unsigned char CellAttribute(const Screen& screen, int index) {
  return screen.cells[index * 2 + 1];
}
inline bool CellShowsText(const Screen& screen, int index) {
  return screen.text[index].kind != CellByte;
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
inline CellRow ScreenCellRow(Screen& screen, int row) {
  unsigned char* first = &screen.cells[CellIndex(1, row) * 2];
  return CellRow{first, first + 1, 2, &screen.text[CellIndex(1, row)], ScreenColumns};
}

// The cell shows its byte again; a wide character it was half of leaves a
// blank in its other cell.
void DropCellText(const CellRow& row, int offset);
inline void DropCellText(Screen& screen, int index) {
  DropCellText(ScreenCellRow(screen, index / ScreenColumns + 1), index % ScreenColumns);
}
// A code page byte into the cell, which shows it from now on.
inline void StoreCellByte(Screen& screen, int index, unsigned char character,
                          unsigned char attribute) {
  screen.cells[index * 2] = character;
  screen.cells[index * 2 + 1] = attribute;
  if (screen.text[index].kind != CellByte) DropCellText(screen, index);
}

// Stores text from outside the program into the row from cell offset on
// (0-based), at most `cells` cells, as characters where it is valid UTF-8
// and as code page bytes where it is not; a wide character that does not
// fit leaves a blank. Returns the bytes of text stored (whole characters)
// and the cells used in usedCells.
int StoreRowText(const CellRow& row, int offset, int cells, unsigned char attribute,
                 std::string_view text, int& usedCells);
