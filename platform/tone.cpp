#include "platform/tone.h"

#include <cstdio>

#include "platform/terminal.h"

void ToneOn(int frequencyHz, int durationMs) {
  if (!TerminalAttached()) return;
  if (TerminalIsLinuxConsole()) {
    // The Linux console sounds its bell at the pitch and for the time given.
    char pitch[48];
    int length =
        std::snprintf(pitch, sizeof pitch, "\x1b[10;%d]\x1b[11;%d]", frequencyHz, durationMs);
    TerminalSend(std::string_view(pitch, static_cast<size_t>(length)));
  }
  TerminalSend("\a");
}

// A terminal's bell stops by itself.
void ToneOff() {}
