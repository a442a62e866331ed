// The backplot on the text screen: after a conversion in the interface the
// output window's bottom edge names the key (F8), and the key draws the toolpath's top
// view in the output window, in braille dots where the terminal shows them
// and in '#' and '.' cells where it does not; Esc returns to the prompts.
#pragma once

#include <cstdint>

#include "platform/scan_codes.h"
#include "preview/dot_plot.h"
#include "tui/keys.h"
#include "tui/ui.h"

inline constexpr KeyCode BackplotKey = ScanF1 + 7;  // F8

struct Backplot {
  DotPlot dots;
  bool ready = false;   // a conversion has been drawn into dots
  bool braille = true;  // the terminal shows braille (else '#' and '.')
};

// After a conversion: the key, on the output window's frame.
void ShowBackplotKey(Ui& ui);
// Draws the picture into the output window and its extents on the window's
// frame, waits for Esc and puts the screen back. False when the input ended.
bool ShowBackplot(Ui& ui, const Backplot& backplot);
// Where braille shows, from the environment (TERM, LC_ALL, LC_CTYPE, LANG).
bool BrailleFromEnvironment();
