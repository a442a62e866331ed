#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.h"
#include "platform/video.h"

unsigned char OutputAttribute = 7;
ConsoleWindow consoleWindow = {1, 1, ScreenColumns, ScreenRows};

namespace {

// While the echo is held, the window's rows live here, in a ring whose first
// row is the window's top row: a scroll then only moves `top` instead of
// moving every row's cells. Characters and attributes are kept apart, so a
// line is one copy and one fill; SyncConsoleCells puts them back together
// into the screen cells, in order.
struct HeldEcho {
  bool held;
  int top;  // ring index of the window's top row
  unsigned char chars[ScreenRows][ScreenColumns];
  unsigned char attributes[ScreenRows][ScreenColumns];
  // The characters of lines with UTF-8 text; rowText says which ring rows
  // may hold any, so rows of plain bytes cost nothing more.
  CellText text[ScreenRows][ScreenColumns];
  bool rowText[ScreenRows];
};
HeldEcho echo = {false, 0, {}, {}, {}, {}};

constexpr std::array<char, ScreenColumns> Blanks = [] {
  std::array<char, ScreenColumns> blanks{};
  blanks.fill(' ');
  return blanks;
}();

int WindowWidth() {
  return consoleWindow.right - consoleWindow.left + 1;
}
int WindowHeight() {
  return consoleWindow.bottom - consoleWindow.top + 1;
}

// The ring index of an absolute screen row inside the window.
int HeldRow(int row) {
  int index = echo.top + row - consoleWindow.top;  // below twice the height
  return index >= WindowHeight() ? index - WindowHeight() : index;
}

unsigned char* ScreenRowCells(int row) {
  return &CellChar(CellIndex(consoleWindow.left, row));
}

CellText* ScreenRowText(int row) {
  return &video.text[CellIndex(consoleWindow.left, row)];
}

// The window's part of a row, on the screen or in the ring.
CellRow WindowRow(int row) {
  if (echo.held) {
    int index = HeldRow(row);
    return CellRow{echo.chars[index], echo.attributes[index], 1, echo.text[index], WindowWidth()};
  }
  unsigned char* cells = ScreenRowCells(row);
  return CellRow{cells, cells + 1, 2, ScreenRowText(row), WindowWidth()};
}

void SetRowBytes(CellText* text, int count) {
  for (int i = 0; i < count; ++i) text[i].kind = CellByte;
}

// Writes count characters from the window's column offset on, in the
// output attribute.
void PutRun(int row, int offset, const char* chars, int count) {
  const unsigned char attribute = OutputAttribute;
  if (echo.held) {
    int index = HeldRow(row);
    if (echo.rowText[index]) {
      // First, as a wide character's other half may lie in the run.
      CellRow cells = WindowRow(row);
      for (int i = offset; i < offset + count; ++i) {
        if (cells.text[i].kind != CellByte) DropCellText(cells, i);
      }
    }
    std::memcpy(echo.chars[index] + offset, chars, static_cast<size_t>(count));
    std::memset(echo.attributes[index] + offset, attribute, static_cast<size_t>(count));
    return;
  }
  const int first = CellIndex(consoleWindow.left, row) + offset;
  for (int i = 0; i < count; ++i) {
    StoreCellByte(first + i, static_cast<unsigned char>(chars[i]), attribute);
  }
}

// Writes a part of a line with UTF-8 text from the window's column offset
// on, at most room cells; returns the bytes written and the cells in used.
int PutText(int row, int offset, int room, std::string_view text, int& used) {
  if (echo.held) echo.rowText[HeldRow(row)] = true;
  return StoreRowText(WindowRow(row), offset, room, OutputAttribute, text, used);
}

void BlankRow(int row) {
  if (echo.held) {
    // Every conversion line scrolls a row in: blanking the whole ring row at
    // a fixed size costs a few stores. The columns past the window's width
    // are never put back on the screen.
    int index = HeldRow(row);
    std::memset(echo.chars[index], ' ', ScreenColumns);
    std::memset(echo.attributes[index], OutputAttribute, ScreenColumns);
    if (echo.rowText[index]) {
      SetRowBytes(echo.text[index], ScreenColumns);
      echo.rowText[index] = false;
    }
    return;
  }
  PutRun(row, 0, Blanks.data(), WindowWidth());
}

void ScrollUp() {
  const ConsoleWindow& w = consoleWindow;
  if (echo.held) {
    if (++echo.top == WindowHeight()) echo.top = 0;
  } else {
    const size_t rowBytes = static_cast<size_t>(WindowWidth()) * 2;
    const size_t rowText = static_cast<size_t>(WindowWidth()) * sizeof(CellText);
    for (int row = w.top; row < w.bottom; ++row) {
      std::memcpy(ScreenRowCells(row), ScreenRowCells(row + 1), rowBytes);
      std::memcpy(ScreenRowText(row), ScreenRowText(row + 1), rowText);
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
}

void HoldConsoleEcho() {
  if (echo.held) return;
  for (int row = consoleWindow.top; row <= consoleWindow.bottom; ++row) {
    const unsigned char* cell = ScreenRowCells(row);
    const CellText* text = ScreenRowText(row);
    const int index = row - consoleWindow.top;
    echo.rowText[index] = false;
    for (int i = 0; i < WindowWidth(); ++i) {
      echo.chars[index][i] = cell[2 * i];
      echo.attributes[index][i] = cell[2 * i + 1];
      echo.text[index][i] = text[i];
      if (text[i].kind != CellByte) echo.rowText[index] = true;
    }
    if (!echo.rowText[index]) SetRowBytes(echo.text[index], ScreenColumns);
  }
  echo.top = 0;
  echo.held = true;
}

void SyncConsoleCells() {
  if (!echo.held) return;
  const int width = WindowWidth();
  for (int row = consoleWindow.top; row <= consoleWindow.bottom; ++row) {
    unsigned char* cell = ScreenRowCells(row);
    const int index = HeldRow(row);
    for (int i = 0; i < width; ++i) {
      cell[2 * i] = echo.chars[index][i];
      cell[2 * i + 1] = echo.attributes[index][i];
    }
    CellText* text = ScreenRowText(row);
    if (echo.rowText[index]) {
      std::memcpy(text, echo.text[index], static_cast<size_t>(width) * sizeof(CellText));
    } else {
      SetRowBytes(text, width);
    }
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
  // every NC line comes through here, so a row's part is written as a run.
  // A line with UTF-8 text (a comment in another language) is written by
  // characters, a row never ending inside one.
  if (!IsAsciiText(View(text))) {
    int done = 0;
    while (done < text.length) {
      if (video.cursorColumn > consoleWindow.right) NewLine();
      int used = 0;
      done += PutText(video.cursorRow, video.cursorColumn - consoleWindow.left,
                      consoleWindow.right - video.cursorColumn + 1, View(text).substr(done), used);
      video.cursorColumn += used;
    }
    NewLine();
    return;
  }
  int done = 0;
  while (done < text.length) {
    if (video.cursorColumn > consoleWindow.right) NewLine();
    int run = std::min(text.length - done, consoleWindow.right - video.cursorColumn + 1);
    PutRun(video.cursorRow, video.cursorColumn - consoleWindow.left, text.chars + done, run);
    done += run;
    video.cursorColumn += run;
  }
  NewLine();
}
