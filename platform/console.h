// The console window: a rectangle of the screen with a cursor and an output
// attribute, into which lines are written with wrapping and scrolling. It
// writes into the same cells as the direct screen operations.
#pragma once

#include "base/strings.h"
#include "platform/video.h"

// The window, its attribute (screen.outputAttribute, in which output and
// clearing are done) and the held echo are the screen value's.

void SetOutputWindow(Screen& screen, int left, int top, int right, int bottom);
void ClearOutputWindow(Screen& screen);
// Positions relative to the window's top left (1, 1); outside: ignored.
void MoveCursor(Screen& screen, int column, int row);
int CursorColumn(const Screen& screen);
int CursorRow(const Screen& screen);
// The text at the cursor in the output attribute, then a line end.
void WriteConsoleLine(Screen& screen, const TextString& text);

// A long echo (the conversion) holds the window's rows in the console's own
// ring, where a scroll costs nothing. While it is held, the window's cells
// on the screen are stale: call SyncConsoleCells before anything reads the
// cell buffer (presenting a frame), and ReleaseConsoleEcho when the echo is
// over. Nothing but WriteConsoleLine may touch the window's cells meanwhile;
// SetOutputWindow and ClearOutputWindow release it themselves.
void HoldConsoleEcho(Screen& screen);
void SyncConsoleCells(Screen& screen);
void ReleaseConsoleEcho(Screen& screen);
