// Cursor placement and clearing in a window away from the screen origin; the
// wrapping and scrolling are checked against a model in console_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "tests/test_support.h"

namespace {

// Checks that cursor moves and clearing stay within a window set inside a larger screen. Each test
// starts from a screen filled with a marker character and color, so a cell changed by mistake
// differs from the marker in one or the other.
constexpr unsigned char Sentinel = '.';
constexpr unsigned char SentinelColor = 0x1F;

class ConsoleWindowCells : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::FillScreen(screen, Sentinel, SentinelColor);
    // The conversion echo window of the title screen.
    SetOutputWindow(screen, 2, 10, 79, 22);
    // Differs from SentinelColor, so a cleared cell can be told from an untouched one by its
    // attribute too.
    screen.outputAttribute = 0x70;
  }
  Screen screen;

  // Everything outside the window keeps the sentinel.
  void ExpectOutsideUntouched() {
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        if (row >= 10 && row <= 22 && column >= 2 && column <= 79) continue;
        int i = CellIndex(column, row);
        // A failed ASSERT leaves only this helper, at the first wrong cell; the calling test goes
        // on.
        ASSERT_EQ(CellChar(screen, i), Sentinel) << column << "," << row;
        ASSERT_EQ(CellAttribute(screen, i), SentinelColor) << column << "," << row;
      }
    }
  }
};

std::string WindowRow(Screen& screen, int row) {
  std::string text;
  for (int column = 2; column <= 79; ++column) {
    text += static_cast<char>(CellChar(screen, CellIndex(column, row)));
  }
  return text;
}

std::string Line(char c, int length) {
  return std::string(static_cast<size_t>(length), c);
}

TEST_F(ConsoleWindowCells, CursorIsRelativeToTheWindow) {
  EXPECT_EQ(CursorColumn(screen), 1);
  EXPECT_EQ(CursorRow(screen), 1);
  EXPECT_EQ(screen.cursorColumn, 2);
  EXPECT_EQ(screen.cursorRow, 10);
  // The window's last cell: column 2 + 78 - 1 = 79, row 10 + 13 - 1 = 22 on the screen.
  MoveCursor(screen, 78, 13);
  EXPECT_EQ(screen.cursorColumn, 79);
  EXPECT_EQ(screen.cursorRow, 22);
  // Each of the three is one step beyond the ranges 1 to 78 and 1 to 13, so the cursor must stay
  // at 78, 13.
  MoveCursor(screen, 79, 1);  // outside: ignored
  MoveCursor(screen, 1, 14);
  MoveCursor(screen, 0, 1);
  EXPECT_EQ(CursorColumn(screen), 78);
  EXPECT_EQ(CursorRow(screen), 13);
}

TEST_F(ConsoleWindowCells, ClearFillsOnlyTheWindow) {
  // Moves off the top left first; otherwise the cursor checks below would pass even if clearing
  // left the cursor alone.
  MoveCursor(screen, 5, 5);
  ClearOutputWindow(screen);
  for (int row = 10; row <= 22; ++row) {
    EXPECT_EQ(WindowRow(screen, row), Line(' ', 78));
    EXPECT_EQ(CellAttribute(screen, CellIndex(2, row)), 0x70);
  }
  EXPECT_EQ(CursorColumn(screen), 1);
  EXPECT_EQ(CursorRow(screen), 1);
  ExpectOutsideUntouched();
}

}  // namespace
