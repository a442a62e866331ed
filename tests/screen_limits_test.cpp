// The screen operations at their limits: padding and span caps, the low
// byte rule, whole-screen frames, every cursor shape, and that nothing but
// the cells asked for is written (every other cell keeps a sentinel).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/video.h"
#include "tests/test_support.h"
#include "tui/screen.h"

namespace {

// A test can tell an untouched cell from a written one because SetUp gives every cell this
// character and colour, so the texts and colours it writes must differ from the pair.
constexpr unsigned char Sentinel = '.';
constexpr unsigned char SentinelColor = 0x07;

class ScreenLimits : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::FillScreen(screen, Sentinel, SentinelColor); }
  Screen screen;
  ColorScheme colors;
  ScreenModule saved;
};

// Columns are counted from 1 and both ends are included, so the defaults give a whole 80-character
// row and 78 to 80 gives three characters. Only characters are compared this way; colours need
// their own check.
std::string Row(Screen& screen, int row, int first = 1, int last = 80) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(CellChar(screen, CellIndex(column, row)));
  }
  return text;
}

// A cell counts once if its character or its colour differs from the sentinel, so a cell rewritten
// with the same pair goes unnoticed.
int CellsChanged(Screen& screen) {
  int count = 0;
  for (int i = 0; i < ScreenCellCount; ++i) {
    if (CellChar(screen, i) != Sentinel || CellAttribute(screen, i) != SentinelColor) ++count;
  }
  return count;
}

std::string Dots(int count) {
  return std::string(static_cast<size_t>(count), '.');
}

TEST_F(ScreenLimits, WriteAtPadsThroughThePadColumnButNeverShortens) {
  // A pad column of 0 adds no padding: the three letters fill columns 5 to 7, leaving 4 dots
  // before and 73 after.
  WriteAt(screen, 5, 3, 0x1F, 0, "abc");
  EXPECT_EQ(Row(screen, 3), Dots(4) + "abc" + Dots(73));
  EXPECT_EQ(CellAttribute(screen, CellIndex(5, 3)), 0x1F);
  EXPECT_EQ(CellsChanged(screen), 3);

  // A pad-to column left of the text's last cell adds nothing.
  WriteAt(screen, 5, 4, 0x1F, 6, "abcdef");
  EXPECT_EQ(Row(screen, 4), Dots(4) + "abcdef" + Dots(70));

  // The pad column is itself filled, so columns 5 to 14 make 10 spaces even with no text.
  WriteAt(screen, 5, 5, 0x4F, 14, "");
  EXPECT_EQ(Row(screen, 5), Dots(4) + std::string(10, ' ') + Dots(66));
  EXPECT_EQ(CellAttribute(screen, CellIndex(14, 5)), 0x4F);

  WriteAt(screen, 5, 6, 0x4F, 0, "");
  EXPECT_EQ(Row(screen, 6), Dots(80));

  // Padding is at most 80 spaces: a whole row, never the next.
  WriteAt(screen, 1, 7, 0x70, 80, "");
  EXPECT_EQ(Row(screen, 7), std::string(80, ' '));
  // The pad column is not cut to its low byte as the position is: 300 would become 44 and fill
  // only part of the row. The cap of 80 spaces applies instead, and row 9 shows that nothing ran
  // over.
  WriteAt(screen, 1, 8, 0x70, 300, "");
  EXPECT_EQ(Row(screen, 8), std::string(80, ' '));
  EXPECT_EQ(Row(screen, 9), Dots(80));
  // The cursor is not touched.
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 1);
}

TEST_F(ScreenLimits, OnlyTheLowByteOfColumnRowAndAttributeCounts) {
  // 259 and 258 keep 3 and 2 as their low bytes, and 0x170 keeps 0x70.
  WriteAt(screen, 256 + 3, 256 + 2, 0x170, 0, "x");
  EXPECT_EQ(CellChar(screen, CellIndex(3, 2)), 'x');
  EXPECT_EQ(CellAttribute(screen, CellIndex(3, 2)), 0x70);
}

TEST_F(ScreenLimits, WriteCellsAndClearSpan) {
  // Cells run on across the row end: columns 78 to 80 take "abc" and the next row starts with
  // "de".
  WriteCells(screen, 78, 1, 0x1E, MakeText("abcde"));
  EXPECT_EQ(Row(screen, 1, 78, 80), "abc");
  EXPECT_EQ(Row(screen, 2, 1, 3), "de.");
  // The last argument is the end column, not a length: 10 to 12 clears three cells. An end left of
  // the start, as in the next call, clears nothing.
  ClearSpan(screen, 10, 3, 0x4F, 12);
  EXPECT_EQ(Row(screen, 3, 9, 13), ".   .");
  ClearSpan(screen, 10, 4, 0x4F, 9);
  EXPECT_EQ(Row(screen, 4), Dots(80));
  ClearSpan(screen, 1, 5, 0x4F, 200);  // at most 80 spaces
  EXPECT_EQ(Row(screen, 5), std::string(80, ' '));
  EXPECT_EQ(Row(screen, 6), Dots(80));
}

TEST_F(ScreenLimits, RecolorSpanKeepsCharactersAndStopsAtColumn80) {
  WriteAt(screen, 70, 12, 0x70, 0, "ENTRY.NC   ");
  // The text fills columns 70 to 80 exactly. A span of 20 would reach column 89, so the first cell
  // of row 13 is checked for spilling.
  RecolorSpan(screen, 70, 12, 0x4F, 20);
  EXPECT_EQ(Row(screen, 12, 70, 80), "ENTRY.NC   ");
  for (int column = 70; column <= 80; ++column) {
    EXPECT_EQ(CellAttribute(screen, CellIndex(column, 12)), 0x4F);
  }
  EXPECT_EQ(CellAttribute(screen, CellIndex(1, 13)), SentinelColor);
  EXPECT_EQ(CellChar(screen, CellIndex(1, 13)), Sentinel);
}

