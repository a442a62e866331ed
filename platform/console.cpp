#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/video.h"

unsigned char OutputAttribute = 7;
ConsoleWindow consoleWindow = {1, 1, ScreenColumns, ScreenRows};

namespace {

// While the echo is held, the window's rows live here, in a ring whose first
// row is the window's top row: a scroll then only moves `top` instead of
// moving every row's cells. SyncConsoleCells copies them back in order.
struct HeldEcho {
  bool held;
  int top;  // ring index of the window's top row
  unsigned char rows[ScreenRows][ScreenColumns * 2];
};
HeldEcho echo = {false, 0, {}};

// A whole row of blanks in the attribute it was made for, copied in one go.
struct BlankCells {
  unsigned char attribute;
  bool made;
  unsigned char cells[ScreenColumns * 2];
};
BlankCells blanks = {0, false, {}};

int WindowHeight() {
  return consoleWindow.bottom - consoleWindow.top + 1;
}
size_t RowBytes() {
  return static_cast<size_t>(consoleWindow.right - consoleWindow.left + 1) * 2;
}

// The cells of an absolute screen row inside the window, from its left column.
unsigned char* RowCells(int row) {
  if (echo.held) return echo.rows[(echo.top + row - consoleWindow.top) % WindowHeight()];
  return &CellChar(CellIndex(consoleWindow.left, row));
}

void BlankRow(int row) {
  if (!blanks.made || blanks.attribute != OutputAttribute) {
    for (int i = 0; i < ScreenColumns; ++i) {
      blanks.cells[2 * i] = ' ';
      blanks.cells[2 * i + 1] = OutputAttribute;
    }
    blanks.attribute = OutputAttribute;
    blanks.made = true;
  }
  std::memcpy(RowCells(row), blanks.cells, RowBytes());
}

void ScrollUp() {
  const ConsoleWindow& w = consoleWindow;
  if (echo.held) {
    echo.top = (echo.top + 1) % WindowHeight();
  } else {
    for (int row = w.top; row < w.bottom; ++row) {
      std::memcpy(RowCells(row), RowCells(row + 1), RowBytes());
    }
  }
  BlankRow(w.bottom);
}

void NewLine() {
  video.cursorColumn = consoleWindow.left;
  if (video.cursorRow < consoleWindow.bottom) {
    ++video.cursorRow;
  } else {
    ScrollUp();
  }
}

}  // namespace

void ResetConsole() {
  OutputAttribute = 7;
  consoleWindow = {1, 1, ScreenColumns, ScreenRows};
  video.cursorColumn = 1;
  video.cursorRow = 1;
  echo.held = false;
  echo.top = 0;
  blanks.made = false;
}

void HoldConsoleEcho() {
  if (echo.held) return;
  for (int row = consoleWindow.top; row <= consoleWindow.bottom; ++row) {
    std::memcpy(echo.rows[row - consoleWindow.top], RowCells(row), RowBytes());
  }
  echo.top = 0;
  echo.held = true;
}

void SyncConsoleCells() {
  if (!echo.held) return;
  for (int row = consoleWindow.top; row <= consoleWindow.bottom; ++row) {
    std::memcpy(&CellChar(CellIndex(consoleWindow.left, row)), RowCells(row), RowBytes());
  }
}

void ReleaseConsoleEcho() {
  SyncConsoleCells();
  echo.held = false;
}

void SetOutputWindow(int left, int top, int right, int bottom) {
  ReleaseConsoleEcho();
  left = std::clamp(left, 1, ScreenColumns);
  right = std::clamp(right, left, ScreenColumns);
  top = std::clamp(top, 1, ScreenRows);
  bottom = std::clamp(bottom, top, ScreenRows);
  consoleWindow = {left, top, right, bottom};
  video.cursorColumn = left;
  video.cursorRow = top;
}

void ClearOutputWindow() {
  ReleaseConsoleEcho();
  for (int row = consoleWindow.top; row <= consoleWindow.bottom; ++row) BlankRow(row);
  video.cursorColumn = consoleWindow.left;
  video.cursorRow = consoleWindow.top;
}

void MoveCursor(int column, int row) {
  int absoluteColumn = consoleWindow.left + column - 1;
  int absoluteRow = consoleWindow.top + row - 1;
  if (absoluteColumn < consoleWindow.left || absoluteColumn > consoleWindow.right ||
      absoluteRow < consoleWindow.top || absoluteRow > consoleWindow.bottom) {
    return;
  }
  video.cursorColumn = absoluteColumn;
  video.cursorRow = absoluteRow;
}

int CursorColumn() {
  return video.cursorColumn - consoleWindow.left + 1;
}
int CursorRow() {
  return video.cursorRow - consoleWindow.top + 1;
}

void WriteConsoleLine(const TextString& text) {
  // Characters go to the screen as they are: control codes inside an NC
  // line are shown as their code page glyphs, never acted on. The echo of
  // every NC line comes through here, so a row's run is written in one loop.
  const unsigned char attribute = OutputAttribute;
  int done = 0;
  while (done < text.length) {
    if (video.cursorColumn > consoleWindow.right) NewLine();
    int run = std::min(text.length - done, consoleWindow.right - video.cursorColumn + 1);
    unsigned char* cell = RowCells(video.cursorRow) + (video.cursorColumn - consoleWindow.left) * 2;
    const char* chars = text.chars + done;
    for (int i = 0; i < run; ++i) {
      cell[2 * i] = static_cast<unsigned char>(chars[i]);
      cell[2 * i + 1] = attribute;
    }
    done += run;
    video.cursorColumn += run;
  }
  NewLine();
}
