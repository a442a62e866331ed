// Direct operations on the screen cells: texts at absolute positions, spans,
// frames, one snapshot of the whole screen, cursor slots and shapes, and the
// colour scheme every other room draws with. None of them moves the console
// cursor (except RestoreCursor) and none scrolls.
#pragma once

#include "base/strings.h"
#include "platform/video.h"

// The colour scheme every room draws with: chosen once at start-up from the
// display mode, from its colour or its monochrome column. Part of the Ui.
struct ColorScheme {
  bool colorScreen = false;  // the start-up text mode is a colour mode
  unsigned char normal = 0x07;
  unsigned char field = 0x70;
  unsigned char message = 0x0F;
  unsigned char frame = 0x0F;
  unsigned char list = 0x07;
  unsigned char bar = 0x70;
  unsigned char info = 0x0F;
};

inline constexpr int CursorSlotCount = 5;
struct CursorSlot {
  int column;
  int row;
};

// One snapshot of the whole screen and the cursor slots: what SaveScreen and
// SaveCursor keep for RestoreScreen and RestoreCursor. Part of the Ui value.
struct ScreenModule {
  unsigned char snapshot[ScreenBytes] = {};  // the cells as the screen holds them
  CellText snapshotText[ScreenCellCount] = {};
  CursorSlot slots[CursorSlotCount] = {};
};

// colorScreen := whether the start-up text mode is a colour mode.
void ScreenInit(ColorScheme& colors, const Screen& screen);
// All seven attributes from the colour or the monochrome column.
void ChooseColorScheme(ColorScheme& colors);

void WriteAt(Screen& screen, int column, int row, int attribute, int padTo, const TextString& text);
void WriteAt(Screen& screen, int column, int row, int attribute, int padTo, std::string_view text);
void WriteCells(Screen& screen, int column, int row, int attribute, const TextString& text);
void ClearSpan(Screen& screen, int left, int row, int attribute, int right);
unsigned char ScreenChar(const Screen& screen, int column, int row);
TextString ScreenText(const Screen& screen, int column, int row, int count);
// New colours for count cells from (column, row); their characters stay.
void RecolorSpan(Screen& screen, int column, int row, int attribute, int count);
// Text from outside the program (a name, a message naming one) in `cells`
// cells of the row from column on (cut at column 80): shown as characters
// where it is valid UTF-8, through the code page where it is not, cut by
// cells without splitting a character, the rest of the cells blank.
// Returns the cells written.
int WriteTextAt(Screen& screen, int column, int row, int attribute, int cells,
                std::string_view text);
void DrawFrame(Screen& screen, int style, int left, int top, int right, int bottom, int attribute);
// Code page 437 pieces of the double frame (style 2), for lines and texts
// set into its edges.
inline constexpr unsigned char DoubleHorizontal = 0xCD;  // ═
inline constexpr unsigned char DoubleLeftTee = 0xCC;     // ╠
inline constexpr unsigned char DoubleRightTee = 0xB9;    // ╣
// Bright white on black: texts shown on a frame's edge.
inline constexpr int WhiteOnBlack = 0x0F;
void SaveScreen(const Screen& screen, ScreenModule& saved);
void RestoreScreen(Screen& screen, const ScreenModule& saved);
void SaveCursor(const Screen& screen, ScreenModule& saved, int slot);
void RestoreCursor(Screen& screen, const ScreenModule& saved, int slot);
// 1 underline, 2 lower half block, 3 almost full block, 4 hidden.
void SetCursorShape(Screen& screen, const ColorScheme& colors, int shape);
