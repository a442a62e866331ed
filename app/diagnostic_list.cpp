/*
 * Runs a scrolling window over ready-made text rows, with a title that tells which rows are in
 * view. ShowDiagnosticList saves the screen, then redraws and reads a key in turn until Esc, and
 * puts the screen back. Its only scrolling state is the index of the top row, which DrawList takes
 * as given, so it has to be in range before each redraw.
 */
#include "app/diagnostic_list.h"

#include <algorithm>

#include "tui/keys.h"
#include "tui/screen.h"

namespace {

constexpr int VisibleRows = DiagnosticListBottom - DiagnosticListTop + 1;
// The separator row above the window carries the list's title.
constexpr int TitleRow = DiagnosticListTop - 1;

void DrawList(Ui& ui, std::span<const std::string> rows, int first) {
  for (int n = 0; n < VisibleRows; ++n) {
    // Slots past the last row are still written, with empty text, so a short list goes through all
    // 13 slots.
    int index = first + n;
    std::string_view text =
        index < static_cast<int>(rows.size()) ? std::string_view(rows[index]) : std::string_view();
    WriteAt(ui.screen, DiagnosticListLeft, DiagnosticListTop + n, ui.colors.list,
            DiagnosticListRight, text.substr(0, DiagnosticListWidth));
  }
  int last = std::min(first + VisibleRows, static_cast<int>(rows.size()));
  std::string title = " Diagnostics, rows " + std::to_string(rows.empty() ? 0 : first + 1) + "-" +
                      std::to_string(last) + " of " + std::to_string(rows.size()) +
                      "  (arrows, PgUp, PgDn; Esc closes) ";
  WriteAt(ui.screen, 4, TitleRow, ui.colors.frame, 0, title);
}

}  // namespace

bool ShowDiagnosticList(Ui& ui, std::span<const std::string> rows) {
  ScreenModule saved;
  SaveScreen(ui.screen, saved);
  // The largest top row that still fills the window: 20 rows give 7, and 13 or fewer give 0, which
  // stops scrolling.
  const int lastFirst = std::max(0, static_cast<int>(rows.size()) - VisibleRows);
  int first = 0;
  for (;;) {
    DrawList(ui, rows, first);
    KeyCode key = ReadKeyCode(ui);
    if (ReadEnded(ui, key)) return false;
    if (key == KeyEsc) break;
    // A 0 announces an extended key whose scan code is the next read; other plain keys only cause
    // a redraw.
    if (key != 0) continue;
    KeyCode scan = ReadKeyCode(ui);
    if (ReadEnded(ui, scan)) return false;
    switch (scan) {
      case ScanUp:
        --first;
        break;
      case ScanDown:
        ++first;
        break;
      case ScanPgUp:
        first -= VisibleRows;
        break;
      case ScanPgDn:
        first += VisibleRows;
        break;
      case ScanHome:
        first = 0;
        break;
      case ScanEnd:
        first = lastFirst;
        break;
      default:
        break;
    }
    // The steps above may overshoot either end; this brings the top row back before it is drawn.
    first = std::clamp(first, 0, lastFirst);
  }
  RestoreScreen(ui.screen, saved);
  return true;
}
