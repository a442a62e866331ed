// The mouse driver's services: reset, pointer visibility, buttons and
// position (8 units a cell), ranges, and the text pointer's style.
#pragma once

#include <cstdint>

struct MouseDriverState {
  bool present;  // the last reset found a mouse
  bool pointerShown;
  uint8_t buttons;  // bit 0 left, bit 1 right, bit 2 middle
  int x, y;         // driver units
  int minX, maxX, minY, maxY;
  int pointerKind;  // 0 software, 1 hardware
  uint16_t screenMask, cursorMask;
};
extern MouseDriverState mouseDriver;

void ResetMouseDriver();
// Whether a mouse can be had: true with a terminal that reports one (any
// but the Linux console), or when a test says so.
bool MouseDriverReset();
// The mouse is no longer read: the terminal stops sending reports.
void MouseDriverRelease();
void MouseDriverShow();
void MouseDriverHide();
void MouseDriverRead(uint8_t& buttons, int& x, int& y);
void MouseDriverSetXRange(int minimum, int maximum);
void MouseDriverSetYRange(int minimum, int maximum);
void MouseDriverSetTextCursor(int kind, uint16_t screenMask, uint16_t cursorMask);
// Tests: the next MouseDriverReset finds a mouse (reports come by script).
void PretendMousePresent(bool present);
