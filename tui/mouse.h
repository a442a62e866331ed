// The mouse unit: the state the picker reads (present, enabled, pointer
// shown, buttons, position) and the calls that reset, show, hide, read and
// confine the mouse, over the platform's mouse driver.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"
#include "tui/mouse_driver.h"

struct MouseStateRecord {
  bool MousePresent = false;
  bool MouseEnabled = false;
  bool MouseShown = false;
  uint8_t MouseButtons = 0;  // 0 none, 1 left, 2 right, 3 left and right, 4 middle
  int16_t MouseX = 0;
  int16_t MouseY = 0;
  // The pointer was outside the range it is kept in: a click there is on
  // nothing of the window.
  bool MouseOutside = false;
};

// The mouse as the program sees it: the unit's state over the driver's.
struct Mouse {
  MouseStateRecord state;
  MouseDriverState driver;
};

bool MouseReset(Mouse& mouse);
void EnableMouse(Mouse& mouse);
void DisableMouse(Mouse& mouse);
void ShowMouse(Mouse& mouse);
void HideMouse(Mouse& mouse);
// Reads the buttons and position, taking a report that stands at the front
// of the input.
void ReadMouse(Mouse& mouse, Input& input);
void SetMouseXRange(Mouse& mouse, int minimum, int maximum);
void SetMouseYRange(Mouse& mouse, int minimum, int maximum);
void SetMouseTextCursor(Mouse& mouse, int kind, uint16_t screenMask, uint16_t cursorMask);
