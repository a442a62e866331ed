#include "tui/keys.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/tone.h"
#include "tui/mouse_driver.h"

bool CtrlDown = false;

namespace {

// The Ctrl bit of the shift flags byte.
constexpr unsigned char CtrlFlag = 0x04;

}  // namespace

void ResetKeys() {
  CtrlDown = false;
}

void WaitForInput(int timeoutMs) {
  PresentScreen(MouseDriverPointer());
  FillInput(timeoutMs);
}

bool KeyWaiting() {
  if (KeyQueued()) return true;
  if (InputQueued()) return false;  // a mouse report is next
  WaitForInput(10);
  return KeyQueued();
}

KeyCode ReadKeyCode() {
  while (!KeyQueued()) {
    DropFrontInput();  // a key read skips a pending mouse report
    if (!InputQueued()) {
      WaitForInput(100);
      if (InputEnded()) return NoKey;
    }
  }
  return TakeKeyCode();
}

unsigned char ShiftState(unsigned char mask) {
  return ShiftFlags() & mask;
}

bool WaitForEsc() {
  for (;;) {
    KeyCode code = ReadKeyCode();
    if (code == KeyEsc) return true;
    if (ReadEnded(code)) return false;
  }
}

Answer AskYesNo(KeyCode& key) {
  for (;;) {
    KeyCode code = ReadKeyCode();
    if (ReadEnded(code)) {
      key = NoKey;
      return Answer::InputEnded;
    }
    if (code == 0) {
      // An extended key is no answer, whatever its scan code: Shift+F6
      // arrives as 0 and 89, which is also "Y", and must not overwrite a file.
      if (ReadEnded(ReadKeyCode())) {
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

bool WaitForKey() {
  for (;;) {
    CtrlDown = ShiftState(CtrlFlag) != 0;
    if (KeyWaiting()) break;
    if (InputEnded()) return false;
    // Once the picker has asked for mouse reports, pointer motion keeps
    // arriving in the same queue as the keys. The driver takes a report that
    // stands ahead of the keys, as a PC mouse driver tracked the pointer on
    // its own; left in place it would hide every key behind it for good.
    uint8_t buttons = 0;
    int x = 0;
    int y = 0;
    MouseDriverRead(buttons, x, y);
  }
  // The key's own flags: it may have arrived only during the last poll.
  CtrlDown = ShiftState(CtrlFlag) != 0;
  return true;
}

void Beep(int frequencyHz, int durationMs) {
  ToneOn(frequencyHz, durationMs);
  DelayMs(static_cast<uint16_t>(durationMs));
  ToneOff();
}

void DelayMs(uint16_t milliseconds) {
  int n = static_cast<int>(std::lround(milliseconds / 55.0)) + 1;
  PresentScreen(MouseDriverPointer());
  WaitTicks(n);
}

void WaitTicks(int count) {
  for (int i = 0; i < count; ++i) WaitTick();
}

void WaitTick() {
  uint16_t start = TickCount();
  while (TickCount() == start) PauseBetweenSamples();
}
