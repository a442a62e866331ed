#include "files/picker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/negotiation.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/test_support.h"
#include "tui/keys.h"
#include "tui/mouse.h"
#include "tui/mouse_driver.h"
#include "tui/screen.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct Cell {
  int column, row;
  bool operator==(const Cell&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Cell& cell) {
  return out << "(" << cell.column << ", " << cell.row << ")";
}

std::string Row(const Screen& screen, int column, int row, int count) {
  return std::string(View(ScreenText(screen, column, row, count)));
}
int AttributeAt(const Screen& screen, int column, int row) {
  return CellAttribute(screen, CellIndex(column, row));
}

// The one bar in the list area (the scroll-bar column left out), checked
// to cover 13 cells.
Cell BarCell(const Ui& ui) {
  for (int row = 10; row <= 19; ++row) {
    for (int column = 5; column <= 74; ++column) {
      if (AttributeAt(ui.screen, column, row) != ui.colors.bar) continue;
      for (int i = 0; i < 13; ++i)
        EXPECT_EQ(AttributeAt(ui.screen, column + i, row), ui.colors.bar);
      EXPECT_NE(AttributeAt(ui.screen, column + 13, row), ui.colors.bar);
      return {column, row};
    }
  }
  return {0, 0};
}

void Key(Input& input, KeyCode scanCode, int times = 1) {
  for (int i = 0; i < times; ++i) QueueExtendedKey(input, scanCode);
}

// A click: the button goes down and up again on the cell.
void Click(Input& input, uint8_t button, int column, int row) {
  auto x = static_cast<int16_t>((column - 1) * 8);
  auto y = static_cast<int16_t>((row - 1) * 8);
  QueueMouse(input, {button, x, y});
  QueueMouse(input, {0, x, y});
}

class PickerTest : public ::testing::Test {
 protected:
  TempDir dir;
  bool cancelled = false;
  KeyCode endKey = NoKey;  // the key the last pick ended with
  Ui ui;

  void SetUp() override {
    ui = Ui{};
    ui.mouse.driver.pretendPresent = true;
  }

  // ../, SUB/ and F001.NC to F118.NC: 120 entries; entry k (1-based) is
  // ../ for k = 1, SUB/ for k = 2 and F(k-2).NC after them. Pages: 1-50,
  // 51-100, 101-120.
  void MakeBigDirectory() {
    std::filesystem::create_directory(dir.File("SUB"));
    WriteFileBytes(dir.File("SUB/x.txt"), "x");
    WriteFileBytes(dir.File("SUB/y.NC"), "y");
    for (int i = 1; i <= 118; ++i) WriteFileBytes(dir.File(FileName(i)), "G0X1.\r\n");
  }
  static std::string FileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.NC", i);
    return name;
  }
  std::string EntryPath(int k) {
    if (k == 0) return dir.path + "/";  // an empty cell
    return dir.path + "/" + (k == 1 ? "../" : k == 2 ? "SUB/" : FileName(k - 2));
  }
  std::string Pick(const std::string& mask) {
    PickedFile result = PickFile(ui, 5, 10, 75, 19, 16, 79, 5, MakeText(mask));
    cancelled = result.cancelled;
    endKey = result.key;
    return std::string(View(result.path));
  }
};

