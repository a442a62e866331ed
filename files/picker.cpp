#include "files/picker.h"

#include <cstring>
#include <memory>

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

struct Picker {
  Ui& ui;
  DirList& list;
  int echoColumn{};
  int echoRightColumn{};
  int echoRow{};
  int entriesPerPage{};
  int drawColumn{};
  int drawRow{};  // where the last entry was drawn
  bool framed{};
  bool pickerCancelled{};
  // The key the picker is acting on, and at its end the key it ended with.
  KeyCode key{};
  // A click counts only after the buttons were seen up once since the last
  // one, so a release that never arrived cannot repeat a click.
  bool buttonsReleased{};
  // The information line last written on the top edge.
  int infoColumn{};
  int infoLength{};
  // The entry whose text starts at each cell, as drawn: the picker takes the
  // real name from here, since the cells show long names shortened and a
  // name may hold blanks.
  const DirEntry* shown[ScreenCellCount]{};
};

int Left(Picker& p) {
  return p.list.window.left;
}
int Top(Picker& p) {
  return p.list.window.top;
}
int Right(Picker& p) {
  return p.list.window.right;
}
int Bottom(Picker& p) {
  return p.list.window.bottom;
}
int LastColumn(Picker& p) {
  return Left(p) + ((Right(p) - Left(p)) / CellWidth) * CellWidth - CellWidth;
}
bool HasColumnToRight(Picker& p, int column) {
  return Right(p) - column >= 2 * CellWidth;
}

// The highlight is the hidden console cursor; the output window is the
// whole screen while the picker runs, so its positions are screen positions.
int HighlightColumn(Picker& p) {
  return CursorColumn(p.ui.screen);
}
int HighlightRow(Picker& p) {
  return CursorRow(p.ui.screen);
}
void MoveHighlight(Picker& p, int column, int row) {
  MoveCursor(p.ui.screen, column, row);
}

void BlankWindow(Picker& p, int right) {
  SetOutputWindow(p.ui.screen, Left(p), Top(p), right, Bottom(p));
  ClearOutputWindow(p.ui.screen);
  SetOutputWindow(p.ui.screen, 1, 1, ScreenColumns, ScreenRows);
  for (int row = Top(p); row <= Bottom(p); ++row) {
    for (int column = Left(p); column <= right; ++column) {
      p.shown[CellIndex(column, row)] = nullptr;
    }
  }
}

void DrawEntry(Picker& p, const DirEntry* entry) {
  ++p.drawRow;
  if (p.drawRow > Bottom(p)) p.drawRow = Top(p);
  if (p.drawRow == Top(p)) p.drawColumn += CellWidth;
  if (p.drawColumn > LastDrawnColumn) return;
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
    WriteAt(p.ui.screen, p.drawColumn, p.drawRow, p.ui.colors.list, 0,
            Spaces(static_cast<int8_t>(padding)));
  }
  WriteTextAt(p.ui.screen, p.drawColumn + padding, p.drawRow, p.ui.colors.list,
              TextCells(View(name)), View(name));
  p.shown[CellIndex(p.drawColumn, p.drawRow)] = entry;
}

// Draws up to a page of entries from p.list.currentEntry on.
void DrawPage(Picker& p) {
  p.drawColumn = Left(p) - CellWidth;
  p.drawRow = Top(p) - 1;
  for (int drawn = 0; p.list.currentEntry != p.list.listHead && drawn < p.entriesPerPage; ++drawn) {
    DrawEntry(p, p.list.currentEntry);
    p.list.currentEntry = p.list.currentEntry->next;
  }
}

void ShowFirstPage(Picker& p) {
  p.list.currentEntry = p.list.listHead->next;
  BlankWindow(p, Right(p));
  MoveHighlight(p, Left(p), Top(p));
  DrawPage(p);
}

// The folder a listing of "dir/sub/../" goes up from ("sub"), else empty.
TextString FolderLeftBy(const TextString& mask) {
  std::string_view path = View(mask);
  constexpr std::string_view Up = "/../";
  if (!path.ends_with(Up)) return TextString{};
  path.remove_suffix(Up.size());
  size_t slash = path.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (folder.empty() || folder == "..") return TextString{};
  return MakeText(folder);
}

// Shows the page holding the directory of that name with the bar on it;
// false (nothing changed) when the list has no such directory.
bool ShowPageOfFolder(Picker& p, const TextString& name) {
  int rows = Bottom(p) - Top(p) + 1;
  int k = 0;
  const DirEntry* entry = p.list.listHead->next;
  for (; entry != p.list.listHead; entry = entry->next, ++k) {
    if (entry->attr == DirectoryAttr && entry->name == name) break;
  }
  if (entry == p.list.listHead) return false;
  int first = k - k % p.entriesPerPage;
  p.list.currentEntry = p.list.listHead->next;
  for (int i = 0; i < first; ++i) p.list.currentEntry = p.list.currentEntry->next;
  BlankWindow(p, Right(p));
  DrawPage(p);
  int onPage = k - first;
  MoveHighlight(p, Left(p) + (onPage / rows) * CellWidth, Top(p) + onPage % rows);
  return true;
}

