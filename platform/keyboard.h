// The key source and the mouse reports, as the PC's keyboard BIOS and mouse
// driver delivered them. Codes come from one queue, filled by the terminal's
// key decoder, by standard input when there is no terminal (headless), or by
// a script that a test sets up. An ordinary key arrives as its character
// code, an extended key as 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <string_view>

// True when ReadKeyCode would return at once. When nothing is queued it
// presents the screen and waits briefly for input, so polling loops do not
// spin. When the input has ended and nothing is queued, the program stops
// with a message and exit code 1 (an unattended run must never hang).
bool KeyWaiting();
// The next code; waits for one when none is queued (same end rule).
unsigned char ReadKeyCode();
// The shift flags byte of the key about to be read (bit 2: Ctrl held).
unsigned char ShiftFlags();

// Mouse reports, in the driver's units (8 per cell).
struct MouseReport {
  uint8_t buttons;  // bit 0 left, bit 1 right, bit 2 middle
  int16_t x;
  int16_t y;
};

// Queue entries: a key code with the shift flags it arrived with, or a
// mouse report that the next read of the mouse takes.
struct InputEvent {
  bool isMouse;
  unsigned char code;
  unsigned char shift;
  MouseReport mouse;
};

// Back to the start: empty queue, the input source detached.
void ResetKeyboard();

// Adds a decoded key or mouse report to the queue (the decoder's output).
void QueueKey(unsigned char code, unsigned char shift = 0);
void QueueExtendedKey(unsigned char scanCode, unsigned char shift = 0);
void QueueMouse(const MouseReport& report);

// Tests: every byte of codes becomes one queued code with these flags.
void ScriptKeys(std::string_view codes, unsigned char shift = 0);

// The next queue entry is a mouse report: takes it and returns true.
bool TakeMouseReport(MouseReport& report);

// Where further input comes from once the queue is empty: a file descriptor
// read through the key decoder, or nothing (a script that has run out ends
// the input). InputFromFd(-1) detaches. The erase character is the byte
// that the source sends for Backspace (a terminal's VERASE).
void InputFromFd(int fd, unsigned char eraseChar = 127);
