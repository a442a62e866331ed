// The terminal the screen is presented on. Without a terminal (standard
// input or output not a terminal) the program is headless: the screen
// exists in memory only and nothing is drawn.
#pragma once

#include <string_view>

#include "platform/screen_renderer.h"
#include "platform/video.h"

// Start-up, before the screen module decides ColorScreen: when standard
// input and output are both terminals, takes over the terminal (raw input,
// its own screen, mouse and key modes, signal handlers) and returns true;
// the caller then reads the keys from TerminalKeySource() and takes the
// display mode from TerminalMonochrome().
// Otherwise the program is headless (the keys are standard input's bytes)
// and it returns false.
bool AttachTerminal();
bool TerminalAttached();
// The attached terminal has fewer than 8 colours: the monochrome mode.
bool TerminalMonochrome();
// Where the attached terminal's keys come from: its descriptor and the byte
// it sends for Backspace. Not to be read once the terminal is restored.
struct TerminalKeys {
  int fd;
  unsigned char eraseChar;
};
TerminalKeys TerminalKeySource();
// Presents the cell buffer now with the mouse pointer drawn over it (a fresh
// frame before any wait).
void PresentScreen(const Screen& screen, const TextPointer& pointer);
// Presents the cell buffer when the frame timer says so; cheap to call
// often. The conversion calls it, and no pointer is shown then.
void PresentIfDue(const Screen& screen);
// True when PresentIfDue would present now (so that a caller can leave the
// cells as they are until then).
bool FrameDue();
// True while the terminal is smaller than the screen (the notice shows
// instead), or a resize has not been taken in yet.
bool TerminalTooSmall();
// Waits, presenting (the notice) with the pointer, until the terminal is
// large enough for the screen again; at once when it is. Keys and clicks
// wait in the queue meanwhile; Ctrl+C still ends the program (a signal).
void WaitForTerminalToFit(const Screen& screen, const TextPointer& pointer);
// Before a read of fd that may wait (a named pipe): waits until it has
// bytes or has ended, redrawing the screen after a resize meanwhile.
void WaitUntilReadable(int fd, const Screen& screen);
// Leaves the terminal as it was found (modes, cursor, alternate screen).
void RestoreTerminal();
// The same, then the top rows of the screen are printed on the normal
// screen so that they stay above the shell's prompt (the closing screen).
void RestoreTerminalKeepingRows(const Screen& screen, int rows);
// Mouse reports on (the mouse driver's reset).
void TerminalEnableMouse();
// Mouse reports off again, so the terminal's own selection works once more.
void TerminalDisableMouse();
// Bytes for the terminal outside the frames (the bell); sent in order.
void TerminalSend(std::string_view bytes);
// Whether the terminal is the Linux console (it has its own bell sequences).
bool TerminalIsLinuxConsole();
// The top rows of the cells as they are now, rendered for the normal
// screen: what a signal that ends the program leaves above the shell's
// prompt (the closing screen's block).
void KeepRowsForSignal(const Screen& screen, int rows);
// Signal safe: the terminal given back and the kept rows printed; the
// signals that end the program are caught in platform/interrupt.
void RestoreTerminalFromSignal();
