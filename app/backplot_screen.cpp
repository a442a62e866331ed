#include "app/backplot_screen.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/video.h"
#include "tui/screen.h"

namespace {

// The output window the echo uses, inside the frame between the separators
// on rows 9 and 23.
constexpr int WindowLeft = 2, WindowTop = 10, WindowRight = 79, WindowBottom = 22;

std::string Value(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string t = text;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

// A code point as UTF-8 (the braille block needs three bytes).
std::string Utf8(uint32_t code) {
  std::string text;
  text += static_cast<char>(0xE0 | (code >> 12));
  text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  text += static_cast<char>(0x80 | (code & 0x3F));
  return text;
}

}  // namespace

void ShowBackplotKey(Ui& ui) {
  // On the output window's bottom edge, at its right end: the message line
  // and the rest of the frame stay as the prompts have them.
  constexpr std::string_view Text = " F8 Backplot ";
  WriteTextAt(ui.screen, WindowRight - static_cast<int>(Text.size()) - 2, WindowBottom + 1,
              ui.colors.frame, static_cast<int>(Text.size()), Text);
}

bool ShowBackplot(Ui& ui, const Backplot& backplot) {
  DotPicture picture;
  const int columns = WindowRight - WindowLeft + 1, rows = WindowBottom - WindowTop + 1;
  DrawDotPicture(backplot.dots, columns, rows, picture);
  Screen& screen = ui.screen;
  SaveScreen(screen, ui.saved);
  // Feeds bright, rapids in the normal (dimmer) attribute: in colour and in
  // monochrome alike.
  const unsigned char feed = ui.colors.message, rapid = ui.colors.normal;
  for (int r = 0; r < rows; ++r) {
    CellRow row = ScreenCellRow(screen, WindowTop + r);
    for (int c = 0; c < columns; ++c) {
      const DotCell& cell = picture.cells[r][c];
      int index = CellIndex(WindowLeft + c, WindowTop + r);
      unsigned char attribute = cell.ink == DotFeed ? feed : rapid;
      if (!backplot.braille || cell.dots == 0) {
        StoreCellByte(screen, index, static_cast<unsigned char>(FallbackChar(cell)), attribute);
        continue;
      }
      int used = 0;
      StoreRowText(row, WindowLeft - 1 + c, 1, attribute, Utf8(BrailleCodePoint(cell.dots)), used);
    }
  }
  std::string top = picture.empty
                        ? std::string(" Top View: No Moves ")
                        : " Top View  X " + Value(picture.minX) + " to " + Value(picture.maxX) +
                              "  Y " + Value(picture.minY) + " to " + Value(picture.maxY) + " ";
  // On the frame's edges, as long as the texts are (the rest of the edge stays).
  WriteTextAt(screen, 4, WindowTop - 1, ui.colors.frame, static_cast<int>(top.size()), top);
  std::string bottom = backplot.braille ? " Feed Bright, Rapid Dim    Esc Returns "
                                        : " # Feed  . Rapid    Esc Returns ";
  WriteTextAt(screen, 4, WindowBottom + 1, ui.colors.frame, static_cast<int>(bottom.size()),
              bottom);
  bool answered = WaitForEsc(ui);
  RestoreScreen(screen, ui.saved);
  return answered;
}

bool BrailleFromEnvironment() {
  return BrailleShows(std::getenv("TERM"), std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                      std::getenv("LANG"));
}
