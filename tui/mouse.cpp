/*
 * Keeps the mouse state that callers see and hands requests to the driver when that state allows
 * them. MouseReset records whether a mouse was found, and EnableMouse copies that answer, so it
 * has no effect before a reset. Showing and reading need the mouse enabled, while ranges and the
 * text cursor need it only present.
 */
#include "tui/mouse.h"

#include "tui/mouse_driver.h"

bool MouseReset(Mouse& mouse) {
  mouse.state.MousePresent = MouseDriverReset(mouse.driver);
  // The driver's reset hides its pointer too; a stale true here would make ShowMouse skip the
  // driver.
  mouse.state.MouseShown = false;
  return mouse.state.MousePresent;
}

void EnableMouse(Mouse& mouse) {
  mouse.state.MouseEnabled = mouse.state.MousePresent;
}

void DisableMouse(Mouse& mouse) {
  mouse.state.MouseEnabled = false;
  // Nothing reads the mouse until the next reset: let the terminal keep its
  // own use of it (selecting text) meanwhile.
  MouseDriverRelease(mouse.driver);
}

void ShowMouse(Mouse& mouse) {
  if (mouse.state.MouseEnabled && !mouse.state.MouseShown) {
    MouseDriverShow(mouse.driver);
    mouse.state.MouseShown = true;
  }
}

void HideMouse(Mouse& mouse) {
  // MouseEnabled is not tested, so a pointer still shown after DisableMouse can be hidden.
  if (mouse.state.MouseShown) {
    MouseDriverHide(mouse.driver);
    mouse.state.MouseShown = false;
  }
}

void ReadMouse(Mouse& mouse, Input& input) {
  if (!mouse.state.MouseEnabled) {
    mouse.state.MouseButtons = 0;
    return;
  }
  uint8_t buttons = 0;
  int x = 0;
  int y = 0;
  MouseDriverRead(mouse.driver, input, buttons, x, y);
  // Middle together with another button leaves the buttons as they were.
  if (buttons <= 4) mouse.state.MouseButtons = buttons;
  mouse.state.MouseX = static_cast<int16_t>(x);
  mouse.state.MouseY = static_cast<int16_t>(y);
  mouse.state.MouseOutside = mouse.driver.outside;
}

void SetMouseXRange(Mouse& mouse, int minimum, int maximum) {
  if (mouse.state.MousePresent) MouseDriverSetXRange(mouse.driver, minimum, maximum);
}

void SetMouseYRange(Mouse& mouse, int minimum, int maximum) {
  if (mouse.state.MousePresent) MouseDriverSetYRange(mouse.driver, minimum, maximum);
}

void SetMouseTextCursor(Mouse& mouse, int kind, uint16_t screenMask, uint16_t cursorMask) {
  if (mouse.state.MousePresent)
    MouseDriverSetTextCursor(mouse.driver, kind, screenMask, cursorMask);
}
