// The terminal the screen is presented on. Without a terminal (standard
// input or output not a terminal) the program is headless: the screen
// exists in memory only and nothing is drawn.
#pragma once

bool TerminalAttached();
// Presents the cell buffer now (a fresh frame before any wait).
void PresentScreen();
// Presents the cell buffer when the frame timer says so; cheap to call often.
void PresentIfDue();
// Leaves the terminal as it was found (modes, cursor, alternate screen).
void RestoreTerminal();