TEST_F(PickerTest, KeysMoveTheBarAndPage) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    Cell bar;
    int entry;  // highlighted at Esc; 0 an empty cell
  };
  const KeyCode H = ScanHome, E = ScanEnd, U = ScanUp, D = ScanDown, L = ScanLeft, R = ScanRight,
                PU = ScanPgUp, PD = ScanPgDn;
  const Case cases[] = {
      {"start", {}, {5, 10}, 1},
      {"down", {D, D, D}, {5, 13}, 4},
      {"down from a column's bottom goes to the next column's top",
       {D, D, D, D, D, D, D, D, D, D},
       {19, 10},
       11},
      {"right", {R}, {19, 10}, 11},
      {"right stops at the last column", {R, R, R, R, R, R}, {61, 10}, 41},
      {"left stops at the first column", {L}, {5, 10}, 1},
      {"left keeps the row", {R, D, D, L}, {5, 12}, 3},
      {"up from a column's top goes to the bottom of the column to its left", {R, U}, {5, 19}, 10},
      {"up from the first cell of the first page", {U}, {61, 19}, 50},
      {"down from the page's last cell shows the next page", {U, D}, {5, 10}, 51},
      {"end shows the last page with the bar on its last cell", {E}, {61, 19}, 120},
      {"down at the end of the list goes to the page's first cell", {E, D}, {5, 10}, 71},
      {"home", {PD, D, H}, {5, 10}, 1},
      {"page down keeps the cell", {D, D, PD}, {5, 12}, 53},
      {"page down to the last page", {D, D, PD, PD}, {5, 12}, 103},
      {"page down at the end changes nothing", {D, D, PD, PD, PD}, {5, 12}, 103},
      {"page up from a last page that is not full shifts the pages", {PD, PD, PU}, {5, 10}, 21},
      {"page up from the second page", {D, PD, PU}, {5, 11}, 2},
      {"up from the first cell of the second page", {PD, U}, {61, 19}, 50},
      {"empty cells on a last page that is not full", {PD, PD, R, R, D}, {33, 11}, 0},
  };
  MakeBigDirectory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui = Ui{};
    ui.mouse.driver.pretendPresent = true;
    for (KeyCode key : c.keys) Key(ui.input, key);
    QueueKey(ui.input, KeyEsc);
    EXPECT_EQ(Pick(dir.path + "/*.*"), EntryPath(c.entry));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(BarCell(ui), c.bar);
  }
}

