#include "tui/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "tests/test_support.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetEverything(); }
  static std::string Row(int row, int from = 1, int count = 80) {
    return std::string(View(ScreenText(from, row, count)));
  }
  static int Attr(int column, int row) { return CellAttribute(CellIndex(column, row)); }
};

TEST_F(ScreenTest, WriteAtPadsButNeverShortens) {
  WriteAt(5, 3, 0x1F, 0, "abc");
  EXPECT_EQ(Row(3, 4, 5), std::string("\0abc\0", 5));
  WriteAt(5, 4, 0x1F, 6, "abcdef");  // pad-to column left of the text's end
  EXPECT_EQ(Row(4, 5, 7), std::string("abcdef\0", 7));
  WriteAt(5, 5, 0x2E, 0, "");  // nothing at all
  EXPECT_EQ(Attr(5, 5), 0);
  WriteAt(5, 6, 0x2E, 14, "");  // ten spaces
  EXPECT_EQ(Row(6, 5, 11), std::string(10, ' ') + '\0');
  EXPECT_EQ(Attr(14, 6), 0x2E);
  WriteAt(1, 7, 0x70, 80, "");  // the whole row
  EXPECT_EQ(Row(7), std::string(80, ' '));
  EXPECT_EQ(Attr(80, 7), 0x70);
}

TEST_F(ScreenTest, WriteAtRunsIntoNextRowAndStopsAtTheEnd) {
  WriteAt(75, 10, 7, 0, "0123456789");
  EXPECT_EQ(Row(10, 75, 6), "012345");
  EXPECT_EQ(Row(11, 1, 4), "6789");
  WriteAt(78, 25, 7, 0, "ABCDEF");  // past the last cell: dropped
  EXPECT_EQ(Row(25, 78, 3), "ABC");
  EXPECT_EQ(ScreenChar(1, 1), 0);
}

TEST_F(ScreenTest, SpansAndReadingBack) {
  WriteAt(1, 2, 0x07, 0, "keep these characters");
  RecolorSpan(1, 2, 0x4F, 4);
  EXPECT_EQ(Row(2, 1, 21), "keep these characters");
  EXPECT_EQ(Attr(4, 2), 0x4F);
  EXPECT_EQ(Attr(5, 2), 0x07);
  ClearSpan(3, 2, 0x10, 6);
  EXPECT_EQ(Row(2, 1, 8), "ke    he");
  ClearSpan(6, 2, 0x20, 3);  // right below left: nothing
  EXPECT_EQ(Attr(6, 2), 0x10);
  EXPECT_EQ(ScreenText(78, 2, 10).length, 3);
  EXPECT_EQ(ScreenText(1, 2, 0).length, 0);
}

TEST_F(ScreenTest, FramesOfEveryShape) {
  DrawFrame(2, 1, 1, 80, 25, 0x1E);
  EXPECT_EQ(ScreenChar(1, 1), 201);
  EXPECT_EQ(ScreenChar(80, 1), 187);
  EXPECT_EQ(ScreenChar(1, 25), 200);
  EXPECT_EQ(ScreenChar(80, 25), 188);
  EXPECT_EQ(ScreenChar(40, 1), 205);
  EXPECT_EQ(ScreenChar(1, 12), 186);
  EXPECT_EQ(Row(12, 2, 78), std::string(78, ' '));
  EXPECT_EQ(Attr(40, 12), 0x1E);

  DrawFrame(2, 10, 3, 11, 6, 7);  // right = left + 1
  EXPECT_EQ(Row(3, 10, 2), "\xC9\xBB");
  EXPECT_EQ(Row(4, 10, 2), "\xBA\xBA");
  EXPECT_EQ(Row(6, 10, 2), "\xC8\xBC");

  DrawFrame(1, 20, 8, 30, 8, 7);  // top = bottom: vertical, spaces, vertical
  EXPECT_EQ(Row(8, 20, 11), "\xB3         \xB3");
}

TEST_F(ScreenTest, SnapshotAndCursor) {
  RestoreScreen();  // before any SaveScreen: all zero
  EXPECT_EQ(ScreenChar(40, 12), 0);
  EXPECT_EQ(Attr(40, 12), 0);
  WriteAt(1, 1, 0x1F, 0, "saved");
  SaveScreen();
  WriteAt(1, 1, 0x4F, 0, "later");
  RestoreScreen();
  EXPECT_EQ(Row(1, 1, 5), "saved");
  EXPECT_EQ(Attr(1, 1), 0x1F);

  SetOutputWindow(1, 1, 80, 25);
  MoveCursor(7, 9);
  RestoreCursor(3);  // never saved: (0, 0) lies outside, the cursor stays
  EXPECT_EQ(CursorColumn(), 7);
  SaveCursor(3);
  MoveCursor(1, 1);
  RestoreCursor(3);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 9);

  ColorScreen = true;
  SetCursorShape(4);
  EXPECT_TRUE(video.cursorStartLine & 0x20);
  SetCursorShape(1);
  EXPECT_EQ(video.cursorStartLine, 6);
  EXPECT_EQ(video.cursorEndLine, 7);
  ColorScreen = false;
  SetCursorShape(3);
  EXPECT_EQ(video.cursorStartLine, 1);
  EXPECT_EQ(video.cursorEndLine, 12);
}

TEST_F(ScreenTest, SchemeFollowsTheDisplayMode) {
  video.monochromeMode = true;
  ScreenInit();
  ChooseColorScheme();
  EXPECT_FALSE(ColorScreen);
  EXPECT_EQ(NormalColor, 0x07);
  EXPECT_EQ(BarColor, 0x70);
  video.monochromeMode = false;
  ScreenInit();
  ChooseColorScheme();
  EXPECT_TRUE(ColorScreen);
  EXPECT_EQ(NormalColor, 0x1F);
  EXPECT_EQ(FrameColor, 0x1E);
  EXPECT_EQ(MessageColor, 0x4F);
}

TEST_F(ScreenTest, ConsoleWindowWrapsAndScrolls) {
  SetOutputWindow(2, 10, 11, 12);  // 10 columns, 3 rows
  OutputAttribute = 0x70;
  ClearOutputWindow();
  EXPECT_EQ(Attr(2, 10), 0x70);
  EXPECT_EQ(Attr(1, 10), 0);
  WriteConsoleLine(MakeText("first"));
  WriteConsoleLine(MakeText("0123456789abc"));  // wraps; its line end scrolls
  EXPECT_EQ(Row(10, 2, 10), "0123456789");
  EXPECT_EQ(Row(11, 2, 10), "abc       ");
  EXPECT_EQ(Row(12, 2, 10), std::string(10, ' '));
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 1);
  OutputAttribute = 0x1F;
  WriteConsoleLine(MakeText("\x07\x08\x0A"));  // control codes stay characters
  EXPECT_EQ(Row(10, 2, 10), "abc       ");
  EXPECT_EQ(Row(11, 2, 10), "\x07\x08\x0A       ");
  EXPECT_EQ(Attr(2, 12), 0x1F);  // the new bottom row is blank in the attribute
  EXPECT_EQ(Attr(12, 11), 0);    // outside the window nothing changed
  MoveCursor(11, 1);             // outside: ignored
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);
}

}  // namespace
