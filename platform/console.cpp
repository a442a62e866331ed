#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.h"
#include "platform/video.h"

namespace {

constexpr std::array<char, ScreenColumns> Blanks = [] {
  std::array<char, ScreenColumns> blanks{};
  blanks.fill(' ');
  return blanks;
}();

int WindowWidth(Screen& s) {
  return s.window.right - s.window.left + 1;
}
int WindowHeight(Screen& s) {
  return s.window.bottom - s.window.top + 1;
}

// The ring index of an absolute screen row inside the window.
int HeldRow(Screen& s, int row) {
  int index = s.echo.top + row - s.window.top;  // below twice the height
  return index >= WindowHeight(s) ? index - WindowHeight(s) : index;
}

unsigned char* ScreenRowCells(Screen& s, int row) {
  return &CellChar(s, CellIndex(s.window.left, row));
}

CellText* ScreenRowText(Screen& s, int row) {
  return &s.text[CellIndex(s.window.left, row)];
}

// The window's part of a row, on the screen or in the ring.
CellRow WindowRow(Screen& s, int row) {
  if (s.echo.held) {
    int index = HeldRow(s, row);
    return CellRow{s.echo.chars[index], s.echo.attributes[index], 1, s.echo.text[index],
                   WindowWidth(s)};
  }
  unsigned char* cells = ScreenRowCells(s, row);
  return CellRow{cells, cells + 1, 2, ScreenRowText(s, row), WindowWidth(s)};
}

void SetRowBytes(CellText* text, int count) {
  for (int i = 0; i < count; ++i) text[i].kind = CellByte;
}

// Writes count characters from the window's column offset on, in the
// output attribute.
void PutRun(Screen& s, int row, int offset, const char* chars, int count) {
  const unsigned char attribute = s.outputAttribute;
  if (s.echo.held) {
    int index = HeldRow(s, row);
    if (s.echo.rowText[index]) {
      // First, as a wide character's other half may lie in the run.
      CellRow cells = WindowRow(s, row);
      for (int i = offset; i < offset + count; ++i) {
        if (cells.text[i].kind != CellByte) DropCellText(cells, i);
      }
    }
    std::memcpy(s.echo.chars[index] + offset, chars, static_cast<size_t>(count));
    std::memset(s.echo.attributes[index] + offset, attribute, static_cast<size_t>(count));
    return;
  }
  const int first = CellIndex(s.window.left, row) + offset;
  for (int i = 0; i < count; ++i) {
    StoreCellByte(s, first + i, static_cast<unsigned char>(chars[i]), attribute);
  }
}

// Writes a part of a line with UTF-8 text from the window's column offset
// on, at most room cells; returns the bytes written and the cells in used.
int PutText(Screen& s, int row, int offset, int room, std::string_view text, int& used) {
  if (s.echo.held) s.echo.rowText[HeldRow(s, row)] = true;
  return StoreRowText(WindowRow(s, row), offset, room, s.outputAttribute, text, used);
}

void BlankRow(Screen& s, int row) {
  if (s.echo.held) {
    // Every conversion line scrolls a row in: blanking the whole ring row at
    // a fixed size costs a few stores. The columns past the window's width
    // are never put back on the screen.
    int index = HeldRow(s, row);
    std::memset(s.echo.chars[index], ' ', ScreenColumns);
    std::memset(s.echo.attributes[index], s.outputAttribute, ScreenColumns);
    if (s.echo.rowText[index]) {
      SetRowBytes(s.echo.text[index], ScreenColumns);
      s.echo.rowText[index] = false;
    }
    return;
  }
  PutRun(s, row, 0, Blanks.data(), WindowWidth(s));
}

void ScrollUp(Screen& s) {
  const ConsoleWindow& w = s.window;
  if (s.echo.held) {
    if (++s.echo.top == WindowHeight(s)) s.echo.top = 0;
  } else {
    const size_t rowBytes = static_cast<size_t>(WindowWidth(s)) * 2;
    const size_t rowText = static_cast<size_t>(WindowWidth(s)) * sizeof(CellText);
    for (int row = w.top; row < w.bottom; ++row) {
      std::memcpy(ScreenRowCells(s, row), ScreenRowCells(s, row + 1), rowBytes);
      std::memcpy(ScreenRowText(s, row), ScreenRowText(s, row + 1), rowText);
    }
  }
  BlankRow(s, w.bottom);
}

void NewLine(Screen& s) {
  s.cursorColumn = s.window.left;
  if (s.cursorRow < s.window.bottom) {
    ++s.cursorRow;
  } else {
    ScrollUp(s);
  }
}

}  // namespace