TEST_F(PickerTest, ShowsFrameColumnsScrollBarEchoAndInformation) {
  MakeBigDirectory();
  WriteFileBytes(dir.File("F001.NC"), std::string(512, 'x'));
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(PackTimeStamp({1996, 1, 15, 14, 5, 8}));
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("F001.NC").c_str(), times, 0), 0);
  ui.colors.colorScreen = true;  // the colour scheme tells every attribute apart
  ChooseColorScheme(ui.colors);
  QueueKey(ui.input, KeyEsc);
  EXPECT_EQ(Pick(dir.path + "/*.NC"), dir.path + "/F001.NC");  // SUB does not match *.NC

  // The frame one cell outside the window, in the frame colour.
  EXPECT_EQ(ScreenChar(ui.screen, 4, 9), 201);
  EXPECT_EQ(ScreenChar(ui.screen, 76, 20), 188);
  EXPECT_EQ(ScreenChar(ui.screen, 4, 15), 186);
  EXPECT_EQ(AttributeAt(ui.screen, 4, 9), 0x1E);  // ui.colors.frame
  // Five columns of 13 cells from 5, 19, 33, 47 and 61; names right-aligned.
  EXPECT_EQ(Row(ui.screen, 5, 10, 14), "     F001.NC  ");
  EXPECT_EQ(Row(ui.screen, 5, 19, 13), "     F010.NC ");
  EXPECT_EQ(Row(ui.screen, 19, 10, 13), "     F011.NC ");
  EXPECT_EQ(Row(ui.screen, 61, 19, 13), "     F050.NC ");
  EXPECT_EQ(AttributeAt(ui.screen, 5, 11), 0x70);  // ui.colors.list
  EXPECT_EQ(AttributeAt(ui.screen, 18, 10), 0x70);
  EXPECT_EQ(AttributeAt(ui.screen, 5, 10), 0x4F);  // ui.colors.bar
  EXPECT_EQ(BarCell(ui), (Cell{5, 10}));
  // The scroll bar: arrows in the bar colour, shading in attribute 7.
  EXPECT_EQ(ScreenChar(ui.screen, 75, 10), 24);
  EXPECT_EQ(ScreenChar(ui.screen, 75, 19), 25);
  EXPECT_EQ(AttributeAt(ui.screen, 75, 10), 0x4F);
  EXPECT_EQ(AttributeAt(ui.screen, 75, 19), 0x4F);
  for (int row = 11; row <= 18; ++row) {
    EXPECT_EQ(ScreenChar(ui.screen, 75, row), 176);
    EXPECT_EQ(AttributeAt(ui.screen, 75, row), 7);
  }
  // The count on the bottom edge.
  std::string count = "\xCD\xB9 118 Files(s) \xCC\xCD";
  EXPECT_EQ(Row(ui.screen, 5 + (70 - 18) / 2, 20, 18), count);
  EXPECT_EQ(AttributeAt(ui.screen, 5 + (70 - 18) / 2, 20), 0x1E);
  // The information line of the highlighted entry on the top edge.
  EXPECT_EQ(Row(ui.screen, 19, 9, 42), "\xB9       512 : 01/15/1996 :  2:05:08 (PM) \xCC");
  EXPECT_EQ(AttributeAt(ui.screen, 19, 9), 15);
  // The echo in the prompt's field, filled to column 79.
  std::string echo = dir.path + "/F001.NC";
  EXPECT_EQ(Row(ui.screen, 16, 5, 64), echo + std::string(64 - echo.size(), ' '));
  EXPECT_EQ(AttributeAt(ui.screen, 16, 5), 0x1F);  // ui.colors.info
  EXPECT_EQ(AttributeAt(ui.screen, 79, 5), 0x1F);
  EXPECT_EQ(ScreenChar(ui.screen, 80, 5), 0);
  // On return: the normal cursor, the whole screen for the mouse, pointer hidden.
  EXPECT_EQ(ui.screen.cursorStartLine, 6);  // the underline of a colour display
  EXPECT_EQ(ui.mouse.driver.maxX, 632);
  EXPECT_EQ(ui.mouse.driver.maxY, 192);
  // The pointer was brought into the window when the picker confined it.
  EXPECT_EQ(ui.mouse.driver.x, (5 - 1) * 8);
  EXPECT_EQ(ui.mouse.driver.y, (10 - 1) * 8);
  EXPECT_FALSE(ui.mouse.state.MouseShown);
  EXPECT_TRUE(ui.mouse.state.MouseEnabled);
}

TEST_F(PickerTest, LongNamesAreShortenedButPickedWhole) {
  std::string longName = "a very long file name.nc";
  WriteFileBytes(dir.File(longName), "x");
  WriteFileBytes(dir.File("my part.nc"), "x");
  std::string deepDir = dir.path + "/" + std::string(70, 'd');
  std::filesystem::create_directory(deepDir);
  std::filesystem::create_directory(dir.File("sub dir"));
  Key(ui.input, ScanDown, 3);
  QueueKey(ui.input, KeyEnter);
  EXPECT_EQ(Pick(dir.path + "/*.*"), dir.path + "/" + longName);
  EXPECT_FALSE(cancelled);
  // Order: "..", the directories (long one, "sub dir"), "a very...", "my part.nc".
  EXPECT_EQ(Row(ui.screen, 5, 11, 13), std::string(11, 'd') + "~/");
  EXPECT_EQ(Row(ui.screen, 5, 12, 13), "     sub dir/");
  EXPECT_EQ(Row(ui.screen, 5, 13, 13), "a very long~ ");
  EXPECT_EQ(Row(ui.screen, 5, 14, 13), "  my part.nc ");

  // A path longer than the field shows its end and stays on its row.
  ui = Ui{};
  WriteFileBytes(deepDir + "/part.nc", "x");
  WriteAt(ui.screen, 1, 6, 0x1F, 80, "next row");
  Key(ui.input, ScanDown);
  QueueKey(ui.input, KeyEnter);  // into the long directory
  Key(ui.input, ScanDown);
  QueueKey(ui.input, KeyEsc);
  std::string picked = deepDir + "/part.nc";
  EXPECT_EQ(Pick(dir.path + "/*.*"), picked);
  EXPECT_EQ(Row(ui.screen, 16, 5, 64), picked.substr(picked.size() - 64));
  EXPECT_EQ(Row(ui.screen, 1, 6, 8), "next row");
}