void ShowNextPage(Picker& p) {
  if (p.list.currentEntry == p.list.listHead) return;  // the end of the list is on screen
  BlankWindow(p, Right(p) - 1);
  DrawPage(p);
  RestoreCursor(p.ui.screen, p.ui.saved, HighlightSlot);
}

// Steps back along prev, stopping early at the head, then one forward.
void StepBack(Picker& p, int steps) {
  for (int i = 0; i < steps; ++i) {
    p.list.currentEntry = p.list.currentEntry->prev;
    if (p.list.currentEntry == p.list.listHead) break;
  }
  p.list.currentEntry = p.list.currentEntry->next;
}

void ShowPreviousPage(Picker& p) {
  StepBack(p, 2 * p.entriesPerPage + 1);
  ShowNextPage(p);
}

void ShowLastPage(Picker& p) {
  p.list.currentEntry = p.list.listHead;
  StepBack(p, p.entriesPerPage + 1);
  ShowNextPage(p);
  MoveHighlight(p, LastColumn(p), Bottom(p));
}

void ShowBar(Picker& p) {
  RecolorSpan(p.ui.screen, HighlightColumn(p), HighlightRow(p), p.ui.colors.bar, EntryCells);
}
void HideBar(Picker& p) {
  RecolorSpan(p.ui.screen, HighlightColumn(p), HighlightRow(p), p.ui.colors.list, EntryCells);
}

void DrawScrollBar(Picker& p) {
  TextString mark;
  AppendChar(mark, UpArrow);
  WriteAt(p.ui.screen, Right(p), Top(p), p.ui.colors.bar, 0, mark);
  mark.chars[0] = static_cast<char>(DownArrow);
  WriteAt(p.ui.screen, Right(p), Bottom(p), p.ui.colors.bar, 0, mark);
  mark.chars[0] = static_cast<char>(Shade);
  for (int row = Top(p) + 1; row <= Bottom(p) - 1; ++row) {
    WriteAt(p.ui.screen, Right(p), row, AttrScrollShade, 0, mark);
  }
}

void MoveUp(Picker& p) {
  int column = HighlightColumn(p);
  int row = HighlightRow(p);
  if (row > Top(p)) {
    MoveHighlight(p, column, row - 1);
  } else if (column > Left(p)) {
    MoveHighlight(p, column - CellWidth, Bottom(p));
  } else {
    ShowPreviousPage(p);
    MoveHighlight(p, LastColumn(p), Bottom(p));
  }
}

void MoveDown(Picker& p) {
  int column = HighlightColumn(p);
  int row = HighlightRow(p);
  if (row < Bottom(p)) {
    MoveHighlight(p, column, row + 1);
  } else if (HasColumnToRight(p, column)) {
    MoveHighlight(p, column + CellWidth, Top(p));
  } else {
    ShowNextPage(p);
    MoveHighlight(p, Left(p), Top(p));
  }
}

void MoveLeft(Picker& p) {
  if (HighlightColumn(p) > Left(p))
    MoveHighlight(p, HighlightColumn(p) - CellWidth, HighlightRow(p));
}

void MoveRight(Picker& p) {
  if (HasColumnToRight(p, HighlightColumn(p))) {
    MoveHighlight(p, HighlightColumn(p) + CellWidth, HighlightRow(p));
  }
}

// p.list.pickedPath := the listed directory + the highlighted entry's name ("/"
// after a directory); an empty cell gives the bare directory. Enter makes
// it the next mask. An entry whose path would not fit the 255 characters
// of a path is taken like an empty cell: a cut path would name another file.
void TakeHighlighted(Picker& p) {
  const DirEntry* entry = p.shown[CellIndex(HighlightColumn(p), HighlightRow(p))];
  const PathParts mask = SplitPath(p.list.listMask);
  p.list.pickedPath = mask.dir;
  if (entry != nullptr) {
    int length = mask.dir.length + entry->name.length + (entry->attr == DirectoryAttr ? 1 : 0);
    if (length <= MaxTextLength) {
      AppendText(p.list.pickedPath, View(entry->name));
      if (entry->attr == DirectoryAttr) AppendChar(p.list.pickedPath, '/');
    }
  }
  if (p.key == KeyEnter) p.list.listMask = p.list.pickedPath;
}

