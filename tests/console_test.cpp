// The console window against a cell-by-cell model of wrapping and scrolling:
// after every line the whole screen must be exactly what the model shows.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/video.h"
#include "tests/test_support.h"

namespace {

// Keeps the slow, obvious form of the window: columns and rows count from 1, each cell is a
// character byte followed by its attribute byte, 80 cells to a row. Column 2, row 10 is cell 721,
// bytes 1442 and 1443.
struct Model {
  unsigned char cells[ScreenBytes];
  int column, row;
  int left, top, right, bottom;
  unsigned char attribute;

  void Put(int c, int r, unsigned char ch) {
    int index = (r - 1) * 80 + (c - 1);
    cells[2 * index] = ch;
    cells[2 * index + 1] = attribute;
  }
  void NewLine() {
    column = left;
    if (row < bottom) {
      ++row;
      return;
    }
    // Rows are copied from the top down, so each is read before it is overwritten. With r counted
    // from 1, r * 80 is already the start of the row below.
    for (int r = top; r < bottom; ++r) {
      for (int c = left; c <= right; ++c) {
        int to = (r - 1) * 80 + (c - 1), from = r * 80 + (c - 1);
        cells[2 * to] = cells[2 * from];
        cells[2 * to + 1] = cells[2 * from + 1];
      }
    }
    for (int c = left; c <= right; ++c) Put(c, bottom, ' ');
  }
  void Line(const std::string& text) {
    for (unsigned char ch : text) {
      // Wrapping waits for the next character, so text that exactly fills a row moves down once,
      // through the NewLine at the end, not twice.
      if (column > right) NewLine();
      Put(column, row, ch);
      ++column;
    }
    NewLine();
  }
};

class ConsoleWindowEcho : public testing::TestWithParam<bool> {
 protected:
  Screen screen;
};

// With the echo held, the cells are compared whenever they are synced (every
// few lines and at the end); without, after every line.
TEST_P(ConsoleWindowEcho, LinesWrapAndScrollExactlyAsCellByCell) {
  const bool held = GetParam();
  struct Window {
    int left, top, right, bottom;
  };
  for (const Window& w :
       {Window{2, 10, 79, 22}, Window{1, 1, 80, 25}, Window{5, 3, 5, 4}, Window{70, 20, 80, 25}}) {
    screen = Screen{};
    // A pattern rather than blanks, so that a line written or scrolled outside the window shows up
    // in the comparison of the whole screen.
    for (int i = 0; i < ScreenBytes; ++i) screen.cells[i] = static_cast<unsigned char>(i * 7);
    Model model;
    std::memcpy(model.cells, screen.cells, ScreenBytes);
    SetOutputWindow(screen, w.left, w.top, w.right, w.bottom);
    screen.outputAttribute = 0x70;
    ClearOutputWindow(screen);
    model = {{}, w.left, w.top, w.left, w.top, w.right, w.bottom, 0x70};
    std::memcpy(model.cells, screen.cells, ScreenBytes);  // the clear is checked below
    for (int r = w.top; r <= w.bottom; ++r) {
      for (int c = w.left; c <= w.right; ++c) {
        EXPECT_EQ(CellChar(screen, CellIndex(c, r)), ' ');
        EXPECT_EQ(CellAttribute(screen, CellIndex(c, r)), 0x70);
      }
    }
    if (held) HoldConsoleEcho(screen);
    unsigned seed = 1;
    for (int n = 0; n < 200; ++n) {
      seed = seed * 1103515245 + 12345;
      int length = static_cast<int>((seed >> 16) % 200);
      if (n % 17 == 0) length = w.right - w.left + 1;  // exactly one row
      std::string text;
      for (int i = 0; i < length; ++i) text += static_cast<char>('!' + (n + i) % 90);
      // Both sides change colour on the same line, so later cells and the blanks of scrolled rows
      // must carry the new attribute while older cells keep theirs.
      if (n == 50) screen.outputAttribute = model.attribute = 0x1F;
      WriteConsoleLine(screen, MakeText(text));
      model.Line(text.substr(0, 255));
      if (held) {
        // Held cells may lag behind, so they are compared only after a sync, when n is 3, 10, 17
        // and so on; the last, 199, is the final line.
        if (n % 7 != 3) continue;
        SyncConsoleCells(screen);
      }
      ASSERT_EQ(std::memcmp(screen.cells, model.cells, ScreenBytes), 0) << "line " << n;
      ASSERT_EQ(screen.cursorColumn, model.column);
      ASSERT_EQ(screen.cursorRow, model.row);
    }
    ReleaseConsoleEcho(screen);
    ASSERT_EQ(std::memcmp(screen.cells, model.cells, ScreenBytes), 0);
    // Released: lines go straight to the cells again.
    WriteConsoleLine(screen, MakeText("after"));
    model.Line("after");
    ASSERT_EQ(std::memcmp(screen.cells, model.cells, ScreenBytes), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(HeldOrNot, ConsoleWindowEcho, testing::Bool());

}  // namespace
