#include "tui/mouse_driver.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/terminal.h"

bool MouseDriverReset(MouseDriverState& driver) {
  // The Linux console is never asked for mouse reports (it has none in the
  // form the decoder reads), so there is no mouse there: a pointer would sit
  // still on the screen while the keys move the bar.
  driver.present = driver.pretendPresent || (TerminalAttached() && !TerminalIsLinuxConsole());
  // Reports are asked for only now, so that until a mouse is wanted the
  // terminal's own selection with the mouse keeps working.
  TerminalEnableMouse();
  driver.pointerShown = false;
  driver.buttons = 0;
  return driver.present;
}

void MouseDriverRelease(MouseDriverState&) {
  TerminalDisableMouse();
}

void MouseDriverShow(MouseDriverState& driver) {
  driver.pointerShown = true;
}
void MouseDriverHide(MouseDriverState& driver) {
  driver.pointerShown = false;
}

void MouseDriverRead(MouseDriverState& driver, Input& input, uint8_t& buttons, int& x, int& y) {
  MouseReport report;
  // A click waits while the terminal is too small to show what it is on.
  if (!TerminalTooSmall() && TakeMouseReport(input, report)) {
    driver.buttons = report.buttons;
    driver.x = std::clamp<int>(report.x, driver.minX, driver.maxX);
    driver.y = std::clamp<int>(report.y, driver.minY, driver.maxY);
    driver.outside = driver.x != report.x || driver.y != report.y;
  }
  buttons = driver.buttons;
  x = driver.x;
  y = driver.y;
}

// As the PC's driver did, a new range brings the pointer inside it at once,
// so that the picker's pointer never shows outside the picker's window.
void MouseDriverSetXRange(MouseDriverState& driver, int minimum, int maximum) {
  driver.minX = minimum;
  driver.maxX = maximum;
  driver.x = std::clamp(driver.x, minimum, std::max(minimum, maximum));
}

void MouseDriverSetYRange(MouseDriverState& driver, int minimum, int maximum) {
  driver.minY = minimum;
  driver.maxY = maximum;
  driver.y = std::clamp(driver.y, minimum, std::max(minimum, maximum));
}

void MouseDriverSetTextCursor(MouseDriverState& driver, int kind, uint16_t screenMask,
                              uint16_t cursorMask) {
  driver.pointerKind = kind;
  driver.screenMask = screenMask;
  driver.cursorMask = cursorMask;
}

TextPointer MouseDriverPointer(const MouseDriverState& driver) {
  if (!driver.present || !driver.pointerShown) return NoPointer;
  return {true, driver.x / 8 + 1, driver.y / 8 + 1, driver.screenMask, driver.cursorMask};
}