TEST_F(PickerTest, AnEntryWhosePathIsTooLongIsNeverCut) {
  // A directory path of 239 characters with a short and a long name in it.
  std::string deep = dir.path;
  while (deep.size() < 240 - 20) deep += "/" + std::string(19, 'd');
  deep += "/" + std::string(238 - deep.size(), 'e');
  ASSERT_EQ(deep.size(), 239u);
  std::filesystem::create_directories(deep);
  WriteFileBytes(deep + "/short.nc", "1");                         // 248 characters
  WriteFileBytes(deep + "/" + std::string(20, 'x') + ".nc", "1");  // 263 characters
  // short.nc, then the long one: taken like an empty cell, so the whole
  // directory is read again: "..", short.nc, the long one.
  Key(ui.input, ScanDown);
  QueueKey(ui.input, KeyEnter);
  Key(ui.input, ScanDown);
  QueueKey(ui.input, KeyEnter);
  EXPECT_EQ(Pick(deep + "/*.nc"), deep + "/short.nc");
  EXPECT_FALSE(cancelled);
}

TEST_F(PickerTest, EnterTakesFilesAndEntersDirectories) {
  MakeBigDirectory();
  // A file ends the picker.
  Key(ui.input, ScanDown, 2);
  QueueKey(ui.input, KeyEnter);
  EXPECT_EQ(Pick(dir.path + "/*.*"), dir.path + "/F001.NC");
  EXPECT_FALSE(cancelled);

  // A directory lists all its entries whatever the mask; ".." lists the parent.
  ui = Ui{};
  QueueKey(ui.input, KeyEnter);  // on SUB/, the only match of S*
  QueueKey(ui.input, KeyEnter);  // on ../ in SUB: the bar comes back on SUB/
  Key(ui.input, ScanDown, 1);
  QueueKey(ui.input, KeyEsc);
  EXPECT_EQ(Pick(dir.path + "/S*"), dir.path + "/F001.NC");
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(Row(ui.screen, 5, 10, 13), "          ../");
  EXPECT_EQ(Row(ui.screen, 5, 11, 13), "         SUB/");
  EXPECT_EQ(Row(ui.screen, 5, 12, 13), "     F001.NC ");

  ui = Ui{};
  QueueKey(ui.input, KeyEnter);
  Key(ui.input, ScanDown);
  QueueKey(ui.input, KeyEnter);
  EXPECT_EQ(Pick(dir.path + "/S*"), dir.path + "/SUB/x.txt");
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(Row(ui.screen, 5, 10, 13), "          ../");
  EXPECT_EQ(Row(ui.screen, 5, 12, 13), "        y.NC ");
}

TEST_F(PickerTest, GoingUpPutsTheBarOnTheFolderOneCameFrom) {
  // ../ and D01/ to D60/: D55/ is entry 56, on the second page.
  for (int i = 1; i <= 60; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    std::filesystem::create_directory(dir.File(name));
  }
  Key(ui.input, ScanDown, 55);
  QueueKey(ui.input, KeyEnter);  // into D55/
  QueueKey(ui.input, KeyEnter);  // on its ../
  QueueKey(ui.input, KeyEsc);
  EXPECT_EQ(Pick(dir.path + "/*.*"), dir.path + "/D55/");
  EXPECT_EQ(BarCell(ui), (Cell{5, 15}));
  EXPECT_EQ(Row(ui.screen, 5, 10, 13), "         D50/");
}

