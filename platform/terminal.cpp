#include "platform/terminal.h"

bool TerminalAttached() {
  return false;
}
void PresentScreen() {}
void PresentIfDue() {}
void RestoreTerminal() {}
