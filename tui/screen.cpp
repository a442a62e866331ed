/*
 * Writes text, frames and colours into the screen's cells and keeps copies of the screen and
 * cursor for later restoring. Columns and rows count from 1. WriteAt, ClearSpan and DrawFrame all
 * end in StoreCells, which clips at the screen's end, while RecolorSpan touches attributes alone.
 * ScreenInit has to run before ChooseColorScheme and SetCursorShape, since both go by the
 * colorScreen flag it sets.
 */
#include "tui/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/video.h"

namespace {

struct SchemeColumn {
  unsigned char normal, field, message, frame, list, bar, info;
};
// Text attributes hold the foreground in the low four bits and the background above them: 0x1F is
// white on blue, 0x4F white on red.
constexpr SchemeColumn ColourScheme = {0x1F, 0x70, 0x4F, 0x1E, 0x70, 0x4F, 0x1F};
constexpr SchemeColumn MonochromeScheme = {0x07, 0x70, 0x0F, 0x0F, 0x07, 0x70, 0x0F};

void ApplyScheme(ColorScheme& colors, const SchemeColumn& scheme) {
  colors.normal = scheme.normal;
  colors.field = scheme.field;
  colors.message = scheme.message;
  colors.frame = scheme.frame;
  colors.list = scheme.list;
  colors.bar = scheme.bar;
  colors.info = scheme.info;
}

// Stores the text's cells from (column, row) on; cells past the last cell of
// row 25 are dropped, and a text running past column 80 goes on in the next row.
void StoreCells(Screen& s, int column, int row, int attribute, const char* chars, int length) {
  // Only the low byte of column and row counts, so -1 becomes 255.
  int first = CellIndex(column & 0xFF, row & 0xFF);
  for (int i = 0; i < length; ++i) {
    int index = first + i;
    // Skipped rather than ended, because later characters may still reach the first cell.
    if (index < 0) continue;
    if (index >= ScreenCellCount) break;
    StoreCellByte(s, index, static_cast<unsigned char>(chars[i]),
                  static_cast<unsigned char>(attribute));
  }
}

}  // namespace

// Sets the flag only; the attributes stay as they were until ChooseColorScheme.
void ScreenInit(ColorScheme& colors, const Screen& screen) {
  colors.colorScreen = !screen.monochromeMode;
}

void ChooseColorScheme(ColorScheme& colors) {
  ApplyScheme(colors, colors.colorScreen ? ColourScheme : MonochromeScheme);
}

// padTo is the last column to fill with spaces, 0 for none. Three characters at column 5 with
// padTo 10 give n = 10 - 5 - 3 + 1 = 3, filling columns 8 to 10. Text already reaching past padTo
// is not cut.
void WriteAt(Screen& s, int column, int row, int attribute, int padTo, const TextString& text) {
  TextString working = text;
  if (padTo > 0) {
    int n = padTo - column - working.length + 1;
    if (n > 0) AppendText(working, View(RepeatChar(static_cast<int16_t>(std::min(n, 80)), ' ')));
  }
  if (working.length == 0) return;
  // A terminal needs no horizontal-retrace wait before a cell is stored.
  StoreCells(s, column, row, attribute, working.chars, working.length);
}

void WriteAt(Screen& s, int column, int row, int attribute, int padTo, std::string_view text) {
  WriteAt(s, column, row, attribute, padTo, MakeText(text));
}

void WriteCells(Screen& s, int column, int row, int attribute, const TextString& text) {
  StoreCells(s, column, row, attribute, text.chars, text.length);
}

// Both ends are included, so left equal to right clears one cell; right before left clears
// nothing.
void ClearSpan(Screen& s, int left, int row, int attribute, int right) {
  int count = right - left + 1;
  if (count <= 0) return;
  WriteCells(s, left, row, attribute, RepeatChar(static_cast<int16_t>(std::min(count, 80)), ' '));
}

// A position outside the cells gives 0, which ScreenText then puts in its result as a character.
unsigned char ScreenChar(const Screen& s, int column, int row) {
  int index = CellIndex(column, row);
  if (index < 0 || index >= ScreenCellCount) return 0;
  return CellChar(s, index);
}

TextString ScreenText(const Screen& s, int column, int row, int count) {
  TextString result;
  // Stops the read at column 80: from column 78 at most 81 - 78 = 3 characters are taken.
  count = std::min(count, 81 - column);
  for (int i = 0; i < count; ++i) AppendChar(result, ScreenChar(s, column + i, row));
  return result;
}

