// Turns the cell buffer into the bytes that make a terminal show it: only
// the cells that differ from what the terminal already shows are sent, with
// as few cursor moves and colour changes as the run of changes allows.
// Pure: it works on the buffers and the state given and appends to a string.
#pragma once

#include <cstdint>
#include <string>

#include "platform/video.h"

enum CursorStyle : int8_t { CursorHidden = 0, CursorUnderline = 1, CursorBlock = 2 };

struct RendererState {
  unsigned char shown[ScreenBytes];     // what the terminal shows now
  CellText shownText[ScreenCellCount];  // and the characters of its text cells
  uint32_t shownTextRows;               // bit row - 1: the row may show text cells
  bool shownValid;                      // false: the terminal's contents are unknown
  int column, row;                      // the terminal's cursor (0: unknown)
  int attribute;                        // the attribute the terminal draws in (-1: unknown)
  int cursorStyle;                      // CursorStyle last sent (-1: unknown)
  int colors;                           // colours the terminal has: 16 or more, 8, or fewer
  bool linuxConsole;                    // cursor shapes in the Linux console's own form
};

// Everything unknown, so the next frame draws the whole screen.
void ResetRenderer(RendererState& state, int colors);

// The SGR parameters for a PC attribute on a terminal of that many colours,
// starting with 0 so that nothing of an earlier attribute stays.
void AttributeSgr(int attribute, int colors, std::string& out);

// The mouse driver's software text pointer, as the one who shows it hands it
// to the presentation: where it stands (1-based cells) and how it changes the
// cell under it. Not shown: nothing is changed.
struct TextPointer {
  bool shown;
  int column, row;
  uint16_t screenMask, cursorMask;
};
inline constexpr TextPointer NoPointer = {false, 0, 0, 0xFFFF, 0};

// The cell to show under a software text pointer: the character and
// attribute as one word, ANDed with the screen mask and XORed with the
// cursor mask, as the mouse driver drew it.
void ApplyTextPointer(unsigned char* cells, int column, int row, uint16_t screenMask,
                      uint16_t cursorMask);

// The cursor style that a pair of cursor scan lines stands for.
CursorStyle CursorStyleFromScanLines(uint8_t startLine, uint8_t endLine);

// Appends the bytes that change the terminal from state.shown to cells and
// put its cursor at (cursorColumn, cursorRow) in the style; updates state.
// text (may be null: every cell shows its byte) holds the cells' characters:
// they go out as UTF-8, a wide one over its two cells; a wide character
// without its right cell (or a right cell without its left) shows the byte.
void RenderFrame(RendererState& state, const unsigned char* cells, const CellText* text,
                 int cursorColumn, int cursorRow, CursorStyle style, std::string& out);
inline void RenderFrame(RendererState& state, const unsigned char* cells, int cursorColumn,
                        int cursorRow, CursorStyle style, std::string& out) {
  RenderFrame(state, cells, nullptr, cursorColumn, cursorRow, style, out);
}

// The row's cells as text with colours, for the normal screen after the
// program has left its own (attributes as by AttributeSgr, reset at the end).
void RenderRowAsText(const unsigned char* cells, const CellText* text, int row, int colors,
                     std::string& out);
inline void RenderRowAsText(const unsigned char* cells, int row, int colors, std::string& out) {
  RenderRowAsText(cells, nullptr, row, colors, out);
}

// The notice shown in place of the screen while the terminal is too small.
void RenderTooSmall(RendererState& state, int columns, int rows, std::string& out);
