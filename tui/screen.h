// Direct operations on the screen cells: texts at absolute positions, spans,
// frames, one snapshot of the whole screen, cursor slots and shapes, and the
// colour scheme every other room draws with. None of them moves the console
// cursor (except RestoreCursor) and none scrolls.
#pragma once

#include "base/strings.h"
#include "platform/video.h"

extern bool ColorScreen;

// The colour scheme: chosen once at start-up from ColorScreen.
extern unsigned char NormalColor;
extern unsigned char FieldColor;
extern unsigned char MessageColor;
extern unsigned char FrameColor;
extern unsigned char ListColor;
extern unsigned char BarColor;
extern unsigned char InfoColor;

inline constexpr int CursorSlotCount = 5;
struct CursorSlot {
  int column;
  int row;
};

struct ScreenModule {
  unsigned char snapshot[ScreenBytes];  // ScreenSnapshot: the cells as video.cells holds them
  CellText snapshotText[ScreenCellCount];
  CursorSlot slots[CursorSlotCount];
};
extern ScreenModule screenModule;

// Back to the start-up state: zero snapshot and slots, monochrome defaults.
void ResetScreenModule();

// ColorScreen := whether the start-up text mode is a colour mode.
void ScreenInit();
// All seven attributes from the colour or the monochrome column.
void ChooseColorScheme();

void WriteAt(int column, int row, int attribute, int padTo, const TextString& text);
void WriteAt(int column, int row, int attribute, int padTo, std::string_view text);
void WriteCells(int column, int row, int attribute, const TextString& text);
void ClearSpan(int left, int row, int attribute, int right);
unsigned char ScreenChar(int column, int row);
TextString ScreenText(int column, int row, int count);
// New colours for count cells from (column, row); their characters stay.
void RecolorSpan(int column, int row, int attribute, int count);
// Text from outside the program (a name, a message naming one) in `cells`
// cells of the row from column on (cut at column 80): shown as characters
// where it is valid UTF-8, through the code page where it is not, cut by
// cells without splitting a character, the rest of the cells blank.
// Returns the cells written.
int WriteTextAt(int column, int row, int attribute, int cells, std::string_view text);
void DrawFrame(int style, int left, int top, int right, int bottom, int attribute);
// Code page 437 pieces of the double frame (style 2), for lines and texts
// set into its edges.
inline constexpr unsigned char DoubleHorizontal = 0xCD;  // ═
inline constexpr unsigned char DoubleLeftTee = 0xCC;     // ╠
inline constexpr unsigned char DoubleRightTee = 0xB9;    // ╣
// Bright white on black: texts shown on a frame's edge.
inline constexpr int WhiteOnBlack = 0x0F;
void SaveScreen();
void RestoreScreen();
void SaveCursor(int slot);
void RestoreCursor(int slot);
// 1 underline, 2 lower half block, 3 almost full block, 4 hidden.
void SetCursorShape(int shape);