// The path in the prompt's field. A path longer than the field shows its
// end, where the name is, and never runs on into the rows below.
void EchoPickedPath(Picker& p) {
  std::string_view text = View(p.list.pickedPath);
  int room = p.echoRightColumn - p.echoColumn + 1;
  if (p.echoRightColumn > 0 && room > 0) {
    text = text.substr(text.size() - static_cast<size_t>(TailInCells(text, room).bytes));
  }
  int cells = p.echoRightColumn > 0 ? room : TextCells(text);
  WriteTextAt(p.ui.screen, p.echoColumn, p.echoRow, p.ui.colors.info, cells, text);
}

void ShowInfoLine(Picker& p) {
  TextString text = EntryInfoText(p.list);
  if (text.length == 0) return;  // the edge keeps what it showed
  int column = Left(p) + (Right(p) - Left(p) - text.length) / 2;
  if (p.framed && p.infoLength > text.length) {
    // A longer line (a size of ten digits or more) is given back to the
    // frame first, so none of it is left around the shorter one.
    WriteAt(p.ui.screen, p.infoColumn, Top(p) - 1, p.ui.colors.frame, 0,
            RepeatChar(static_cast<int16_t>(p.infoLength), DoubleHorizontal));
  }
  WriteAt(p.ui.screen, column, Top(p) - 1, WhiteOnBlack, 0, text);
  p.infoColumn = column;
  p.infoLength = text.length;
}

// What ended a wait of the p.
enum class Wake : uint8_t { Key, Click, InputEnded };

// Waits for a key or a mouse button (a click's button in button).
// KeyWaiting waits briefly when nothing is queued, so this does not spin.
Wake WaitForKeyOrClick(Picker& p, uint8_t& button) {
  for (;;) {
    if (KeyWaiting(p.ui)) return Wake::Key;
    if (InputEnded(p.ui.input)) return Wake::InputEnded;
    ReadMouse(p.ui.mouse, p.ui.input);
    if (!p.ui.mouse.state.MouseEnabled) {
      MouseReport ignored;
      TakeMouseReport(p.ui.input, ignored);  // nobody else would take it off the queue
    }
    if (p.ui.mouse.state.MouseButtons == 0) {
      p.buttonsReleased = true;
    } else if (p.buttonsReleased && p.ui.mouse.state.MouseOutside) {
      // A press outside the list window (the title row, the frame, row 24)
      // is on no entry: it is ignored until the buttons are up again.
      p.buttonsReleased = false;
    } else if (p.buttonsReleased) {
      button = p.ui.mouse.state.MouseButtons;
      return Wake::Click;
    }
  }
}

// Waits until all buttons are up. A key typed meanwhile ends the wait: the
// terminal may have lost the release, and the keyboard must not freeze.
// False when the input ended.
bool WaitForRelease(Picker& p) {
  p.buttonsReleased = false;
  for (;;) {
    ReadMouse(p.ui.mouse, p.ui.input);
    if (p.ui.mouse.state.MouseButtons == 0) {
      p.buttonsReleased = true;
      return true;
    }
    if (KeyWaiting(p.ui)) return true;
    if (InputEnded(p.ui.input)) return false;
  }
}

// False when the input ended before the buttons came up.
bool TakeClick(Picker& p, uint8_t button) {
  if (!WaitForRelease(p)) return false;
  p.key = button == 2 ? KeyEnter : button == 4 ? KeyEsc : NoKey;
  HideMouse(p.ui.mouse);
  HideBar(p);
  int column = p.ui.mouse.state.MouseX / 8 + 1;
  int row = p.ui.mouse.state.MouseY / 8 + 1;
  MoveHighlight(p, column, row);
  if (column == Right(p)) {
    if (row == Bottom(p)) {
      ShowNextPage(p);
    } else if (row == Top(p)) {
      ShowPreviousPage(p);
    } else if (row == Bottom(p) - 1) {
      ShowLastPage(p);
    } else if (row == Top(p) + 1) {
      ShowFirstPage(p);
    }
  }
  // The bar goes to the start of the clicked list column on the clicked
  // row; a click in the scroll-bar column lands on the last list column.
  int start = Left(p) + ((column - Left(p)) / CellWidth) * CellWidth;
  if (Right(p) - start < CellWidth) start -= CellWidth;
  MoveHighlight(p, start, row);
  DrawScrollBar(p);
  ShowBar(p);
  return true;
}

// False when the input ended before the scan code came.
bool TakeExtendedKey(Picker& p) {
  p.key = ReadKeyCode(p.ui);
  if (ReadEnded(p.ui, p.key)) return false;
  HideBar(p);
  switch (p.key) {
    case ScanHome:
      ShowFirstPage(p);
      break;
    case ScanUp:
      MoveUp(p);
      break;
    case ScanPgUp:
      ShowPreviousPage(p);
      break;
    case ScanLeft:
      MoveLeft(p);
      break;
    case ScanRight:
      MoveRight(p);
      break;
    case ScanEnd:
      ShowLastPage(p);
      break;
    case ScanDown:
      MoveDown(p);
      break;
    case ScanPgDn:
      ShowNextPage(p);
      break;
    default:
      break;
  }
  ShowBar(p);
  return true;
}

