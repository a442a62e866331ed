#include "tui/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/video.h"

bool ColorScreen = false;
unsigned char NormalColor = 0x07;
unsigned char FieldColor = 0x70;
unsigned char MessageColor = 0x0F;
unsigned char FrameColor = 0x0F;
unsigned char ListColor = 0x07;
unsigned char BarColor = 0x70;
unsigned char InfoColor = 0x0F;

ScreenModule screenModule;

namespace {

struct SchemeColumn {
  unsigned char normal, field, message, frame, list, bar, info;
};
constexpr SchemeColumn ColourScheme = {0x1F, 0x70, 0x4F, 0x1E, 0x70, 0x4F, 0x1F};
constexpr SchemeColumn MonochromeScheme = {0x07, 0x70, 0x0F, 0x0F, 0x07, 0x70, 0x0F};

void ApplyScheme(const SchemeColumn& scheme) {
  NormalColor = scheme.normal;
  FieldColor = scheme.field;
  MessageColor = scheme.message;
  FrameColor = scheme.frame;
  ListColor = scheme.list;
  BarColor = scheme.bar;
  InfoColor = scheme.info;
}

// Stores the text's cells from (column, row) on; cells past the last cell of
// row 25 are dropped, and a text running past column 80 goes on in the next row.
void StoreCells(int column, int row, int attribute, const char* chars, int length) {
  int first = CellIndex(column & 0xFF, row & 0xFF);
  for (int i = 0; i < length; ++i) {
    int index = first + i;
    if (index < 0) continue;
    if (index >= ScreenCellCount) break;
    StoreCellByte(index, static_cast<unsigned char>(chars[i]),
                  static_cast<unsigned char>(attribute));
  }
}

}  // namespace

void ResetScreenModule() {
  ColorScreen = false;
  ApplyScheme(MonochromeScheme);
  std::memset(&screenModule, 0, sizeof screenModule);
}

void ScreenInit() {
  ColorScreen = !video.monochromeMode;
}

void ChooseColorScheme() {
  ApplyScheme(ColorScreen ? ColourScheme : MonochromeScheme);
}

void WriteAt(int column, int row, int attribute, int padTo, const TextString& text) {
  TextString working = text;
  if (padTo > 0) {
    int n = padTo - column - working.length + 1;
    if (n > 0) AppendText(working, View(RepeatChar(static_cast<int16_t>(std::min(n, 80)), ' ')));
  }
  if (working.length == 0) return;
  // A terminal needs no horizontal-retrace wait before a cell is stored.
  StoreCells(column, row, attribute, working.chars, working.length);
}

void WriteAt(int column, int row, int attribute, int padTo, std::string_view text) {
  WriteAt(column, row, attribute, padTo, MakeText(text));
}

void WriteCells(int column, int row, int attribute, const TextString& text) {
  StoreCells(column, row, attribute, text.chars, text.length);
}

void ClearSpan(int left, int row, int attribute, int right) {
  int count = right - left + 1;
  if (count <= 0) return;
  WriteCells(left, row, attribute, RepeatChar(static_cast<int16_t>(std::min(count, 80)), ' '));
}

unsigned char ScreenChar(int column, int row) {
  int index = CellIndex(column, row);
  if (index < 0 || index >= ScreenCellCount) return 0;
  return CellChar(index);
}

TextString ScreenText(int column, int row, int count) {
  TextString result;
  count = std::min(count, 81 - column);
  for (int i = 0; i < count; ++i) AppendChar(result, ScreenChar(column + i, row));
  return result;
}

void RecolorSpan(int column, int row, int attribute, int count) {
  // Only the colours change: a cell showing a character keeps it.
  count = std::min(count, 81 - column);
  int first = CellIndex(column & 0xFF, row & 0xFF);
  for (int i = 0; i < count; ++i) {
    int index = first + i;
    if (index < 0) continue;
    if (index >= ScreenCellCount) break;
    CellAttribute(index) = static_cast<unsigned char>(attribute);
  }
}

int WriteTextAt(int column, int row, int attribute, int cells, std::string_view text) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns) return 0;
  cells = std::min(cells, ScreenColumns - column + 1);
  int used = 0;
  StoreRowText(ScreenCellRow(row), column - 1, cells, static_cast<unsigned char>(attribute), text,
               used);
  int first = CellIndex(column, row);
  for (; used < cells; ++used) {
    StoreCellByte(first + used, ' ', static_cast<unsigned char>(attribute));
  }
  return used;
}

void DrawFrame(int style, int left, int top, int right, int bottom, int attribute) {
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
  WriteAt(left, top, attribute, 0, topLine);
  WriteAt(left, bottom, attribute, 0, bottomLine);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    if (row >= 1 && row <= ScreenRows) WriteAt(left, row, attribute, 0, middleLine);
  }
  if (top == bottom) WriteAt(left, top, attribute, 0, middleLine);
}

void SaveScreen() {
  std::memcpy(screenModule.snapshot, video.cells, ScreenBytes);
  std::memcpy(screenModule.snapshotText, video.text, sizeof video.text);
}

void RestoreScreen() {
  std::memcpy(video.cells, screenModule.snapshot, ScreenBytes);
  std::memcpy(video.text, screenModule.snapshotText, sizeof video.text);
}

void SaveCursor(int slot) {
  if (slot < 1 || slot > CursorSlotCount) return;
  screenModule.slots[slot - 1] = {CursorColumn(), CursorRow()};
}

void RestoreCursor(int slot) {
  if (slot < 1 || slot > CursorSlotCount) return;
  MoveCursor(screenModule.slots[slot - 1].column, screenModule.slots[slot - 1].row);
}

void SetCursorShape(int shape) {
  struct Lines {
    uint8_t start, end;
  };
  static constexpr Lines Colour[4] = {{6, 7}, {4, 7}, {1, 7}, {0x30, 7}};
  static constexpr Lines Mono[4] = {{11, 12}, {7, 12}, {1, 12}, {0x30, 12}};
  if (shape < 1 || shape > 4) return;
  const Lines& lines = ColorScreen ? Colour[shape - 1] : Mono[shape - 1];
  video.cursorStartLine = lines.start;
  video.cursorEndLine = lines.end;
}
