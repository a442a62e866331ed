#include "tui/keys.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/tone.h"
#include "tui/mouse_driver.h"

namespace {

// The Ctrl bit of the shift flags byte.
constexpr unsigned char CtrlFlag = 0x04;

}  // namespace

void WaitForInput(Ui& ui, int timeoutMs) {
  PresentScreen(ui.screen, MouseDriverPointer(ui.mouse.driver));
  FillInput(ui.input, timeoutMs);
}

bool KeyWaiting(Ui& ui) {
  // While the terminal is too small nothing typed counts: it would answer
  // a screen nobody sees.
  WaitForTerminalToFit(ui.screen, MouseDriverPointer(ui.mouse.driver));
  if (KeyQueued(ui.input)) return true;
  if (InputQueued(ui.input)) return false;  // a mouse report is next
  WaitForInput(ui, 10);
  return KeyQueued(ui.input);
}

KeyCode ReadKeyCode(Ui& ui) {
  WaitForTerminalToFit(ui.screen, MouseDriverPointer(ui.mouse.driver));
  while (!KeyQueued(ui.input)) {
    DropFrontInput(ui.input);  // a key read skips a pending mouse report
    if (!InputQueued(ui.input)) {
      WaitForInput(ui, 100);
      if (InputEnded(ui.input)) return NoKey;
    }
  }
  return TakeKeyCode(ui.input);
}

unsigned char ShiftState(const Ui& ui, unsigned char mask) {
  return ShiftFlags(ui.input) & mask;
}

bool WaitForEsc(Ui& ui) {
  for (;;) {
    KeyCode code = ReadKeyCode(ui);
    if (code == KeyEsc) return true;
    if (ReadEnded(ui, code)) return false;
  }
}

Answer AskYesNo(Ui& ui, KeyCode& key) {
  for (;;) {
    KeyCode code = ReadKeyCode(ui);
    if (ReadEnded(ui, code)) {
      key = NoKey;
      return Answer::InputEnded;
    }
    if (code == 0) {
      // An extended key is no answer, whatever its scan code: Shift+F6
      // arrives as 0 and 89, which is also "Y", and must not overwrite a file.
      if (ReadEnded(ui, ReadKeyCode(ui))) {
        key = NoKey;
        return Answer::InputEnded;
      }
      continue;
    }
    switch (code) {
      case KeyEnter:
      case 'Y':
      case 'y':
        key = code;
        return Answer::Yes;
      case KeyEsc:
      case 'N':
      case 'n':
        key = code;
        return Answer::No;
      default:
        break;
    }
  }
}

bool WaitForKey(Ui& ui) {
  for (;;) {
    ui.ctrlDown = ShiftState(ui, CtrlFlag) != 0;
    if (KeyWaiting(ui)) break;
    if (InputEnded(ui.input)) return false;
    // Once the picker has asked for mouse reports, pointer motion keeps
    // arriving in the same queue as the keys. The driver takes a report that
    // stands ahead of the keys, as a PC mouse driver tracked the pointer on
    // its own; left in place it would hide every key behind it for good.
    uint8_t buttons = 0;
    int x = 0;
    int y = 0;
    MouseDriverRead(ui.mouse.driver, ui.input, buttons, x, y);
  }
  // The key's own flags: it may have arrived only during the last poll.
  ui.ctrlDown = ShiftState(ui, CtrlFlag) != 0;
  return true;
}

void Beep(Ui& ui, int frequencyHz, int durationMs) {
  ToneOn(frequencyHz, durationMs);
  DelayMs(ui, static_cast<uint16_t>(durationMs));
  ToneOff();
}

void DelayMs(Ui& ui, uint16_t milliseconds) {
  int n = static_cast<int>(std::lround(milliseconds / 55.0)) + 1;
  PresentScreen(ui.screen, MouseDriverPointer(ui.mouse.driver));
  WaitTicks(ui, n);
}

void WaitTicks(Ui& ui, int count) {
  for (int i = 0; i < count; ++i) WaitTick(ui);
}

void WaitTick(Ui& ui) {
  uint16_t start = TickCount(ui.clock);
  while (TickCount(ui.clock) == start) PauseBetweenSamples(ui.clock);
}