TEST_F(PickerTest, EnterOnAnEmptyCellListsEverything) {
  WriteFileBytes(dir.File("a.nc"), "1");
  WriteFileBytes(dir.File("b.nc"), "1");
  WriteFileBytes(dir.File("notes.txt"), "1");
  Key(ui.input, ScanEnd);  // three entries or fewer: the bar on the empty last cell
  QueueKey(ui.input, KeyEnter);
  Key(ui.input, ScanDown, 3);  // "..", a.nc, b.nc, notes.txt
  QueueKey(ui.input, KeyEnter);
  EXPECT_EQ(Pick(dir.path + "/*.nc"), dir.path + "/notes.txt");
  EXPECT_FALSE(cancelled);
}

TEST_F(PickerTest, EndWithThreeEntriesKeepsTheInformationLine) {
  WriteFileBytes(dir.File("a.nc"), "1");
  WriteFileBytes(dir.File("b.nc"), "1");
  WriteFileBytes(dir.File("c.nc"), "1");
  Key(ui.input, ScanEnd);
  QueueKey(ui.input, KeyEsc);
  EXPECT_EQ(Pick(dir.path + "/*.nc"), dir.path + "/");
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(BarCell(ui), (Cell{61, 19}));
  EXPECT_EQ(Row(ui.screen, 19, 9, 11), "\xB9" + std::string(9, ' ') + "1");  // still a.nc's line
}

TEST_F(PickerTest, F10AndCapitalDTakeAFileOrReadTheSameDirectoryAgain) {
  std::filesystem::create_directory(dir.File("SUB"));
  std::filesystem::create_directory(dir.File("SUB2"));
  WriteFileBytes(dir.File("SUB2/inside.nc"), "1");
  WriteFileBytes(dir.File("SX.NC"), "1");
  for (bool f10 : {true, false}) {
    SCOPED_TRACE(f10 ? "F10" : "D");
    ui = Ui{};
    auto end = [this, f10] { f10 ? Key(ui.input, ScanF10) : QueueKey(ui.input, 'D'); };
    Key(ui.input, ScanDown);
    end();  // on SUB2/: the same listing again, the bar back on its first cell
    Key(ui.input, ScanDown, 2);
    end();  // on SX.NC: taken
    EXPECT_EQ(Pick(dir.path + "/S*"), dir.path + "/SX.NC");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(endKey, ScanF10);  // F10's scan code and "D" are both 68
  }
  // Other typed letters do nothing.
  ui = Ui{};
  ScriptKeys(ui.input, "xd\x1b");
  EXPECT_EQ(Pick(dir.path + "/S*"), dir.path + "/SUB/");
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(endKey, KeyEsc);
  // Enter on a file takes it with Enter.
  ui = Ui{};
  Key(ui.input, ScanDown, 2);  // SUB/, SUB2/, SX.NC
  QueueKey(ui.input, KeyEnter);
  EXPECT_EQ(Pick(dir.path + "/S*"), dir.path + "/SX.NC");
  EXPECT_EQ(endKey, KeyEnter);
}

