#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/video.h"

unsigned char OutputAttribute = 7;
ConsoleWindow consoleWindow = {1, 1, ScreenColumns, ScreenRows};

void ResetConsole() {
  OutputAttribute = 7;
  consoleWindow = {1, 1, ScreenColumns, ScreenRows};
  video.cursorColumn = 1;
  video.cursorRow = 1;
}

void SetOutputWindow(int left, int top, int right, int bottom) {
  left = std::clamp(left, 1, ScreenColumns);
  right = std::clamp(right, left, ScreenColumns);
  top = std::clamp(top, 1, ScreenRows);
  bottom = std::clamp(bottom, top, ScreenRows);
  consoleWindow = {left, top, right, bottom};
  video.cursorColumn = left;
  video.cursorRow = top;
}

namespace {

// The echo of every NC line goes through here during a conversion, so rows
// are filled, moved and written as runs of cells rather than cell by cell.
// A whole row of blanks in the attribute it was made for, copied in one go.
struct BlankCells {
  unsigned char attribute;
  bool made;
  unsigned char cells[ScreenColumns * 2];
};
BlankCells blanks = {0, false, {}};

void BlankRow(int row) {
  if (!blanks.made || blanks.attribute != OutputAttribute) {
    for (int i = 0; i < ScreenColumns; ++i) {
      blanks.cells[2 * i] = ' ';
      blanks.cells[2 * i + 1] = OutputAttribute;
    }
    blanks.attribute = OutputAttribute;
    blanks.made = true;
  }
  std::memcpy(&CellChar(CellIndex(consoleWindow.left, row)), blanks.cells,
              static_cast<size_t>(consoleWindow.right - consoleWindow.left + 1) * 2);
}

void ScrollUp() {
  const ConsoleWindow& w = consoleWindow;
  size_t rowBytes = static_cast<size_t>(w.right - w.left + 1) * 2;
  unsigned char* to = &CellChar(CellIndex(w.left, w.top));
  for (int row = w.top; row < w.bottom; ++row) {
    std::memcpy(to, to + ScreenColumns * 2, rowBytes);
    to += ScreenColumns * 2;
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

void ClearOutputWindow() {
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
  // line are shown as their code page glyphs, never acted on.
  const unsigned char attribute = OutputAttribute;
  int done = 0;
  while (done < text.length) {
    if (video.cursorColumn > consoleWindow.right) NewLine();
    int run = std::min(text.length - done, consoleWindow.right - video.cursorColumn + 1);
    unsigned char* cell = &CellChar(CellIndex(video.cursorColumn, video.cursorRow));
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
