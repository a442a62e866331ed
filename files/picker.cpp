#include "files/picker.h"

#include <cstring>

#include "base/utf8.h"
#include "files/dir_list.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/video.h"
#include "tui/keys.h"
#include "tui/mouse.h"
#include "tui/screen.h"

namespace {

constexpr int CellWidth = 14;   // screen columns per list column, the gap included
constexpr int EntryCells = 13;  // a name in 12 cells and the directory mark
constexpr int ShownNameCells = 12;
constexpr int LastDrawnColumn = 67;  // 13 cells from here reach column 79
constexpr int AttrScrollShade = 7;
constexpr unsigned char UpArrow = 24;
constexpr unsigned char DownArrow = 25;
constexpr unsigned char Shade = 176;  // ░
constexpr int HighlightSlot = 2;

struct PickerState {
  int echoColumn, echoRightColumn, echoRow;
  int entriesPerPage;
  int drawColumn, drawRow;  // where the last entry was drawn
  bool framed;
  bool pickerCancelled;
  // The key the picker is acting on, and at its end the key it ended with.
  KeyCode key;
  // A click counts only after the buttons were seen up once since the last
  // one, so a release that never arrived cannot repeat a click.
  bool buttonsReleased;
  // The information line last written on the top edge.
  int infoColumn, infoLength;
  // The entry whose text starts at each cell, as drawn: the picker takes the
  // real name from here, since the cells show long names shortened and a
  // name may hold blanks.
  const DirEntry* shown[ScreenCellCount];
};
PickerState picker;

int Left() {
  return PickerWindow.left;
}
int Top() {
  return PickerWindow.top;
}
int Right() {
  return PickerWindow.right;
}
int Bottom() {
  return PickerWindow.bottom;
}
int LastColumn() {
  return Left() + ((Right() - Left()) / CellWidth) * CellWidth - CellWidth;
}
bool HasColumnToRight(int column) {
  return Right() - column >= 2 * CellWidth;
}

// The highlight is the hidden console cursor; the output window is the
// whole screen while the picker runs, so its positions are screen positions.
int HighlightColumn() {
  return CursorColumn();
}
int HighlightRow() {
  return CursorRow();
}
void MoveHighlight(int column, int row) {
  MoveCursor(column, row);
}

void BlankWindow(int right) {
  SetOutputWindow(Left(), Top(), right, Bottom());
  ClearOutputWindow();
  SetOutputWindow(1, 1, ScreenColumns, ScreenRows);
  for (int row = Top(); row <= Bottom(); ++row) {
    for (int column = Left(); column <= right; ++column) {
      picker.shown[CellIndex(column, row)] = nullptr;
    }
  }
}

void DrawEntry(const DirEntry* entry) {
  ++picker.drawRow;
  if (picker.drawRow > Bottom()) picker.drawRow = Top();
  if (picker.drawRow == Top()) picker.drawColumn += CellWidth;
  if (picker.drawColumn > LastDrawnColumn) return;
  // Names are measured in cells: a UTF-8 name shows its characters, a wide
  // one takes two cells, and a cut never splits one.
  TextString name = entry->name;
  int cells = TextCells(View(name));
  if (cells > ShownNameCells) {
    CellCut cut = CutToCells(View(name), ShownNameCells - 1);
    CutText(name, cut.bytes);
    AppendChar(name, '~');
    cells = cut.cells + 1;
  }
  if (entry->attr == DirectoryAttr) AppendChar(name, '/');
  // The padding is written apart, so a mark that starts a name does not
  // join the space before it.
  const int padding = ShownNameCells - cells;
  if (padding > 0) {
    WriteAt(picker.drawColumn, picker.drawRow, ListColor, 0, Spaces(static_cast<int8_t>(padding)));
  }
  WriteTextAt(picker.drawColumn + padding, picker.drawRow, ListColor, TextCells(View(name)),
              View(name));
  picker.shown[CellIndex(picker.drawColumn, picker.drawRow)] = entry;
}

// Draws up to a page of entries from currentEntry on.
void DrawPage() {
  picker.drawColumn = Left() - CellWidth;
  picker.drawRow = Top() - 1;
  for (int drawn = 0; currentEntry != listHead && drawn < picker.entriesPerPage; ++drawn) {
    DrawEntry(currentEntry);
    currentEntry = currentEntry->next;
  }
}

void ShowFirstPage() {
  currentEntry = listHead->next;
  BlankWindow(Right());
  MoveHighlight(Left(), Top());
  DrawPage();
}

void ShowNextPage() {
  if (currentEntry == listHead) return;  // the end of the list is on screen
  BlankWindow(Right() - 1);
  DrawPage();
  RestoreCursor(HighlightSlot);
}

// Steps back along prev, stopping early at the head, then one forward.
void StepBack(int steps) {
  for (int i = 0; i < steps; ++i) {
    currentEntry = currentEntry->prev;
    if (currentEntry == listHead) break;
  }
  currentEntry = currentEntry->next;
}

void ShowPreviousPage() {
  StepBack(2 * picker.entriesPerPage + 1);
  ShowNextPage();
}

void ShowLastPage() {
  currentEntry = listHead;
  StepBack(picker.entriesPerPage + 1);
  ShowNextPage();
  MoveHighlight(LastColumn(), Bottom());
}

void ShowBar() {
  RecolorSpan(HighlightColumn(), HighlightRow(), BarColor, EntryCells);
}
void HideBar() {
  RecolorSpan(HighlightColumn(), HighlightRow(), ListColor, EntryCells);
}

void DrawScrollBar() {
  TextString mark;
  AppendChar(mark, UpArrow);
  WriteAt(Right(), Top(), BarColor, 0, mark);
  mark.chars[0] = static_cast<char>(DownArrow);
  WriteAt(Right(), Bottom(), BarColor, 0, mark);
  mark.chars[0] = static_cast<char>(Shade);
  for (int row = Top() + 1; row <= Bottom() - 1; ++row) {
    WriteAt(Right(), row, AttrScrollShade, 0, mark);
  }
}

void MoveUp() {
  int column = HighlightColumn();
  int row = HighlightRow();
  if (row > Top()) {
    MoveHighlight(column, row - 1);
  } else if (column > Left()) {
    MoveHighlight(column - CellWidth, Bottom());
  } else {
    ShowPreviousPage();
    MoveHighlight(LastColumn(), Bottom());
  }
}

void MoveDown() {
  int column = HighlightColumn();
  int row = HighlightRow();
  if (row < Bottom()) {
    MoveHighlight(column, row + 1);
  } else if (HasColumnToRight(column)) {
    MoveHighlight(column + CellWidth, Top());
  } else {
    ShowNextPage();
    MoveHighlight(Left(), Top());
  }
}

void MoveLeft() {
  if (HighlightColumn() > Left()) MoveHighlight(HighlightColumn() - CellWidth, HighlightRow());
}

void MoveRight() {
  if (HasColumnToRight(HighlightColumn())) {
    MoveHighlight(HighlightColumn() + CellWidth, HighlightRow());
  }
}

// pickedPath := the listed directory + the highlighted entry's name ("/"
// after a directory); an empty cell gives the bare directory. Enter makes
// it the next mask. An entry whose path would not fit the 255 characters
// of a path is taken like an empty cell: a cut path would name another file.
void TakeHighlighted() {
  const DirEntry* entry = picker.shown[CellIndex(HighlightColumn(), HighlightRow())];
  SplitPath(listMask);
  pickedPath = pathDir;
  if (entry != nullptr) {
    int length = pathDir.length + entry->name.length + (entry->attr == DirectoryAttr ? 1 : 0);
    if (length <= MaxTextLength) {
      AppendText(pickedPath, View(entry->name));
      if (entry->attr == DirectoryAttr) AppendChar(pickedPath, '/');
    }
  }
  if (picker.key == KeyEnter) listMask = pickedPath;
}

// The path in the prompt's field. A path longer than the field shows its
// end, where the name is, and never runs on into the rows below.
void EchoPickedPath() {
  std::string_view text = View(pickedPath);
  int room = picker.echoRightColumn - picker.echoColumn + 1;
  if (picker.echoRightColumn > 0 && room > 0) {
    text = text.substr(text.size() - static_cast<size_t>(TailInCells(text, room).bytes));
  }
  int cells = picker.echoRightColumn > 0 ? room : TextCells(text);
  WriteTextAt(picker.echoColumn, picker.echoRow, InfoColor, cells, text);
}

void ShowInfoLine() {
  TextString text = EntryInfoText();
  if (text.length == 0) return;  // the edge keeps what it showed
  int column = Left() + (Right() - Left() - text.length) / 2;
  if (picker.framed && picker.infoLength > text.length) {
    // A longer line (a size of ten digits or more) is given back to the
    // frame first, so none of it is left around the shorter one.
    WriteAt(picker.infoColumn, Top() - 1, FrameColor, 0,
            RepeatChar(static_cast<int16_t>(picker.infoLength), DoubleHorizontal));
  }
  WriteAt(column, Top() - 1, WhiteOnBlack, 0, text);
  picker.infoColumn = column;
  picker.infoLength = text.length;
}

// What ended a wait of the picker.
enum class Wake : uint8_t { Key, Click, InputEnded };

// Waits for a key or a mouse button (a click's button in button).
// KeyWaiting waits briefly when nothing is queued, so this does not spin.
Wake WaitForKeyOrClick(uint8_t& button) {
  for (;;) {
    if (KeyWaiting()) return Wake::Key;
    if (InputEnded()) return Wake::InputEnded;
    ReadMouse();
    if (!MouseState.MouseEnabled) {
      MouseReport ignored;
      TakeMouseReport(ignored);  // nobody else would take it off the queue
    }
    if (MouseState.MouseButtons == 0) {
      picker.buttonsReleased = true;
    } else if (picker.buttonsReleased) {
      button = MouseState.MouseButtons;
      return Wake::Click;
    }
  }
}

// Waits until all buttons are up. A key typed meanwhile ends the wait: the
// terminal may have lost the release, and the keyboard must not freeze.
// False when the input ended.
bool WaitForRelease() {
  picker.buttonsReleased = false;
  for (;;) {
    ReadMouse();
    if (MouseState.MouseButtons == 0) {
      picker.buttonsReleased = true;
      return true;
    }
    if (KeyWaiting()) return true;
    if (InputEnded()) return false;
  }
}

// False when the input ended before the buttons came up.
bool TakeClick(uint8_t button) {
  if (!WaitForRelease()) return false;
  picker.key = button == 2 ? KeyEnter : button == 4 ? KeyEsc : NoKey;
  HideMouse();
  HideBar();
  int column = MouseState.MouseX / 8 + 1;
  int row = MouseState.MouseY / 8 + 1;
  MoveHighlight(column, row);
  if (column == Right()) {
    if (row == Bottom()) {
      ShowNextPage();
    } else if (row == Top()) {
      ShowPreviousPage();
    } else if (row == Bottom() - 1) {
      ShowLastPage();
    } else if (row == Top() + 1) {
      ShowFirstPage();
    }
  }
  // The bar goes to the start of the clicked list column on the clicked
  // row; a click in the scroll-bar column lands on the last list column.
  int start = Left() + ((column - Left()) / CellWidth) * CellWidth;
  if (Right() - start < CellWidth) start -= CellWidth;
  MoveHighlight(start, row);
  DrawScrollBar();
  ShowBar();
  return true;
}

// False when the input ended before the scan code came.
bool TakeExtendedKey() {
  picker.key = ReadKeyCode();
  if (ReadEnded(picker.key)) return false;
  HideBar();
  switch (picker.key) {
    case ScanHome:
      ShowFirstPage();
      break;
    case ScanUp:
      MoveUp();
      break;
    case ScanPgUp:
      ShowPreviousPage();
      break;
    case ScanLeft:
      MoveLeft();
      break;
    case ScanRight:
      MoveRight();
      break;
    case ScanEnd:
      ShowLastPage();
      break;
    case ScanDown:
      MoveDown();
      break;
    case ScanPgDn:
      ShowNextPage();
      break;
    default:
      break;
  }
  ShowBar();
  return true;
}

// F10 (scan code 68) and a typed "D" (character code 68) both end the loop.
constexpr KeyCode EndPickerKey = 68;

// False when the input ended.
bool PickerKeyLoop() {
  picker.key = NoKey;
  do {
    HideMouse();
    TakeHighlighted();
    EchoPickedPath();
    ShowInfoLine();
    DrawScrollBar();
    SaveCursor(HighlightSlot);
    ShowMouse();
    uint8_t button = 0;
    Wake wake = WaitForKeyOrClick(button);
    if (wake == Wake::InputEnded) return false;
    if (wake == Wake::Click) {
      if (!TakeClick(button)) return false;
    } else {
      picker.key = ReadKeyCode();
    }
    HideMouse();
    if (picker.key == KeyEnter) {
      TakeHighlighted();
    } else if (picker.key == KeyEsc) {
      picker.pickerCancelled = true;
      return true;  // the pointer stays hidden
    } else if (picker.key == 0) {
      if (!TakeExtendedKey()) return false;
    }
    ShowMouse();
  } while (picker.key != KeyEnter && picker.key != EndPickerKey);
  return true;
}

}  // namespace

