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
  void SetUp() override { testing_support::ResetEverything(); }
  void TearDown() override { testing_support::ResetEverything(); }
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
    ResetKeyboard();
    ScriptKeys(c.ignored);
    QueueKey(c.answer);
    QueueKey('!');
    KeyCode key = 0;
    EXPECT_EQ(AskYesNo(key), c.yes ? Answer::Yes : Answer::No) << "answer " << int(c.answer);
    EXPECT_EQ(key, c.answer);
    EXPECT_EQ(ReadKeyCode(), '!') << "the key after the answer stays queued";
  }
}

TEST_F(KeyRules, AskYesNoPassesOverExtendedKeysWhoseScanCodesLookLikeAnswers) {
  // Shift+F6 (89, "Y"), Alt+F7 (110, "n") and the like are not answers: a
  // function key must never overwrite a file.
  for (unsigned char scan : {89, 121, 13, 110, 78, 27}) {
    for (bool yes : {true, false}) {
      ResetKeyboard();
      QueueExtendedKey(scan);
      QueueKey(yes ? 'y' : 'n');
      KeyCode key = 0;
      EXPECT_EQ(AskYesNo(key), yes ? Answer::Yes : Answer::No) << "scan code " << int(scan);
      EXPECT_EQ(key, yes ? 'y' : 'n') << "scan code " << int(scan);
    }
  }
}

TEST_F(KeyRules, WaitForKeySamplesCtrlOfTheWaitingKeyWithoutReadingIt) {
  QueueKey('a', 4);
  QueueKey('b', 3);  // both Shift keys, no Ctrl
  QueueKey('c', 4 | 8);
  WaitForKey();
  EXPECT_TRUE(CtrlDown);
  EXPECT_EQ(ReadKeyCode(), 'a');
  WaitForKey();
  EXPECT_FALSE(CtrlDown);
  EXPECT_EQ(ShiftState(3), 3);
  EXPECT_EQ(ShiftState(4), 0);
  EXPECT_EQ(ReadKeyCode(), 'b');
  WaitForKey();
  EXPECT_TRUE(CtrlDown);
  EXPECT_EQ(ShiftState(0xFF), 12);
  EXPECT_EQ(ReadKeyCode(), 'c');
}

TEST_F(KeyRules, WaitForKeyIsNotHeldUpByMouseReports) {
  // Pointer motion queued ahead of a key (the terminal keeps reporting after
  // the picker asked for it): the key is still seen, and the driver keeps
  // the last position.
  PretendMousePresent(true);
  MouseReset();
  QueueMouse({0, 80, 16});
  QueueMouse({1, 88, 16});
  QueueKey('a', 4);
  WaitForKey();
  EXPECT_TRUE(CtrlDown);
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(mouseDriver.x, 88);
}

class MouseRules : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetEverything(); }
  void TearDown() override { testing_support::ResetEverything(); }
};

TEST_F(MouseRules, StartsAllOff) {
  EXPECT_FALSE(MouseState.MousePresent);
  EXPECT_FALSE(MouseState.MouseEnabled);
  EXPECT_FALSE(MouseState.MouseShown);
  EXPECT_EQ(MouseState.MouseButtons, 0);
  EXPECT_EQ(MouseState.MouseX, 0);
  EXPECT_EQ(MouseState.MouseY, 0);
}

TEST_F(MouseRules, WithoutADriverEverythingIsANoOp) {
  EXPECT_FALSE(MouseReset());
  EnableMouse();
  EXPECT_FALSE(MouseState.MouseEnabled);
  ShowMouse();
  EXPECT_FALSE(MouseState.MouseShown);
  EXPECT_FALSE(mouseDriver.pointerShown);
  SetMouseXRange(16, 300);
  SetMouseYRange(8, 100);
  SetMouseTextCursor(1, 0, 0);
  EXPECT_EQ(mouseDriver.maxX, 632);
  EXPECT_EQ(mouseDriver.maxY, 192);
  EXPECT_EQ(mouseDriver.pointerKind, 0);
  QueueMouse({1, 80, 16});
  ReadMouse();
  EXPECT_EQ(MouseState.MouseButtons, 0);
}

TEST_F(MouseRules, ButtonsWithTheMiddleAndAnotherKeepThePreviousValue) {
  PretendMousePresent(true);
  MouseReset();
  EnableMouse();
  struct Step {
    uint8_t reported;
    uint8_t expected;
  };
  const Step steps[] = {{1, 1}, {5, 1}, {2, 2}, {6, 2}, {3, 3}, {7, 3}, {4, 4}, {0, 0}};
  int16_t x = 0;
  for (const Step& s : steps) {
    x = static_cast<int16_t>(x + 8);
    QueueMouse({s.reported, x, 24});
    ReadMouse();
    EXPECT_EQ(MouseState.MouseButtons, s.expected) << "reported " << int(s.reported);
    EXPECT_EQ(MouseState.MouseX, x);  // the position is taken whatever the buttons
    EXPECT_EQ(MouseState.MouseY, 24);
  }
  DisableMouse();
  QueueMouse({1, 8, 8});
  ReadMouse();
  EXPECT_EQ(MouseState.MouseButtons, 0);
}

}  // namespace
