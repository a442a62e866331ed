// The answer codes of the yes/no question, the key wait, and the mouse
// unit without a driver and with every button word.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/keyboard.h"
#include "tests/test_support.h"
#include "tui/keys.h"
#include "tui/mouse.h"
#include "tui/mouse_driver.h"

namespace {

class KeyRules : public ::testing::Test {
 protected:
  Ui ui;
};

TEST_F(KeyRules, AskYesNoTakesOnlyTheAnswerCodes) {
  struct Case {
    const char* ignored;  // codes read and passed over first
    unsigned char answer;
    bool yes;
  };
  const Case cases[] = {
      {"", 13, true},   {"", 27, false},   {"17aZq ", 'y', true},
      {"x", 'Y', true}, {"m", 'n', false}, {"\t", 'N', false},
  };
  for (const Case& c : cases) {
    ui.input = Input{};
    ScriptKeys(ui.input, c.ignored);
    QueueKey(ui.input, c.answer);
    QueueKey(ui.input, '!');
    KeyCode key = 0;
    EXPECT_EQ(AskYesNo(ui, key), c.yes ? Answer::Yes : Answer::No) << "answer " << int(c.answer);
    EXPECT_EQ(key, c.answer);
    EXPECT_EQ(ReadKeyCode(ui), '!') << "the key after the answer stays queued";
  }
}

TEST_F(KeyRules, AskYesNoPassesOverExtendedKeysWhoseScanCodesLookLikeAnswers) {
  // Shift+F6 (89, "Y"), Alt+F7 (110, "n") and the like are not answers: a
  // function key must never overwrite a file.
  for (unsigned char scan : {89, 121, 13, 110, 78, 27}) {
    for (bool yes : {true, false}) {
      ui.input = Input{};
      QueueExtendedKey(ui.input, scan);
      QueueKey(ui.input, yes ? 'y' : 'n');
      KeyCode key = 0;
      EXPECT_EQ(AskYesNo(ui, key), yes ? Answer::Yes : Answer::No) << "scan code " << int(scan);
      EXPECT_EQ(key, yes ? 'y' : 'n') << "scan code " << int(scan);
    }
  }
}

TEST_F(KeyRules, WaitForKeySamplesCtrlOfTheWaitingKeyWithoutReadingIt) {
  QueueKey(ui.input, 'a', 4);
  QueueKey(ui.input, 'b', 3);  // both Shift keys, no Ctrl
  QueueKey(ui.input, 'c', 4 | 8);
  WaitForKey(ui);
  EXPECT_TRUE(ui.ctrlDown);
  EXPECT_EQ(ReadKeyCode(ui), 'a');
  WaitForKey(ui);
  EXPECT_FALSE(ui.ctrlDown);
  EXPECT_EQ(ShiftState(ui, 3), 3);
  EXPECT_EQ(ShiftState(ui, 4), 0);
  EXPECT_EQ(ReadKeyCode(ui), 'b');
  WaitForKey(ui);
  EXPECT_TRUE(ui.ctrlDown);
  EXPECT_EQ(ShiftState(ui, 0xFF), 12);
  EXPECT_EQ(ReadKeyCode(ui), 'c');
}

TEST_F(KeyRules, WaitForKeyIsNotHeldUpByMouseReports) {
  // Pointer motion queued ahead of a key (the terminal keeps reporting after
  // the picker asked for it): the key is still seen, and the driver keeps
  // the last position.
  ui.mouse.driver.pretendPresent = true;
  MouseReset(ui.mouse);
  QueueMouse(ui.input, {0, 80, 16});
  QueueMouse(ui.input, {1, 88, 16});
  QueueKey(ui.input, 'a', 4);
  WaitForKey(ui);
  EXPECT_TRUE(ui.ctrlDown);
  EXPECT_EQ(ReadKeyCode(ui), 'a');
  EXPECT_EQ(ui.mouse.driver.x, 88);
}

class MouseRules : public ::testing::Test {
 protected:
  Ui ui;
};

TEST_F(MouseRules, StartsAllOff) {
  EXPECT_FALSE(ui.mouse.state.MousePresent);
  EXPECT_FALSE(ui.mouse.state.MouseEnabled);
  EXPECT_FALSE(ui.mouse.state.MouseShown);
  EXPECT_EQ(ui.mouse.state.MouseButtons, 0);
  EXPECT_EQ(ui.mouse.state.MouseX, 0);
  EXPECT_EQ(ui.mouse.state.MouseY, 0);
}

TEST_F(MouseRules, WithoutADriverEverythingIsANoOp) {
  EXPECT_FALSE(MouseReset(ui.mouse));
  EnableMouse(ui.mouse);
  EXPECT_FALSE(ui.mouse.state.MouseEnabled);
  ShowMouse(ui.mouse);
  EXPECT_FALSE(ui.mouse.state.MouseShown);
  EXPECT_FALSE(ui.mouse.driver.pointerShown);
  SetMouseXRange(ui.mouse, 16, 300);
  SetMouseYRange(ui.mouse, 8, 100);
  SetMouseTextCursor(ui.mouse, 1, 0, 0);
  EXPECT_EQ(ui.mouse.driver.maxX, 632);
  EXPECT_EQ(ui.mouse.driver.maxY, 192);
  EXPECT_EQ(ui.mouse.driver.pointerKind, 0);
  QueueMouse(ui.input, {1, 80, 16});
  ReadMouse(ui.mouse, ui.input);
  EXPECT_EQ(ui.mouse.state.MouseButtons, 0);
}

// The pointer the waits hand to the presentation: only a shown pointer of a
// mouse that is there, in cells, with the driver's masks.
TEST_F(MouseRules, ThePointerHandedToThePresentation) {
  struct Case {
    bool present;
    bool shown;
    int x, y;
    TextPointer expected;
  };
  const Case cases[] = {
      {false, false, 0, 0, NoPointer},
      {false, true, 80, 16, NoPointer},
      {true, false, 80, 16, NoPointer},
      {true, true, 0, 0, {true, 1, 1, 0xFFFF, 0x7700}},
      {true, true, 87, 23, {true, 11, 3, 0xFFFF, 0x7700}},
      {true, true, 632, 192, {true, 80, 25, 0xFFFF, 0x7700}},
  };
  for (const Case& c : cases) {
    MouseDriverState driver;
    driver.present = c.present;
    driver.pointerShown = c.shown;
    driver.x = c.x;
    driver.y = c.y;
    TextPointer pointer = MouseDriverPointer(driver);
    EXPECT_EQ(pointer.shown, c.expected.shown) << c.x << "," << c.y;
    if (!c.expected.shown) continue;
    EXPECT_EQ(pointer.column, c.expected.column) << c.x;
    EXPECT_EQ(pointer.row, c.expected.row) << c.y;
    EXPECT_EQ(pointer.screenMask, c.expected.screenMask);
    EXPECT_EQ(pointer.cursorMask, c.expected.cursorMask);
  }
}

TEST_F(MouseRules, ButtonsWithTheMiddleAndAnotherKeepThePreviousValue) {
  ui.mouse.driver.pretendPresent = true;
  MouseReset(ui.mouse);
  EnableMouse(ui.mouse);
  struct Step {
    uint8_t reported;
    uint8_t expected;
  };
  const Step steps[] = {{1, 1}, {5, 1}, {2, 2}, {6, 2}, {3, 3}, {7, 3}, {4, 4}, {0, 0}};
  int16_t x = 0;
  for (const Step& s : steps) {
    x = static_cast<int16_t>(x + 8);
    QueueMouse(ui.input, {s.reported, x, 24});
    ReadMouse(ui.mouse, ui.input);
    EXPECT_EQ(ui.mouse.state.MouseButtons, s.expected) << "reported " << int(s.reported);
    EXPECT_EQ(ui.mouse.state.MouseX, x);  // the position is taken whatever the buttons
    EXPECT_EQ(ui.mouse.state.MouseY, 24);
  }
  DisableMouse(ui.mouse);
  QueueMouse(ui.input, {1, 8, 8});
  ReadMouse(ui.mouse, ui.input);
  EXPECT_EQ(ui.mouse.state.MouseButtons, 0);
}

}  // namespace