// Unlike StoreCells, the span ends at the right edge instead of running on into the next row:
// column 75 with count 10 recolours six cells.
void RecolorSpan(Screen& s, int column, int row, int attribute, int count) {
  // Only the colours change: a cell showing a character keeps it.
  count = std::min(count, 81 - column);
  int first = CellIndex(column & 0xFF, row & 0xFF);
  for (int i = 0; i < count; ++i) {
    int index = first + i;
    if (index < 0) continue;
    if (index >= ScreenCellCount) break;
    CellAttribute(s, index) = static_cast<unsigned char>(attribute);
  }
}

int WriteTextAt(Screen& s, int column, int row, int attribute, int cells, std::string_view text) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns) return 0;
  // The width is cut to what is left of the row: at column 76, ten cells become 80 - 76 + 1 = 5.
  cells = std::min(cells, ScreenColumns - column + 1);
  int used = 0;
  StoreRowText(ScreenCellRow(s, row), column - 1, cells, static_cast<unsigned char>(attribute),
               text, used);
  int first = CellIndex(column, row);
  // Blanks the cells the text did not fill, so nothing of a longer earlier text remains.
  for (; used < cells; ++used) {
    StoreCellByte(s, first + used, ' ', static_cast<unsigned char>(attribute));
  }
  return used;
}

// Style 1 draws single lines, any other value double ones, in the box characters of code page 437.
// The middle rows are written with spaces between the sides, so the frame also clears its inside.
// Corners lie on the given columns: left 10 and right 20 leave inner = 9.
void DrawFrame(Screen& s, int style, int left, int top, int right, int bottom, int attribute) {
  struct FrameSet {
    unsigned char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
  };
  static constexpr FrameSet Single = {218, 191, 192, 217, 196, 179};
  static constexpr FrameSet Double = {201, 187, 200, 188, 205, 186};
  const FrameSet& set = style == 1 ? Single : Double;
  int inner = right - left - 1;
  auto line = [inner](unsigned char first, unsigned char fill, unsigned char last) {
    TextString text;
    AppendChar(text, first);
    if (inner >= 1) AppendText(text, View(RepeatChar(static_cast<int16_t>(inner), fill)));
    AppendChar(text, last);
    CutText(text, 80);
    return text;
  };
  TextString topLine = line(set.topLeft, set.horizontal, set.topRight);
  TextString middleLine = line(set.vertical, ' ', set.vertical);
  TextString bottomLine = line(set.bottomLeft, set.horizontal, set.bottomRight);
  WriteAt(s, left, top, attribute, 0, topLine);
  WriteAt(s, left, bottom, attribute, 0, bottomLine);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    // StoreCells keeps only the low byte of a row, so without this test row 257 would be drawn
    // over row 1.
    if (row >= 1 && row <= ScreenRows) WriteAt(s, left, row, attribute, 0, middleLine);
  }
  // A frame one row high ends up as its two sides with blanks between, replacing the horizontal
  // lines just written there.
  if (top == bottom) WriteAt(s, left, top, attribute, 0, middleLine);
}

// There is one snapshot per ScreenModule, so a second save replaces the first. Cells and text are
// saved and restored together to keep them matching.
void SaveScreen(const Screen& s, ScreenModule& saved) {
  std::memcpy(saved.snapshot, s.cells, ScreenBytes);
  std::memcpy(saved.snapshotText, s.text, sizeof s.text);
}

void RestoreScreen(Screen& s, const ScreenModule& saved) {
  std::memcpy(s.cells, saved.snapshot, ScreenBytes);
  std::memcpy(s.text, saved.snapshotText, sizeof s.text);
}

void SaveCursor(const Screen& s, ScreenModule& saved, int slot) {
  // Slots are numbered from 1; a number out of range is ignored, here and in RestoreCursor.
  if (slot < 1 || slot > CursorSlotCount) return;
  saved.slots[slot - 1] = {CursorColumn(s), CursorRow(s)};
}

void RestoreCursor(Screen& s, const ScreenModule& saved, int slot) {
  if (slot < 1 || slot > CursorSlotCount) return;
  MoveCursor(s, saved.slots[slot - 1].column, saved.slots[slot - 1].row);
}

void SetCursorShape(Screen& s, const ColorScheme& colors, int shape) {
  struct Lines {
    uint8_t start, end;
  };
  static constexpr Lines Colour[4] = {{6, 7}, {4, 7}, {1, 7}, {0x30, 7}};
  static constexpr Lines Mono[4] = {{11, 12}, {7, 12}, {1, 12}, {0x30, 12}};
  if (shape < 1 || shape > 4) return;
  const Lines& lines = colors.colorScreen ? Colour[shape - 1] : Mono[shape - 1];
  s.cursorStartLine = lines.start;
  s.cursorEndLine = lines.end;
}
