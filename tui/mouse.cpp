#include "tui/mouse.h"

#include "tui/mouse_driver.h"

MouseStateRecord MouseState = {false, false, false, 0, 0, 0};

void ResetMouseState() {
  MouseState = {false, false, false, 0, 0, 0};
}

bool MouseReset() {
  MouseState.MousePresent = MouseDriverReset();
  MouseState.MouseShown = false;
  return MouseState.MousePresent;
}

void EnableMouse() {
  MouseState.MouseEnabled = MouseState.MousePresent;
}

void DisableMouse() {
  MouseState.MouseEnabled = false;
  // Nothing reads the mouse until the next reset: let the terminal keep its
  // own use of it (selecting text) meanwhile.
  MouseDriverRelease();
}

void ShowMouse() {
  if (MouseState.MouseEnabled && !MouseState.MouseShown) {
    MouseDriverShow();
    MouseState.MouseShown = true;
  }
}

void HideMouse() {
  if (MouseState.MouseShown) {
    MouseDriverHide();
    MouseState.MouseShown = false;
  }
}

void ReadMouse() {
  if (!MouseState.MouseEnabled) {
    MouseState.MouseButtons = 0;
    return;
  }
  uint8_t buttons = 0;
  int x = 0;
  int y = 0;
  MouseDriverRead(buttons, x, y);
  // Middle together with another button leaves the buttons as they were.
  if (buttons <= 4) MouseState.MouseButtons = buttons;
  MouseState.MouseX = static_cast<int16_t>(x);
  MouseState.MouseY = static_cast<int16_t>(y);
}

void SetMouseXRange(int minimum, int maximum) {
  if (MouseState.MousePresent) MouseDriverSetXRange(minimum, maximum);
}

void SetMouseYRange(int minimum, int maximum) {
  if (MouseState.MousePresent) MouseDriverSetYRange(minimum, maximum);
}

void SetMouseTextCursor(int kind, uint16_t screenMask, uint16_t cursorMask) {
  if (MouseState.MousePresent) MouseDriverSetTextCursor(kind, screenMask, cursorMask);
}
