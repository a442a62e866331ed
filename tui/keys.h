// The key model shared by every room that reads keys, the two small dialog
// loops, the key wait of the input field, the beep and the delay.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/scan_codes.h"
#include "tui/ui.h"

using KeyCode = unsigned char;
inline constexpr KeyCode NoKey = 255;

// Ordinary key codes.
inline constexpr KeyCode KeyBackspace = 8;
inline constexpr KeyCode KeyCtrlEnter = 10;
inline constexpr KeyCode KeyEnter = 13;
inline constexpr KeyCode KeyEsc = 27;
inline constexpr KeyCode KeyCtrlBackspace = 127;

// The one place that waits for input: a fresh frame of the screen (with the
// mouse pointer) first, then up to timeoutMs for the input source.
void WaitForInput(Ui& ui, int timeoutMs);
// Input that has ended (InputEnded, platform/keyboard) is an outcome, not a
// stop: every wait below returns at once with it, its caller passes it on,
// and only the program's top level turns it into the report and exit code 1
// (an unattended run must never hang).
//
// True when ReadKeyCode would return at once. When nothing is queued it
// presents the screen and waits briefly for input, so polling loops do not
// spin. False also when the input has ended.
bool KeyWaiting(Ui& ui);
// The next code; waits for one when none is queued. NoKey when the input
// has ended: ReadEnded tells that from a key of code 255.
KeyCode ReadKeyCode(Ui& ui);
inline bool ReadEnded(const Ui& ui, KeyCode code) {
  return code == NoKey && InputEnded(ui.input);
}

unsigned char ShiftState(const Ui& ui, unsigned char mask);
// Reads codes until one is Esc; false when the input ended first.
bool WaitForEsc(Ui& ui);
// Reads codes until one is Enter, Esc, Y, y, N or n: Yes for Enter, Y and
// y, No for the others (the code in key), or InputEnded.
enum class Answer : uint8_t { Yes, No, InputEnded };
Answer AskYesNo(Ui& ui, KeyCode& key);
// Waits until a key is waiting, without reading it; samples ui.ctrlDown. False
// when the input ended first.
bool WaitForKey(Ui& ui);

// Both present the screen first (with the mouse pointer).
void Beep(Ui& ui, int frequencyHz, int durationMs);
void DelayMs(Ui& ui, uint16_t milliseconds);
// Ticks of the Ui's clock.
void WaitTicks(Ui& ui, int count);
void WaitTick(Ui& ui);
