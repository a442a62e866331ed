/*
 * Checks drawing calls, snapshots, colour schemes and the console window by reading characters and
 * attributes back from the cell buffer. The fixture gives each test its own Screen, ColorScheme
 * and ScreenModule, but the steps inside a test share them, so later expectations build on earlier
 * writes. Cells not yet written are expected to hold zero for both character and attribute, which
 * is how the tests tell an untouched cell from a written space. Screen columns and rows count from
 * 1, while cursor positions count from the output window's corner.
 */
#include "tui/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "tests/test_support.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  Screen screen;
  ColorScheme colors;
  ScreenModule saved;
  // The string keeps the length of the view, so zero bytes from untouched cells stay in the result
  // and can be compared.
  std::string Row(int row, int from = 1, int count = 80) {
    return std::string(View(ScreenText(screen, from, row, count)));
  }
  int Attr(int column, int row) { return CellAttribute(screen, CellIndex(column, row)); }
};

TEST_F(ScreenTest, WriteAtPadsButNeverShortens) {
  WriteAt(screen, 5, 3, 0x1F, 0, "abc");
  // The length 5 is needed because the literal begins with a zero byte; columns 4 and 8 were never
  // written.
  EXPECT_EQ(Row(3, 4, 5), std::string("\0abc\0", 5));
  WriteAt(screen, 5, 4, 0x1F, 6, "abcdef");  // pad-to column left of the text's end
  EXPECT_EQ(Row(4, 5, 7), std::string("abcdef\0", 7));
  WriteAt(screen, 5, 5, 0x2E, 0, "");  // nothing at all
  EXPECT_EQ(Attr(5, 5), 0);
  // The pad-to column is inclusive: 5 to 14 is 14 - 5 + 1 = 10 cells, and column 15 stays zero.
  WriteAt(screen, 5, 6, 0x2E, 14, "");  // ten spaces
  EXPECT_EQ(Row(6, 5, 11), std::string(10, ' ') + '\0');
  EXPECT_EQ(Attr(14, 6), 0x2E);
  WriteAt(screen, 1, 7, 0x70, 80, "");  // the whole row
  EXPECT_EQ(Row(7), std::string(80, ' '));
  EXPECT_EQ(Attr(80, 7), 0x70);
}

TEST_F(ScreenTest, WriteAtRunsIntoNextRowAndStopsAtTheEnd) {
  // Columns 75 to 80 take six characters; the other four go on at column 1 of row 11.
  WriteAt(screen, 75, 10, 7, 0, "0123456789");
  EXPECT_EQ(Row(10, 75, 6), "012345");
  EXPECT_EQ(Row(11, 1, 4), "6789");
  WriteAt(screen, 78, 25, 7, 0, "ABCDEF");  // past the last cell: dropped
  EXPECT_EQ(Row(25, 78, 3), "ABC");
  // A zero here shows that D, E and F did not wrap round to the top.
  EXPECT_EQ(ScreenChar(screen, 1, 1), 0);
}

TEST_F(ScreenTest, SpansAndReadingBack) {
  WriteAt(screen, 1, 2, 0x07, 0, "keep these characters");
  RecolorSpan(screen, 1, 2, 0x4F, 4);
  EXPECT_EQ(Row(2, 1, 21), "keep these characters");
  EXPECT_EQ(Attr(4, 2), 0x4F);
  EXPECT_EQ(Attr(5, 2), 0x07);
  // The last argument is a right column, not a count: columns 3 to 6 go blank, leaving "he" at 7
  // and 8.
  ClearSpan(screen, 3, 2, 0x10, 6);
  EXPECT_EQ(Row(2, 1, 8), "ke    he");
  ClearSpan(screen, 6, 2, 0x20, 3);  // right below left: nothing
  EXPECT_EQ(Attr(6, 2), 0x10);
  // Only columns 78, 79 and 80 are left in the row, so the ten asked for become three.
  EXPECT_EQ(ScreenText(screen, 78, 2, 10).length, 3);
  EXPECT_EQ(ScreenText(screen, 1, 2, 0).length, 0);
}

TEST_F(ScreenTest, FramesOfEveryShape) {
  // The second argument picks the line style: 2 draws double lines, 1 single ones, in code page
  // 437 characters.
  DrawFrame(screen, 2, 1, 1, 80, 25, 0x1E);
  EXPECT_EQ(ScreenChar(screen, 1, 1), 201);
  EXPECT_EQ(ScreenChar(screen, 80, 1), 187);
  EXPECT_EQ(ScreenChar(screen, 1, 25), 200);
  EXPECT_EQ(ScreenChar(screen, 80, 25), 188);
  EXPECT_EQ(ScreenChar(screen, 40, 1), 205);
  EXPECT_EQ(ScreenChar(screen, 1, 12), 186);
  EXPECT_EQ(Row(12, 2, 78), std::string(78, ' '));
  EXPECT_EQ(Attr(40, 12), 0x1E);

  DrawFrame(screen, 2, 10, 3, 11, 6, 7);  // right = left + 1
  EXPECT_EQ(Row(3, 10, 2), "\xC9\xBB");
  EXPECT_EQ(Row(4, 10, 2), "\xBA\xBA");
  EXPECT_EQ(Row(6, 10, 2), "\xC8\xBC");

  DrawFrame(screen, 1, 20, 8, 30, 8, 7);  // top = bottom: vertical, spaces, vertical
  EXPECT_EQ(Row(8, 20, 11), "\xB3         \xB3");
}