// F10 (scan code 68) and a typed "D" (character code 68) both end the loop.
constexpr KeyCode EndPickerKey = 68;

// False when the input ended.
bool PickerKeyLoop(Picker& p) {
  p.key = NoKey;
  do {
    HideMouse(p.ui.mouse);
    TakeHighlighted(p);
    EchoPickedPath(p);
    ShowInfoLine(p);
    DrawScrollBar(p);
    SaveCursor(p.ui.screen, p.ui.saved, HighlightSlot);
    ShowMouse(p.ui.mouse);
    uint8_t button = 0;
    Wake wake = WaitForKeyOrClick(p, button);
    if (wake == Wake::InputEnded) return false;
    if (wake == Wake::Click) {
      if (!TakeClick(p, button)) return false;
    } else {
      p.key = ReadKeyCode(p.ui);
    }
    HideMouse(p.ui.mouse);
    if (p.key == KeyEnter) {
      TakeHighlighted(p);
    } else if (p.key == KeyEsc) {
      p.pickerCancelled = true;
      return true;  // the pointer stays hidden
    } else if (p.key == 0) {
      if (!TakeExtendedKey(p)) return false;
    }
    ShowMouse(p.ui.mouse);
  } while (p.key != KeyEnter && p.key != EndPickerKey);
  return true;
}

}  // namespace

PickedFile PickFile(Ui& ui, int left, int top, int right, int bottom, int echoColumn,
                    int echoRightColumn, int echoRow, const TextString& mask) {
  // The list is made anew for every pick; its index is too large for the stack.
  std::unique_ptr<DirList> list = std::make_unique<DirList>();
  Picker p{ui, *list};
  p.list.memory.blockBudget = ui.listEntryBudget;
  // 1. The pointer inverts the colours of the cell under it.
  if (MouseReset(p.ui.mouse)) {
    EnableMouse(p.ui.mouse);
    SetMouseTextCursor(p.ui.mouse, 0, 0xFFFF, 0x7700);
  }
  // 2, 3. The window, the echo place; the mouse stays inside the window.
  p.list.window = {left, top, right, bottom};
  p.echoColumn = echoColumn;
  p.echoRightColumn = echoRightColumn;
  p.echoRow = echoRow;
  p.list.listMask = mask;
  p.entriesPerPage = ((right - left) / CellWidth) * (bottom - top + 1);
  SetMouseXRange(p.ui.mouse, (left - 1) * 8, (right - 1) * 8);
  SetMouseYRange(p.ui.mouse, (top - 1) * 8, (bottom - 1) * 8);
  // 4, 5. Hidden text cursor; the frame when it fits on the screen.
  SetCursorShape(p.ui.screen, p.ui.colors, 4);
  p.framed = left >= 2 && top >= 2 && right <= 79 && bottom <= 24;
  if (p.framed)
    DrawFrame(p.ui.screen, 2, left - 1, top - 1, right + 1, bottom + 1, p.ui.colors.frame);
  p.infoLength = 0;
  // 6.
  p.key = NoKey;
  p.pickerCancelled = false;
  p.buttonsReleased = true;
  p.ui.screen.outputAttribute = p.ui.colors.list;
  // 7. One reading per directory visited.
  bool done = false;
  KeyCode endKey = NoKey;
  do {
    HideMouse(p.ui.mouse);
    // Going up with "../" puts the bar on the folder one came from.
    TextString cameFrom = FolderLeftBy(p.list.listMask);
    CreateList(p.list);
    bool ended = !ReadDirectory(p.list, p.ui);
    if (!ended) {
      if (cameFrom.length == 0 || !ShowPageOfFolder(p, cameFrom)) ShowFirstPage(p);
      ShowBar(p);
      ShowMouse(p.ui.mouse);
      ended = !PickerKeyLoop(p);
    }
    if (ended) {
      FreeList(p.list);
      return {p.list.pickedPath, false, NoKey, true};
    }
    endKey = p.key;
    const PathParts picked = SplitPath(p.list.pickedPath);
    if (picked.name.length == 0) p.key = NoKey;  // a directory or an empty cell
    FreeList(p.list);
    done = p.key == KeyEnter && picked.name.length > 0 && !(picked.name == "*");
  } while (!done && !p.pickerCancelled && p.key != EndPickerKey);
  // 8, 9.
  SetMouseXRange(p.ui.mouse, 0, 632);
  SetMouseYRange(p.ui.mouse, 0, 192);
  HideMouse(p.ui.mouse);
  SetCursorShape(p.ui.screen, p.ui.colors, 1);
  return {p.list.pickedPath, p.pickerCancelled, endKey, false};
}
