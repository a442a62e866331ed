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

void BlankRow(int row) {
  for (int column = consoleWindow.left; column <= consoleWindow.right; ++column) {
    int index = CellIndex(column, row);
    CellChar(index) = ' ';
    CellAttribute(index) = OutputAttribute;
  }
}

void ScrollUp() {
  const ConsoleWindow& w = consoleWindow;
  size_t rowBytes = static_cast<size_t>(w.right - w.left + 1) * 2;
  for (int row = w.top; row < w.bottom; ++row) {
    std::memcpy(&CellChar(CellIndex(w.left, row)), &CellChar(CellIndex(w.left, row + 1)), rowBytes);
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
  for (int i = 0; i < text.length; ++i) {
    if (video.cursorColumn > consoleWindow.right) NewLine();
    int index = CellIndex(video.cursorColumn, video.cursorRow);
    CellChar(index) = CharAt(text, i);
    CellAttribute(index) = OutputAttribute;
    ++video.cursorColumn;
  }
  NewLine();
}