TEST_F(ScreenLimits, DrawFrameOverTheWholeScreen) {
  DrawFrame(screen, 2, 1, 1, 80, 25, 0x1E);
  EXPECT_EQ(Row(screen, 1), "\xC9" + std::string(78, '\xCD') + "\xBB");
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(Row(screen, row), "\xBA" + std::string(78, ' ') + "\xBA") << "row " << row;
  }
  EXPECT_EQ(Row(screen, 25), "\xC8" + std::string(78, '\xCD') + "\xBC");
  for (int i = 0; i < ScreenCellCount; ++i) ASSERT_EQ(CellAttribute(screen, i), 0x1E);
}

TEST_F(ScreenLimits, SnapshotIsOneBufferStartingAllZero) {
  // Restoring before any save copies the snapshot's initial zeros over the sentinels, which also
  // sets up the zero cell expected further down.
  RestoreScreen(screen, saved);
  for (int i = 0; i < ScreenBytes; ++i) ASSERT_EQ(screen.cells[i], 0);

  WriteAt(screen, 1, 1, 0x1F, 0, "first");
  SaveScreen(screen, saved);
  WriteAt(screen, 1, 1, 0x1F, 0, "second");
  SaveScreen(screen, saved);
  WriteAt(screen, 1, 1, 0x4F, 80, "");
  RestoreScreen(screen, saved);
  // The later save replaced the earlier one, so "second" comes back. Column 7 was never written
  // after the zeros were restored, hence the trailing zero character.
  EXPECT_EQ(Row(screen, 1, 1, 7), std::string("second") + '\0');
  EXPECT_EQ(CellAttribute(screen, CellIndex(1, 1)), 0x1F);
}

TEST_F(ScreenLimits, CursorSlotsWorkInWindowCoordinates) {
  SetOutputWindow(screen, 2, 10, 79, 22);
  MoveCursor(screen, 3, 4);
  RestoreCursor(screen, saved, 1);  // never saved: (0, 0) lies outside the window
  EXPECT_EQ(CursorColumn(screen), 3);
  EXPECT_EQ(CursorRow(screen), 4);
  SaveCursor(screen, saved, 2);
  MoveCursor(screen, 1, 1);
  RestoreCursor(screen, saved, 2);
  EXPECT_EQ(CursorColumn(screen), 3);
  EXPECT_EQ(CursorRow(screen), 4);
  // The screen's own fields hold absolute positions: with the window starting at column 2 and row
  // 10, window position (3, 4) is column 2 + 3 - 1 = 4 and row 10 + 4 - 1 = 13.
  EXPECT_EQ(screen.cursorColumn, 4);
  EXPECT_EQ(screen.cursorRow, 13);
}

TEST_F(ScreenLimits, CursorShapesByDisplayKind) {
  struct Shape {
    int shape;
    int colourStart, colourEnd, monoStart, monoEnd;
  };
  const Shape shapes[] = {
      {1, 6, 7, 11, 12}, {2, 4, 7, 7, 12}, {3, 1, 7, 1, 12}, {4, 0x30, 7, 0x30, 12}};
  for (const Shape& s : shapes) {
    // The display kind is set directly here, so each shape is tried on both kinds without going
    // through ScreenInit.
    colors.colorScreen = true;
    SetCursorShape(screen, colors, s.shape);
    EXPECT_EQ(screen.cursorStartLine, s.colourStart) << "shape " << s.shape;
    EXPECT_EQ(screen.cursorEndLine, s.colourEnd) << "shape " << s.shape;
    colors.colorScreen = false;
    SetCursorShape(screen, colors, s.shape);
    EXPECT_EQ(screen.cursorStartLine, s.monoStart) << "shape " << s.shape;
    EXPECT_EQ(screen.cursorEndLine, s.monoEnd) << "shape " << s.shape;
  }
  // Hidden: the start line has the switch-off bit; the underline shows it again.
  SetCursorShape(screen, colors, 4);
  EXPECT_NE(screen.cursorStartLine & 0x20, 0);
  SetCursorShape(screen, colors, 1);
  EXPECT_EQ(screen.cursorStartLine & 0x20, 0);
}

TEST_F(ScreenLimits, SchemeFollowsTheStartUpMode) {
  screen.monochromeMode = true;
  ScreenInit(colors, screen);
  ChooseColorScheme(colors);
  EXPECT_FALSE(colors.colorScreen);
  EXPECT_EQ((std::vector<int>{colors.normal, colors.field, colors.message, colors.frame,
                              colors.list, colors.bar, colors.info}),
            (std::vector<int>{0x07, 0x70, 0x0F, 0x0F, 0x07, 0x70, 0x0F}));
  // The second round starts from the monochrome colours left by the first. Six of the seven values
  // must change, and only the field colour is 0x70 in both schemes.
  screen.monochromeMode = false;
  ScreenInit(colors, screen);
  ChooseColorScheme(colors);
  EXPECT_TRUE(colors.colorScreen);
  EXPECT_EQ((std::vector<int>{colors.normal, colors.field, colors.message, colors.frame,
                              colors.list, colors.bar, colors.info}),
            (std::vector<int>{0x1F, 0x70, 0x4F, 0x1E, 0x70, 0x4F, 0x1F}));
}

}  // namespace
