// The console window: a rectangle of the screen with a cursor and an output
// attribute, into which lines are written with wrapping and scrolling. It
// writes into the same cells as the direct screen operations.
#pragma once

#include "base/strings.h"

// The attribute in which console output and clearing are done.
extern unsigned char OutputAttribute;

struct ConsoleWindow {
  int left, top, right, bottom;  // absolute screen positions, inclusive
};
extern ConsoleWindow consoleWindow;

// Whole-screen window, attribute 7, cursor at the top left.
void ResetConsole();

void SetOutputWindow(int left, int top, int right, int bottom);
void ClearOutputWindow();
// Positions relative to the window's top left (1, 1); outside: ignored.
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
// The text at the cursor in OutputAttribute, then a line end.
void WriteConsoleLine(const TextString& text);

// A long echo (the conversion) holds the window's rows in the console's own
// ring, where a scroll costs nothing. While it is held, the window's cells
// on the screen are stale: call SyncConsoleCells before anything reads the
// cell buffer (presenting a frame), and ReleaseConsoleEcho when the echo is
// over. Nothing but WriteConsoleLine may touch the window's cells meanwhile;
// SetOutputWindow and ClearOutputWindow release it themselves.
void HoldConsoleEcho();
void SyncConsoleCells();
void ReleaseConsoleEcho();
