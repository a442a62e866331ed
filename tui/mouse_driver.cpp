#include "tui/mouse_driver.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/terminal.h"

MouseDriverState mouseDriver;

namespace {
bool pretendPresent = false;
}

void ResetMouseDriver() {
  mouseDriver = {false, false, 0, 0, 0, 0, 632, 0, 192, 0, 0xFFFF, 0x7700};
  pretendPresent = false;
}

bool MouseDriverReset() {
  // The Linux console is never asked for mouse reports (it has none in the
  // form the decoder reads), so there is no mouse there: a pointer would sit
  // still on the screen while the keys move the bar.
  mouseDriver.present = pretendPresent || (TerminalAttached() && !TerminalIsLinuxConsole());
  // Reports are asked for only now, so that until a mouse is wanted the
  // terminal's own selection with the mouse keeps working.
  TerminalEnableMouse();
  mouseDriver.pointerShown = false;
  mouseDriver.buttons = 0;
  return mouseDriver.present;
}

void MouseDriverRelease() {
  TerminalDisableMouse();
}

void MouseDriverShow() {
  mouseDriver.pointerShown = true;
}
void MouseDriverHide() {
  mouseDriver.pointerShown = false;
}

void MouseDriverRead(uint8_t& buttons, int& x, int& y) {
  MouseReport report;
  if (TakeMouseReport(report)) {
    mouseDriver.buttons = report.buttons;
    mouseDriver.x = std::clamp<int>(report.x, mouseDriver.minX, mouseDriver.maxX);
    mouseDriver.y = std::clamp<int>(report.y, mouseDriver.minY, mouseDriver.maxY);
  }
  buttons = mouseDriver.buttons;
  x = mouseDriver.x;
  y = mouseDriver.y;
}

// As the PC's driver did, a new range brings the pointer inside it at once,
// so that the picker's pointer never shows outside the picker's window.
void MouseDriverSetXRange(int minimum, int maximum) {
  mouseDriver.minX = minimum;
  mouseDriver.maxX = maximum;
  mouseDriver.x = std::clamp(mouseDriver.x, minimum, std::max(minimum, maximum));
}

void MouseDriverSetYRange(int minimum, int maximum) {
  mouseDriver.minY = minimum;
  mouseDriver.maxY = maximum;
  mouseDriver.y = std::clamp(mouseDriver.y, minimum, std::max(minimum, maximum));
}

void MouseDriverSetTextCursor(int kind, uint16_t screenMask, uint16_t cursorMask) {
  mouseDriver.pointerKind = kind;
  mouseDriver.screenMask = screenMask;
  mouseDriver.cursorMask = cursorMask;
}

TextPointer MouseDriverPointer() {
  if (!mouseDriver.present || !mouseDriver.pointerShown) return NoPointer;
  return {true, mouseDriver.x / 8 + 1, mouseDriver.y / 8 + 1, mouseDriver.screenMask,
          mouseDriver.cursorMask};
}

void PretendMousePresent(bool present) {
  pretendPresent = present;
}
