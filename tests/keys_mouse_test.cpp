#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "tests/test_support.h"
#include "tui/keys.h"
#include "tui/mouse.h"
#include "tui/mouse_driver.h"

namespace {

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetEverything(); }
  void TearDown() override {
    InputFromFd(-1);
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
  }
  // Keys come from a pipe through the key decoder, as from a terminal.
  void Pipe(const std::string& bytes, bool closeAfter) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    readEnd = ends[0];
    writeEnd = ends[1];
    ASSERT_EQ(write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (closeAfter) {
      close(writeEnd);
      writeEnd = -1;
    }
    InputFromFd(readEnd);
  }
  int readEnd = -1;
  int writeEnd = -1;
};

TEST_F(KeysTest, DecodedKeysReachTheReaders) {
  Pipe("\x1b[1;5Dy\x1b", true);
  EXPECT_EQ(ShiftFlags() & 4, 0);  // nothing read yet
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ShiftFlags() & 4, 4);  // Ctrl+Left: Ctrl held
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_EQ(ReadKeyCode(), ScanCtrlLeft);
  WaitForKey();
  EXPECT_FALSE(CtrlDown);
  EXPECT_EQ(ReadKeyCode(), 'y');
  // The input's end settles the last Esc as the Esc key.
  EXPECT_EQ(ReadKeyCode(), KeyEsc);
}

TEST_F(KeysTest, LoneEscArrivesAfterItsTime) {
  Pipe("\x1b", false);  // the writer stays open: only time tells it is alone
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadKeyCode(), KeyEsc);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
}

TEST_F(KeysTest, MouseReportsFromTheTerminal) {
  PretendMousePresent(true);
  ASSERT_TRUE(MouseReset());
  EnableMouse();
  Pipe("\x1b[<0;11;6M", false);
  ReadMouse();
  EXPECT_EQ(MouseState.MouseButtons, 1);
  EXPECT_EQ(MouseState.MouseX, 80);
  EXPECT_EQ(MouseState.MouseY, 40);
  SetMouseXRange(0, 40);
  SetMouseYRange(16, 24);
  ASSERT_EQ(write(writeEnd, "\x1b[<0;30;1m", 10), 10);
  ReadMouse();
  EXPECT_EQ(MouseState.MouseButtons, 0);
  EXPECT_EQ(MouseState.MouseX, 40);  // clamped to the ranges
  EXPECT_EQ(MouseState.MouseY, 16);
}

TEST_F(KeysTest, MouseStateRules) {
  PretendMousePresent(true);
  QueueMouse({1, 8, 8});
  ShowMouse();  // not enabled yet: nothing
  EXPECT_FALSE(MouseState.MouseShown);
  ReadMouse();  // disabled: no buttons, the report stays
  EXPECT_EQ(MouseState.MouseButtons, 0);
  ASSERT_TRUE(MouseReset());
  EnableMouse();
  ReadMouse();
  EXPECT_EQ(MouseState.MouseButtons, 1);
  QueueMouse({5, 16, 16});  // middle with left: buttons stay as they were
  ReadMouse();
  EXPECT_EQ(MouseState.MouseButtons, 1);
  EXPECT_EQ(MouseState.MouseX, 16);
  ShowMouse();
  EXPECT_TRUE(mouseDriver.pointerShown);
  DisableMouse();
  ShowMouse();
  HideMouse();  // hides even though disabled
  EXPECT_FALSE(MouseState.MouseShown);
  EXPECT_FALSE(mouseDriver.pointerShown);
  ReadMouse();
  EXPECT_EQ(MouseState.MouseButtons, 0);
}

TEST_F(KeysTest, MotionIsMergedButButtonChangesAreKept) {
  QueueMouse({0, 8, 8});
  QueueMouse({0, 16, 8});
  QueueMouse({1, 16, 8});
  QueueMouse({1, 24, 8});
  QueueMouse({0, 24, 8});
  MouseReport report;
  const MouseReport expected[] = {{0, 16, 8}, {1, 24, 8}, {0, 24, 8}};
  for (const MouseReport& want : expected) {
    ASSERT_TRUE(TakeMouseReport(report));
    EXPECT_EQ(report.buttons, want.buttons);
    EXPECT_EQ(report.x, want.x);
  }
  ScriptKeys("k");
  EXPECT_FALSE(TakeMouseReport(report));
}

TEST_F(KeysTest, DialogLoops) {
  KeyCode key = 0;
  ScriptKeys(std::string("x7\0Yy", 5));  // Shift+F6 (0, 89) is no answer
  EXPECT_EQ(AskYesNo(key), Answer::Yes);
  EXPECT_EQ(key, 'y');
  ScriptKeys("\x0d");
  EXPECT_EQ(AskYesNo(key), Answer::Yes);
  ScriptKeys("qn");
  EXPECT_EQ(AskYesNo(key), Answer::No);
  EXPECT_EQ(key, 'n');
  ScriptKeys("\x1b");
  EXPECT_EQ(AskYesNo(key), Answer::No);
  ScriptKeys(
      "ab\x1b"
      "c");
  WaitForEsc();
  EXPECT_EQ(ReadKeyCode(), 'c');
  ScriptKeys("m", 4);
  WaitForKey();
  EXPECT_TRUE(CtrlDown);
}

TEST_F(KeysTest, DelayCountsTicks) {
  struct Case {
    uint16_t ms;
    uint32_t ticks;
  } cases[] = {{0, 1}, {27, 1}, {28, 2}, {100, 3}, {125, 3}, {65535, 1193}};
  for (const Case& c : cases) {
    // Three reads a tick: every WaitTick sees exactly one tick change.
    UseFakeClock(3);
    DelayMs(c.ms);
    EXPECT_EQ(FakeClockTicks(), c.ticks) << c.ms;
  }
  UseFakeClock(3);
  Beep(1000, 125);
  EXPECT_EQ(FakeClockTicks(), 3u);
  UseFakeClock(0);
}

}  // namespace