void ResetPicker() {
  std::memset(&picker, 0, sizeof picker);
  picker.buttonsReleased = true;
  ResetDirList();
}

PickedFile PickFile(int left, int top, int right, int bottom, int echoColumn, int echoRightColumn,
                    int echoRow, const TextString& mask) {
  // 1. The pointer inverts the colours of the cell under it.
  if (MouseReset()) {
    EnableMouse();
    SetMouseTextCursor(0, 0xFFFF, 0x7700);
  }
  // 2, 3. The window, the echo place; the mouse stays inside the window.
  PickerWindow = {left, top, right, bottom};
  picker.echoColumn = echoColumn;
  picker.echoRightColumn = echoRightColumn;
  picker.echoRow = echoRow;
  listMask = mask;
  picker.entriesPerPage = ((right - left) / CellWidth) * (bottom - top + 1);
  SetMouseXRange((left - 1) * 8, (right - 1) * 8);
  SetMouseYRange((top - 1) * 8, (bottom - 1) * 8);
  // 4, 5. Hidden text cursor; the frame when it fits on the screen.
  SetCursorShape(4);
  picker.framed = left >= 2 && top >= 2 && right <= 79 && bottom <= 24;
  if (picker.framed) DrawFrame(2, left - 1, top - 1, right + 1, bottom + 1, FrameColor);
  picker.infoLength = 0;
  // 6.
  picker.key = NoKey;
  picker.pickerCancelled = false;
  picker.buttonsReleased = true;
  OutputAttribute = ListColor;
  // 7. One reading per directory visited.
  bool picked = false;
  do {
    HideMouse();
    CreateList();
    ReadDirectory();
    // Reading waits for a key only after "Too Many Files".
    bool ended = InputEnded();
    if (!ended) {
      ShowFirstPage();
      ShowBar();
      ShowMouse();
      ended = !PickerKeyLoop();
    }
    if (ended) {
      FreeList();
      return {pickedPath, false, NoKey, true};
    }
    SplitPath(pickedPath);
    if (pathName.length == 0) picker.key = NoKey;  // a directory or an empty cell
    FreeList();
    picked = picker.key == KeyEnter && pathName.length > 0 && !(pathName == "*");
  } while (!picked && !picker.pickerCancelled && picker.key != EndPickerKey);
  // 8, 9.
  SetMouseXRange(0, 632);
  SetMouseYRange(0, 192);
  HideMouse();
  SetCursorShape(1);
  return {pickedPath, picker.pickerCancelled, picker.key, false};
}
