// The text display's memory: 80 x 25 cells of a character byte and an
// attribute byte each, in row order, exactly as PC text memory held them.
// This buffer is the one truth about the screen; the terminal renderer only
// ever presents it, and nothing else keeps screen state.
#pragma once

#include <cstdint>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenCellCount = ScreenColumns * ScreenRows;
inline constexpr int ScreenBytes = ScreenCellCount * 2;

struct VideoState {
  unsigned char cells[ScreenBytes];  // character, attribute, character, ...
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
