/*
 * Checks what the readers of a Ui get from its input: keys and mouse reports that arrive as
 * terminal bytes through a pipe, and ones queued directly. The fixture gives each test its own Ui,
 * and Pipe connects it to a real descriptor when a test needs one. The rest covers the mouse
 * state, the question and wait loops, and delays counted on a fake clock.
 */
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
  void TearDown() override {
    // The input lets go of the pipe before its ends are closed. The tests below -1 skip an end
    // that was never opened or is already closed.
    InputFromFd(ui.input, -1);
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
  }
  // Keys come from a pipe through the key decoder, as from a terminal.
  void Pipe(const std::string& bytes, bool closeAfter) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Stored before the write is checked, so TearDown closes both ends even if that check fails. A
    // failed ASSERT leaves only this helper, not the calling test.
    readEnd = ends[0];
    writeEnd = ends[1];
    ASSERT_EQ(write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (closeAfter) {
      close(writeEnd);
      // Keeps TearDown from closing the descriptor a second time.
      writeEnd = -1;
    }
    InputFromFd(ui.input, readEnd);
  }
  int readEnd = -1;
  int writeEnd = -1;
  Ui ui;
};

TEST_F(KeysTest, DecodedKeysReachTheReaders) {
  Pipe("\x1b[1;5Dy\x1b", true);
  EXPECT_EQ(ShiftFlags(ui.input) & 4, 0);  // nothing read yet
  // Looking for a key is what reads the pipe, and the shift flags follow the key found.
  ASSERT_TRUE(KeyWaiting(ui));
  EXPECT_EQ(ShiftFlags(ui.input) & 4, 4);  // Ctrl+Left: Ctrl held
  // An extended key takes two reads: a 0, then its scan code.
  EXPECT_EQ(ReadKeyCode(ui), 0);
  EXPECT_EQ(ReadKeyCode(ui), ScanCtrlLeft);
  WaitForKey(ui);
  EXPECT_FALSE(ui.ctrlDown);
  EXPECT_EQ(ReadKeyCode(ui), 'y');
  // The input's end settles the last Esc as the Esc key.
  EXPECT_EQ(ReadKeyCode(ui), KeyEsc);
}

TEST_F(KeysTest, LoneEscArrivesAfterItsTime) {
  Pipe("\x1b", false);  // the writer stays open: only time tells it is alone
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadKeyCode(ui), KeyEsc);
  // Only a lower bound is checked, since a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
}

TEST_F(KeysTest, MouseReportsFromTheTerminal) {
  // Must come before MouseReset, which reports a mouse here only because of it.
  ui.mouse.driver.pretendPresent = true;
  ASSERT_TRUE(MouseReset(ui.mouse));
  EnableMouse(ui.mouse);
  // Column 11, row 6 become 10 * 8 = 80 and 5 * 8 = 40.
  Pipe("\x1b[<0;11;6M", false);
  ReadMouse(ui.mouse, ui.input);
  EXPECT_EQ(ui.mouse.state.MouseButtons, 1);
  EXPECT_EQ(ui.mouse.state.MouseX, 80);
  EXPECT_EQ(ui.mouse.state.MouseY, 40);
  SetMouseXRange(ui.mouse, 0, 40);
  SetMouseYRange(ui.mouse, 16, 24);
  // Column 30, row 1 would be 232 and 0, outside both ranges set above.
  ASSERT_EQ(write(writeEnd, "\x1b[<0;30;1m", 10), 10);
  ReadMouse(ui.mouse, ui.input);
  EXPECT_EQ(ui.mouse.state.MouseButtons, 0);
  EXPECT_EQ(ui.mouse.state.MouseX, 40);  // clamped to the ranges
  EXPECT_EQ(ui.mouse.state.MouseY, 16);
}