void HoldConsoleEcho(Screen& s) {
  if (s.echo.held) return;
  for (int row = s.window.top; row <= s.window.bottom; ++row) {
    const unsigned char* cell = ScreenRowCells(s, row);
    const CellText* text = ScreenRowText(s, row);
    const int index = row - s.window.top;
    s.echo.rowText[index] = false;
    for (int i = 0; i < WindowWidth(s); ++i) {
      s.echo.chars[index][i] = cell[2 * i];
      s.echo.attributes[index][i] = cell[2 * i + 1];
      s.echo.text[index][i] = text[i];
      if (text[i].kind != CellByte) s.echo.rowText[index] = true;
    }
    s.echo.screenRowText[row - 1] = s.echo.rowText[index];
    if (!s.echo.rowText[index]) SetRowBytes(s.echo.text[index], ScreenColumns);
  }
  s.echo.top = 0;
  s.echo.held = true;
}

void SyncConsoleCells(Screen& s) {
  if (!s.echo.held) return;
  const int width = WindowWidth(s);
  for (int row = s.window.top; row <= s.window.bottom; ++row) {
    unsigned char* cell = ScreenRowCells(s, row);
    const int index = HeldRow(s, row);
    for (int i = 0; i < width; ++i) {
      cell[2 * i] = s.echo.chars[index][i];
      cell[2 * i + 1] = s.echo.attributes[index][i];
    }
    CellText* text = ScreenRowText(s, row);
    if (s.echo.rowText[index]) {
      std::memcpy(text, s.echo.text[index], static_cast<size_t>(width) * sizeof(CellText));
      s.echo.screenRowText[row - 1] = true;
    } else if (s.echo.screenRowText[row - 1]) {
      SetRowBytes(text, width);
      s.echo.screenRowText[row - 1] = false;
    }
  }
}

void ReleaseConsoleEcho(Screen& s) {
  SyncConsoleCells(s);
  s.echo.held = false;
}

void SetOutputWindow(Screen& s, int left, int top, int right, int bottom) {
  ReleaseConsoleEcho(s);
  left = std::clamp(left, 1, ScreenColumns);
  right = std::clamp(right, left, ScreenColumns);
  top = std::clamp(top, 1, ScreenRows);
  bottom = std::clamp(bottom, top, ScreenRows);
  s.window = {left, top, right, bottom};
  s.cursorColumn = left;
  s.cursorRow = top;
}

void ClearOutputWindow(Screen& s) {
  ReleaseConsoleEcho(s);
  for (int row = s.window.top; row <= s.window.bottom; ++row) BlankRow(s, row);
  s.cursorColumn = s.window.left;
  s.cursorRow = s.window.top;
}

void MoveCursor(Screen& s, int column, int row) {
  int absoluteColumn = s.window.left + column - 1;
  int absoluteRow = s.window.top + row - 1;
  if (absoluteColumn < s.window.left || absoluteColumn > s.window.right ||
      absoluteRow < s.window.top || absoluteRow > s.window.bottom) {
    return;
  }
  s.cursorColumn = absoluteColumn;
  s.cursorRow = absoluteRow;
}

int CursorColumn(const Screen& s) {
  return s.cursorColumn - s.window.left + 1;
}
int CursorRow(const Screen& s) {
  return s.cursorRow - s.window.top + 1;
}

void WriteConsoleLine(Screen& s, const TextString& text) {
  // Characters go to the screen as they are: control codes inside an NC
  // line are shown as their code page glyphs, never acted on. The echo of
  // every NC line comes through here, so a row's part is written as a run.
  // A line with UTF-8 text (a comment in another language) is written by
  // characters, a row never ending inside one.
  if (!IsAsciiText(View(text))) {
    int done = 0;
    while (done < text.length) {
      if (s.cursorColumn > s.window.right) NewLine(s);
      int used = 0;
      done += PutText(s, s.cursorRow, s.cursorColumn - s.window.left,
                      s.window.right - s.cursorColumn + 1, View(text).substr(done), used);
      s.cursorColumn += used;
    }
    NewLine(s);
    return;
  }
  int done = 0;
  while (done < text.length) {
    if (s.cursorColumn > s.window.right) NewLine(s);
    int run = std::min(text.length - done, s.window.right - s.cursorColumn + 1);
    PutRun(s, s.cursorRow, s.cursorColumn - s.window.left, text.chars + done, run);
    done += run;
    s.cursorColumn += run;
  }
  NewLine(s);
}
