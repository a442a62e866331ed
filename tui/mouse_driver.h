// The mouse driver's services: reset, pointer visibility, buttons and
// position (8 units a cell), ranges, and the text pointer's style. Mouse
// reports come from the keyboard's queue; the pointer is drawn by whoever
// presents the screen, from MouseDriverPointer.
#pragma once

#include <cstdint>

#include "platform/screen_renderer.h"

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
// The pointer as the presentation draws it (not shown while hidden).
TextPointer MouseDriverPointer();
// Tests: the next MouseDriverReset finds a mouse (reports come by script).
void PretendMousePresent(bool present);