TEST_F(KeysTest, MouseStateRules) {
  ui.mouse.driver.pretendPresent = true;
  QueueMouse(ui.input, {1, 8, 8});
  ShowMouse(ui.mouse);  // not enabled yet: nothing
  EXPECT_FALSE(ui.mouse.state.MouseShown);
  ReadMouse(ui.mouse, ui.input);  // disabled: no buttons, the report stays
  EXPECT_EQ(ui.mouse.state.MouseButtons, 0);
  ASSERT_TRUE(MouseReset(ui.mouse));
  EnableMouse(ui.mouse);
  // The report queued before the mouse was enabled is still there to be taken.
  ReadMouse(ui.mouse, ui.input);
  EXPECT_EQ(ui.mouse.state.MouseButtons, 1);
  QueueMouse(ui.input, {5, 16, 16});  // middle with left: buttons stay as they were
  ReadMouse(ui.mouse, ui.input);
  EXPECT_EQ(ui.mouse.state.MouseButtons, 1);
  EXPECT_EQ(ui.mouse.state.MouseX, 16);
  ShowMouse(ui.mouse);
  EXPECT_TRUE(ui.mouse.driver.pointerShown);
  DisableMouse(ui.mouse);
  ShowMouse(ui.mouse);
  HideMouse(ui.mouse);  // hides even though disabled
  EXPECT_FALSE(ui.mouse.state.MouseShown);
  EXPECT_FALSE(ui.mouse.driver.pointerShown);
  ReadMouse(ui.mouse, ui.input);
  EXPECT_EQ(ui.mouse.state.MouseButtons, 0);
}

TEST_F(KeysTest, MotionIsMergedButButtonChangesAreKept) {
  // Neighbouring reports with equal buttons collapse into the latest position, so five become
  // three. Merging across a button change would lose a click.
  QueueMouse(ui.input, {0, 8, 8});
  QueueMouse(ui.input, {0, 16, 8});
  QueueMouse(ui.input, {1, 16, 8});
  QueueMouse(ui.input, {1, 24, 8});
  QueueMouse(ui.input, {0, 24, 8});
  MouseReport report;
  const MouseReport expected[] = {{0, 16, 8}, {1, 24, 8}, {0, 24, 8}};
  for (const MouseReport& want : expected) {
    ASSERT_TRUE(TakeMouseReport(ui.input, report));
    EXPECT_EQ(report.buttons, want.buttons);
    EXPECT_EQ(report.x, want.x);
  }
  ScriptKeys(ui.input, "k");
  EXPECT_FALSE(TakeMouseReport(ui.input, report));
}

TEST_F(KeysTest, DialogLoops) {
  KeyCode key = 0;
  // The length 5 keeps the NUL in the string; without it the text would end after "x7".
  ScriptKeys(ui.input, std::string("x7\0Yy", 5));  // Shift+F6 (0, 89) is no answer
  EXPECT_EQ(AskYesNo(ui, key), Answer::Yes);
  EXPECT_EQ(key, 'y');
  ScriptKeys(ui.input, "\x0d");
  EXPECT_EQ(AskYesNo(ui, key), Answer::Yes);
  ScriptKeys(ui.input, "qn");
  EXPECT_EQ(AskYesNo(ui, key), Answer::No);
  EXPECT_EQ(key, 'n');
  ScriptKeys(ui.input, "\x1b");
  EXPECT_EQ(AskYesNo(ui, key), Answer::No);
  // The keys before Esc are dropped and Esc itself is consumed, so "c" is the next key read.
  ScriptKeys(ui.input,
             "ab\x1b"
             "c");
  WaitForEsc(ui);
  EXPECT_EQ(ReadKeyCode(ui), 'c');
  ScriptKeys(ui.input, "m", 4);
  WaitForKey(ui);
  EXPECT_TRUE(ui.ctrlDown);
}

TEST_F(KeysTest, DelayCountsTicks) {
  struct Case {
    // The expected counts fit ms / 55 rounded to the nearest, plus one: 27 gives 0 + 1, 28 gives 1
    // + 1, and 65535 gives 1192 + 1.
    uint16_t ms;
    uint32_t ticks;
  } cases[] = {{0, 1}, {27, 1}, {28, 2}, {100, 3}, {125, 3}, {65535, 1193}};
  for (const Case& c : cases) {
    // Three reads a tick: every WaitTick sees exactly one tick change.
    UseFakeClock(ui.clock, 3);
    DelayMs(ui, c.ms);
    EXPECT_EQ(FakeClockTicks(ui.clock), c.ticks) << c.ms;
  }
  UseFakeClock(ui.clock, 3);
  // A beep lasts as long as a delay of the same 125 ms, three ticks.
  Beep(ui, 1000, 125);
  EXPECT_EQ(FakeClockTicks(ui.clock), 3u);
  UseFakeClock(ui.clock, 0);
}

}  // namespace