TEST_F(PickerTest, MouseButtonsPickCancelAndMove) {
  MakeBigDirectory();
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, Cell>> clicks;
    bool thenEsc;
    std::string expected;
    bool cancelled;
    Cell bar;
  };
  const Case cases[] = {
      {"a right click picks", {{2, {19, 12}}}, false, EntryPath(13), false, {19, 12}},
      {"a middle click cancels with the entry highlighted before it",
       {{1, {5, 11}}, {4, {19, 12}}},
       false,
       EntryPath(2),
       true,
       {0, 0}},
      {"a left click moves the bar to the clicked column",
       {{1, {25, 12}}},
       true,
       EntryPath(13),
       true,
       {19, 12}},
      {"a click in the scroll-bar column lands on the last column",
       {{1, {75, 14}}},
       true,
       EntryPath(45),
       true,
       {61, 14}},
      {"left and right together only move", {{3, {33, 10}}}, true, EntryPath(21), true, {33, 10}},
      {"the down arrow shows the next page", {{1, {75, 19}}}, true, EntryPath(100), true, {61, 19}},
      {"the up arrow shows the previous page",
       {{1, {75, 19}}, {1, {75, 10}}},
       true,
       EntryPath(41),
       true,
       {61, 10}},
      {"the cell above the down arrow shows the last page",
       {{1, {75, 18}}},
       true,
       EntryPath(119),
       true,
       {61, 18}},
      {"the cell below the up arrow shows the first page",
       {{1, {75, 19}}, {1, {75, 11}}},
       true,
       EntryPath(42),
       true,
       {61, 11}},
      {"clicks outside the list window are ignored: frame, title row, row 24",
       {{2, {19, 9}}, {2, {40, 20}}, {1, {4, 12}}, {2, {30, 2}}, {2, {19, 24}}},
       true,
       EntryPath(1),
       true,
       {5, 10}},
      {"the down arrow at the end of the list changes nothing",
       {{1, {75, 18}}, {1, {75, 19}}, {1, {19, 10}}},
       true,
       EntryPath(81),
       true,
       {19, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui = Ui{};
    ui.mouse.driver.pretendPresent = true;
    for (const auto& [button, cell] : c.clicks) Click(ui.input, button, cell.column, cell.row);
    if (c.thenEsc) QueueKey(ui.input, KeyEsc);
    EXPECT_EQ(Pick(dir.path + "/*.*"), c.expected);
    EXPECT_EQ(cancelled, c.cancelled);
    if (c.bar.column != 0) {
      EXPECT_EQ(BarCell(ui), c.bar);
    }
  }
}

TEST_F(PickerTest, ALeftClickOnAnEmptyCellAndKeysWithoutAMouse) {
  WriteFileBytes(dir.File("a.nc"), "1");
  Click(ui.input, 1, 40, 15);
  QueueKey(ui.input, KeyEsc);
  EXPECT_EQ(Pick(dir.path + "/*.*"), dir.path + "/");
  EXPECT_EQ(BarCell(ui), (Cell{33, 15}));

  // Without a mouse, a stray report is dropped and the keys still work.
  ui = Ui{};
  Click(ui.input, 2, 5, 10);
  QueueKey(ui.input, KeyEnter);
  EXPECT_EQ(Pick(dir.path + "/*.nc"), dir.path + "/a.nc");
  EXPECT_FALSE(cancelled);
  EXPECT_FALSE(ui.mouse.state.MouseEnabled);
}

TEST_F(PickerTest, AMaskThatMatchesNothingGivesAnEmptyWindow) {
  WriteFileBytes(dir.File("a.nc"), "1");
  QueueKey(ui.input, KeyEsc);
  EXPECT_EQ(Pick(dir.path + "/none/*.*"), dir.path + "/none/");
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(Row(ui.screen, 5, 10, 13), std::string(13, ' '));
  // The folder cannot be read: its reason replaces the reading title, and
  // the count says 0.
  std::string top = Row(ui.screen, 4, 9, 73);
  EXPECT_EQ(top.find("Reading"), std::string::npos) << top;
  EXPECT_NE(top.find(" No such file or directory "), std::string::npos) << top;
  EXPECT_NE(Row(ui.screen, 4, 20, 73).find(" 0 Files(s) "), std::string::npos)
      << Row(ui.screen, 4, 20, 73);

  // A mask that matches nothing in a folder that can be read.
  QueueKey(ui.input, KeyEsc);
  EXPECT_EQ(Pick(dir.path + "/*.xyz"), dir.path + "/");
  top = Row(ui.screen, 4, 9, 73);
  EXPECT_EQ(top.find("Reading"), std::string::npos) << top;
  EXPECT_EQ(Row(ui.screen, 5, 9, 71), std::string(71, '\xCD'));
  EXPECT_NE(Row(ui.screen, 4, 20, 73).find(" 0 Files(s) "), std::string::npos)
      << Row(ui.screen, 4, 20, 73);
}

TEST_F(PickerTest, TooManyFilesOffersTheEntriesReadSoFar) {
  for (int i = 1; i <= 9; ++i) WriteFileBytes(dir.File("F" + std::to_string(i) + ".nc"), "1");
  ui.listEntryBudget = 5;
  UseFakeClock(ui.clock, 1);   // the beep need not take real time
  QueueKey(ui.input, KeyEsc);  // the notice
  Key(ui.input, ScanEnd);
  QueueKey(ui.input, KeyEsc);  // the picker
  EXPECT_EQ(Pick(dir.path + "/*.nc"), dir.path + "/");
  // The five entries read first are shown, the notice gone.
  for (int row = 10; row <= 14; ++row) EXPECT_EQ(Row(ui.screen, 5, row, 8), "       F") << row;
  EXPECT_EQ(Row(ui.screen, 5, 15, 13), std::string(13, ' '));
  EXPECT_EQ(Row(ui.screen, 32, 20, 16), "\xCD\xB9 5 Files(s) \xCC\xCD");
}

TEST_F(PickerTest, TheNcPromptOpensThePickerAndTakesItsChoice) {
  WriteFileBytes(dir.File("a.nc"), "1");
  WriteFileBytes(dir.File("b.nc"), "1");
  Negotiation negotiation;
  TextString name = MakeText(dir.path + "/x.nc");
  Key(ui.input, ScanF1);         // the mask into the field
  QueueKey(ui.input, KeyEnter);  // opens the picker on it
  Key(ui.input, ScanDown, 2);    // "..", a.nc, b.nc
  QueueKey(ui.input, KeyEnter);
  PromptFileName(ui, negotiation, name, " NC Filename: ", 5);
  EXPECT_EQ(View(name), dir.path + "/b.nc");
  EXPECT_EQ(negotiation.lastKey, ScanUp);       // the NCI prompt follows
  EXPECT_NE(ScreenChar(ui.screen, 4, 9), 201);  // the screen under the picker is back
  EXPECT_FALSE(ui.mouse.state.MouseEnabled);

  // Esc in the picker leaves the highlighted path in the field for editing.
  ui = Ui{};
  name = MakeText(dir.path + "/*.nc");
  QueueKey(ui.input, KeyEnter);
  Key(ui.input, ScanDown);
  QueueKey(ui.input, KeyEsc);  // the picker
  QueueKey(ui.input, KeyEsc);  // the field
  PromptFileName(ui, negotiation, name, " NC Filename: ", 5);
  EXPECT_EQ(View(name), dir.path + "/b.nc");
  EXPECT_EQ(negotiation.lastKey, KeyEsc);
}

// The whole program, headless, with the keys piped in as a terminal sends
// them: F1, Enter, Down twice, Enter picks B.NC, which is converted.
TEST_F(PickerTest, PipedKeysPickTheFileThatIsConverted) {
  WriteFileBytes(dir.File("A.NC"), "G0 X0. Y0.\r\nG1 X1. F10.\r\nM30\r\n");
  WriteFileBytes(dir.File("B.NC"), "G0 X5. Y5.\r\nG1 X7. F20.\r\nM30\r\n");
  auto picked = testing_support::RunMillnci("", "\x1bOP\r\x1b[B\x1b[B\rOUT\r\x1b", dir.path);
  ASSERT_EQ(picked.exitCode, 0) << picked.err;
  auto reference = testing_support::RunMillnci("B.NC REF.NCI 1", "", dir.path);
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  EXPECT_EQ(testing_support::ReadFileBytes(dir.File("OUT.NCI")),
            testing_support::ReadFileBytes(dir.File("REF.NCI")));
}

}  // namespace
