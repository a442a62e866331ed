// Cursor placement and clearing in a window away from the screen origin; the
// wrapping and scrolling are checked against a model in console_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "tests/test_support.h"

namespace {

constexpr unsigned char Sentinel = '.';
constexpr unsigned char SentinelColor = 0x1F;

class ConsoleWindowCells : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetEverything();
    testing_support::FillScreen(Sentinel, SentinelColor);
    // The conversion echo window of the title screen.
    SetOutputWindow(2, 10, 79, 22);
    OutputAttribute = 0x70;
  }

  // Everything outside the window keeps the sentinel.
  void ExpectOutsideUntouched() {
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        if (row >= 10 && row <= 22 && column >= 2 && column <= 79) continue;
        int i = CellIndex(column, row);
        ASSERT_EQ(CellChar(i), Sentinel) << column << "," << row;
        ASSERT_EQ(CellAttribute(i), SentinelColor) << column << "," << row;
      }
    }
  }
};

std::string WindowRow(int row) {
  std::string text;
  for (int column = 2; column <= 79; ++column) {
    text += static_cast<char>(CellChar(CellIndex(column, row)));
  }
  return text;
}

std::string Line(char c, int length) {
  return std::string(static_cast<size_t>(length), c);
}

TEST_F(ConsoleWindowCells, CursorIsRelativeToTheWindow) {
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(video.cursorColumn, 2);
  EXPECT_EQ(video.cursorRow, 10);
  MoveCursor(78, 13);
  EXPECT_EQ(video.cursorColumn, 79);
  EXPECT_EQ(video.cursorRow, 22);
  MoveCursor(79, 1);  // outside: ignored
  MoveCursor(1, 14);
  MoveCursor(0, 1);
  EXPECT_EQ(CursorColumn(), 78);
  EXPECT_EQ(CursorRow(), 13);
}

TEST_F(ConsoleWindowCells, ClearFillsOnlyTheWindow) {
  MoveCursor(5, 5);
  ClearOutputWindow();
  for (int row = 10; row <= 22; ++row) {
    EXPECT_EQ(WindowRow(row), Line(' ', 78));
    EXPECT_EQ(CellAttribute(CellIndex(2, row)), 0x70);
  }
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  ExpectOutsideUntouched();
}

}  // namespace
