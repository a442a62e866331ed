// The diagnostics list of the interactive run: the last conversion's
// diagnostics in the output window, opened with the key the message line
// shows after the conversion. Arrows and page keys scroll it, Home and End
// go to its ends, Esc closes it and the screen is as it was.
#pragma once

#include <span>
#include <string>

#include "tui/ui.h"

// The output window the list takes: the echo area between the title
// screen's separators.
inline constexpr int DiagnosticListLeft = 2;
inline constexpr int DiagnosticListTop = 10;
inline constexpr int DiagnosticListRight = 79;
inline constexpr int DiagnosticListBottom = 22;
inline constexpr int DiagnosticListWidth = DiagnosticListRight - DiagnosticListLeft + 1;

// Shows the rows (DiagnosticListRows) until Esc; false when the input ended.
bool ShowDiagnosticList(Ui& ui, std::span<const std::string> rows);
