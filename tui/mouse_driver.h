// The mouse driver's services: reset, pointer visibility, buttons and
// position (8 units a cell), ranges, and the text pointer's style. Mouse
// reports come from the keyboard's queue; the pointer is drawn by whoever
// presents the screen, from MouseDriverPointer.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/screen_renderer.h"

struct MouseDriverState {
  bool present = false;  // the last reset found a mouse
  bool pointerShown = false;
  uint8_t buttons = 0;   // bit 0 left, bit 1 right, bit 2 middle
  int x = 0, y = 0;      // driver units
  bool outside = false;  // the last report lay outside the ranges (x, y are the nearest inside)
  int minX = 0, maxX = 632, minY = 0, maxY = 192;
  int pointerKind = 0;  // 0 software, 1 hardware
  uint16_t screenMask = 0xFFFF, cursorMask = 0x7700;
  // Tests: the next reset finds a mouse (reports come by script).
  bool pretendPresent = false;
};

// Whether a mouse can be had: true with a terminal that reports one (any
// but the Linux console), or when a test says so.
bool MouseDriverReset(MouseDriverState& driver);
// The mouse is no longer read: the terminal stops sending reports.
void MouseDriverRelease(MouseDriverState& driver);
void MouseDriverShow(MouseDriverState& driver);
void MouseDriverHide(MouseDriverState& driver);
// Takes a mouse report that stands at the front of the input, if any.
void MouseDriverRead(MouseDriverState& driver, Input& input, uint8_t& buttons, int& x, int& y);
void MouseDriverSetXRange(MouseDriverState& driver, int minimum, int maximum);
void MouseDriverSetYRange(MouseDriverState& driver, int minimum, int maximum);
void MouseDriverSetTextCursor(MouseDriverState& driver, int kind, uint16_t screenMask,
                              uint16_t cursorMask);
// The pointer as the presentation draws it (not shown while hidden).
TextPointer MouseDriverPointer(const MouseDriverState& driver);
