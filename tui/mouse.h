// The mouse unit: the state the picker reads (present, enabled, pointer
// shown, buttons, position) and the calls that reset, show, hide, read and
// confine the mouse, over the platform's mouse driver.
#pragma once

#include <cstdint>

struct MouseStateRecord {
  bool MousePresent;
  bool MouseEnabled;
  bool MouseShown;
  uint8_t MouseButtons;  // 0 none, 1 left, 2 right, 3 left and right, 4 middle
  int16_t MouseX;
  int16_t MouseY;
};
extern MouseStateRecord MouseState;

void ResetMouseState();
bool MouseReset();
void EnableMouse();
void DisableMouse();
void ShowMouse();
void HideMouse();
void ReadMouse();
void SetMouseXRange(int minimum, int maximum);
void SetMouseYRange(int minimum, int maximum);
void SetMouseTextCursor(int kind, uint16_t screenMask, uint16_t cursorMask);