TEST_F(ScreenTest, SnapshotAndCursor) {
  RestoreScreen(screen, saved);  // before any SaveScreen: all zero
  EXPECT_EQ(ScreenChar(screen, 40, 12), 0);
  EXPECT_EQ(Attr(40, 12), 0);
  WriteAt(screen, 1, 1, 0x1F, 0, "saved");
  SaveScreen(screen, saved);
  WriteAt(screen, 1, 1, 0x4F, 0, "later");
  RestoreScreen(screen, saved);
  EXPECT_EQ(Row(1, 1, 5), "saved");
  EXPECT_EQ(Attr(1, 1), 0x1F);

  // With the window over the whole screen, window and screen positions are the same.
  SetOutputWindow(screen, 1, 1, 80, 25);
  MoveCursor(screen, 7, 9);
  RestoreCursor(screen, saved, 3);  // never saved: (0, 0) lies outside, the cursor stays
  EXPECT_EQ(CursorColumn(screen), 7);
  SaveCursor(screen, saved, 3);
  MoveCursor(screen, 1, 1);
  RestoreCursor(screen, saved, 3);
  EXPECT_EQ(CursorColumn(screen), 7);
  EXPECT_EQ(CursorRow(screen), 9);

  colors.colorScreen = true;
  SetCursorShape(screen, colors, 4);
  // Bit 0x20 of the start line turns the cursor off.
  EXPECT_TRUE(screen.cursorStartLine & 0x20);
  SetCursorShape(screen, colors, 1);
  EXPECT_EQ(screen.cursorStartLine, 6);
  EXPECT_EQ(screen.cursorEndLine, 7);
  colors.colorScreen = false;
  SetCursorShape(screen, colors, 3);
  EXPECT_EQ(screen.cursorStartLine, 1);
  EXPECT_EQ(screen.cursorEndLine, 12);
}

TEST_F(ScreenTest, SchemeFollowsTheDisplayMode) {
  screen.monochromeMode = true;
  // ScreenInit has to come first: it carries the display mode into colorScreen, from which
  // ChooseColorScheme picks the attributes.
  ScreenInit(colors, screen);
  ChooseColorScheme(colors);
  EXPECT_FALSE(colors.colorScreen);
  EXPECT_EQ(colors.normal, 0x07);
  EXPECT_EQ(colors.bar, 0x70);
  screen.monochromeMode = false;
  ScreenInit(colors, screen);
  ChooseColorScheme(colors);
  EXPECT_TRUE(colors.colorScreen);
  EXPECT_EQ(colors.normal, 0x1F);
  EXPECT_EQ(colors.frame, 0x1E);
  EXPECT_EQ(colors.message, 0x4F);
}

TEST_F(ScreenTest, ConsoleWindowWrapsAndScrolls) {
  SetOutputWindow(screen, 2, 10, 11, 12);  // 10 columns, 3 rows
  screen.outputAttribute = 0x70;
  ClearOutputWindow(screen);
  EXPECT_EQ(Attr(2, 10), 0x70);
  EXPECT_EQ(Attr(1, 10), 0);
  WriteConsoleLine(screen, MakeText("first"));
  // "first" took window row 1, so the digits fill row 2 and "abc" lands on row 3. The line end
  // then scrolls "first" away and moves the rest up one row.
  WriteConsoleLine(screen, MakeText("0123456789abc"));  // wraps; its line end scrolls
  EXPECT_EQ(Row(10, 2, 10), "0123456789");
  EXPECT_EQ(Row(11, 2, 10), "abc       ");
  EXPECT_EQ(Row(12, 2, 10), std::string(10, ' '));
  EXPECT_EQ(CursorRow(screen), 3);
  EXPECT_EQ(CursorColumn(screen), 1);
  screen.outputAttribute = 0x1F;
  WriteConsoleLine(screen, MakeText("\x07\x08\x0A"));  // control codes stay characters
  EXPECT_EQ(Row(10, 2, 10), "abc       ");
  EXPECT_EQ(Row(11, 2, 10), "\x07\x08\x0A       ");
  EXPECT_EQ(Attr(2, 12), 0x1F);  // the new bottom row is blank in the attribute
  EXPECT_EQ(Attr(12, 11), 0);    // outside the window nothing changed
  // Column 11 is one past the window's ten columns.
  MoveCursor(screen, 11, 1);     // outside: ignored
  EXPECT_EQ(CursorColumn(screen), 1);
  EXPECT_EQ(CursorRow(screen), 3);
}

}  // namespace
