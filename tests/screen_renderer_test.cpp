#include "platform/screen_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "platform/console.h"
#include "tests/test_support.h"
#include "tui/screen.h"

namespace {

// An 80 x 25 terminal emulator that the renderer's bytes are fed into.
struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  Emulator() {
    vt = vterm_new(ScreenRows, ScreenColumns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos;
  }
};

// The palette index an emulator cell's colour stands for.
int ColourIndex(const VTermColor& colour) {
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -1;
}

// What the PC showed for an attribute, as ANSI palette indices.
int ExpectedForeground(int attribute) {
  static constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Ansi[attribute & 7] + ((attribute & 8) ? 8 : 0);
}
int ExpectedBackground(int attribute) {
  static constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Ansi[(attribute >> 4) & 7];
}

// Every cell of the emulator matches the cell buffer: glyph and colours.
void ExpectEmulatorShows(const Emulator& emulator, const unsigned char* cells) {
  int mismatches = 0;
  for (int row = 1; row <= ScreenRows && mismatches < 5; ++row) {
    for (int column = 1; column <= ScreenColumns && mismatches < 5; ++column) {
      int index = CellIndex(column, row);
      VTermScreenCell cell = emulator.Cell(column, row);
      uint32_t glyph = CodePageGlyph(cells[index * 2]);
      uint32_t shown = cell.chars[0] == 0 ? 0x20 : cell.chars[0];
      int attribute = cells[index * 2 + 1];
      bool ok = shown == glyph && ColourIndex(cell.fg) == ExpectedForeground(attribute) &&
                ColourIndex(cell.bg) == ExpectedBackground(attribute) &&
                (cell.attrs.blink != 0) == ((attribute & 0x80) != 0);
      if (!ok) {
        ++mismatches;
        ADD_FAILURE() << "cell " << column << "," << row << ": shows U+" << std::hex << shown
                      << " fg " << std::dec << ColourIndex(cell.fg) << " bg "
                      << ColourIndex(cell.bg) << ", wanted U+" << std::hex << glyph << " attr 0x"
                      << attribute;
      }
    }
  }
}

class ScreenRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetEverything();
    std::memset(&state, 0, sizeof state);
    ResetRenderer(state, 16);
  }
  RendererState state;
  Emulator emulator;
  std::string out;
  void Render(int column = 1, int row = 1, CursorStyle style = CursorUnderline) {
    out.clear();
    RenderFrame(state, video.cells, column, row, style, out);
    emulator.Feed(out);
  }
};

TEST_F(ScreenRendererTest, EveryCharacterAndAttributeArrives) {
  // All 256 characters and all 256 attributes, in every corner of the screen.
  for (int i = 0; i < ScreenCellCount; ++i) {
    CellChar(i) = static_cast<unsigned char>(i * 7);
    CellAttribute(i) = static_cast<unsigned char>(i);
  }
  Render(40, 12);
  ExpectEmulatorShows(emulator, video.cells);
  EXPECT_EQ(emulator.Cursor().row, 11);
  EXPECT_EQ(emulator.Cursor().col, 39);
}

TEST_F(ScreenRendererTest, LaterFramesSendOnlyChanges) {
  ColorScreen = true;
  ChooseColorScheme();
  DrawFrame(2, 1, 1, 80, 25, FrameColor);
  WriteAt(16, 2, NormalColor, 0, "Convert NC Mill Code File to Mastercam .NCI File");
  Render();
  ExpectEmulatorShows(emulator, video.cells);
  size_t firstFrame = out.size();

  Render();
  EXPECT_EQ(out, "") << "an unchanged screen sends nothing";

  WriteAt(79, 24, 0x4F, 0, "XY");  // runs into row 25, column 1
  WriteAt(80, 10, 0x9E, 0, "Z");   // the last column, blinking
  Render(5, 6);
  ExpectEmulatorShows(emulator, video.cells);
  EXPECT_LT(out.size(), 80u);
  EXPECT_LT(out.size(), firstFrame / 20);
}

TEST_F(ScreenRendererTest, ScrollingWindowFollowsConsole) {
  SetOutputWindow(2, 10, 79, 22);
  OutputAttribute = 0x70;
  ClearOutputWindow();
  Render();
  for (int line = 0; line < 40; ++line) {
    WriteConsoleLine(MakeText("N" + std::to_string(line) + " G1 X" + std::to_string(line * 3)));
    if (line % 7 == 0) Render(video.cursorColumn, video.cursorRow);
  }
  Render(video.cursorColumn, video.cursorRow);
  ExpectEmulatorShows(emulator, video.cells);
}

TEST_F(ScreenRendererTest, AfterLosingTheScreenEverythingIsSentAgain) {
  WriteAt(1, 1, 0x1F, 0, "top");
  Render();
  emulator.Feed("\x1b[2J garbage");
  ResetRenderer(state, 16);
  Render();
  ExpectEmulatorShows(emulator, video.cells);
}

TEST(AttributeSgr, ColourCounts) {
  struct Case {
    int attribute, colors;
    const char* sgr;
  } cases[] = {
      {0x1F, 16, "0;97;44"},                            // bright white on blue
      {0x4E, 256, "0;93;41"},                           // yellow on red
      {0x1E, 8, "0;33;1;44"},                           // bright without bright colours: bold
      {0x07, 8, "0;37;40"},   {0x8C, 16, "0;91;40;5"},  // blink
      {0x70, 2, "0;7"},                                 // monochrome: light background is reverse
      {0x0F, 2, "0;1"},       {0x07, 2, "0"},
  };
  for (const Case& c : cases) {
    std::string out;
    AttributeSgr(c.attribute, c.colors, out);
    EXPECT_EQ(out, c.sgr) << std::hex << c.attribute << " " << std::dec << c.colors;
  }
}

TEST_F(ScreenRendererTest, EightColourTerminalShowsBrightAsBold) {
  ResetRenderer(state, 8);
  WriteAt(1, 1, 0x1E, 0, "Y");
  Render();
  VTermScreenCell cell = emulator.Cell(1, 1);
  EXPECT_EQ(cell.chars[0], 'Y');
  EXPECT_TRUE(cell.attrs.bold);
  EXPECT_EQ(ColourIndex(cell.fg) & 7, 3);
  EXPECT_EQ(ColourIndex(cell.bg), 4);
}

TEST_F(ScreenRendererTest, CursorShapeAndPlaceFollowTheHardwareCursor) {
  Render(3, 4, CursorUnderline);
  EXPECT_NE(out.find("\x1b[4 q\x1b[?25h"), std::string::npos);
  Render(3, 4, CursorUnderline);
  EXPECT_EQ(out, "");
  Render(10, 20, CursorBlock);
  EXPECT_EQ(out, "\x1b[20;10H\x1b[2 q\x1b[?25h");
  EXPECT_EQ(emulator.Cursor().row, 19);
  EXPECT_EQ(emulator.Cursor().col, 9);
  Render(10, 20, CursorHidden);
  EXPECT_EQ(out, "\x1b[?25l");
  // A change of cells hides a shown cursor while they are drawn.
  Render(10, 20, CursorUnderline);
  WriteAt(1, 1, 0x1F, 0, "x");
  Render(10, 20, CursorUnderline);
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  state.linuxConsole = true;
  Render(10, 20, CursorBlock);
  EXPECT_EQ(out, "\x1b[?6c\x1b[?25h");
}

TEST_F(ScreenRendererTest, TooSmallNoticeThenTheWholeScreen) {
  WriteAt(1, 1, 0x1F, 0, "screen");
  Render();
  out.clear();
  RenderTooSmall(state, 70, 20, out);
  emulator.Feed(out);
  EXPECT_EQ(emulator.Cell(1, 1).chars[0], 'm');
  EXPECT_NE(out.find("80 x 25"), std::string::npos);
  out.clear();
  RenderTooSmall(state, 10, 5, out);  // cut to the width it has
  EXPECT_EQ(out.substr(out.size() - 10), "millnci ne");
  Render();
  ExpectEmulatorShows(emulator, video.cells);
}

TEST(TextPointer, InvertsColoursKeepsCharacter) {
  unsigned char cells[ScreenBytes] = {};
  int index = CellIndex(10, 5);
  cells[index * 2] = 'A';
  cells[index * 2 + 1] = 0x1E;
  ApplyTextPointer(cells, 10, 5, 0xFFFF, 0x7700);
  EXPECT_EQ(cells[index * 2], 'A');
  EXPECT_EQ(cells[index * 2 + 1], 0x69);          // yellow on blue becomes light blue on brown
  ApplyTextPointer(cells, 0, 5, 0xFFFF, 0x7700);  // off the screen: nothing
  ApplyTextPointer(cells, 81, 26, 0xFFFF, 0x7700);
  EXPECT_EQ(cells[index * 2 + 1], 0x69);
}

TEST(CursorStyle, FromScanLines) {
  EXPECT_EQ(CursorStyleFromScanLines(6, 7), CursorUnderline);
  EXPECT_EQ(CursorStyleFromScanLines(11, 12), CursorUnderline);
  EXPECT_EQ(CursorStyleFromScanLines(4, 7), CursorBlock);
  EXPECT_EQ(CursorStyleFromScanLines(1, 12), CursorBlock);
  EXPECT_EQ(CursorStyleFromScanLines(0x30, 7), CursorHidden);
}

TEST(CodePage, GlyphsAndWayBack) {
  char utf8[3];
  EXPECT_EQ(CodePageUtf8(205, utf8), 3);
  EXPECT_EQ(std::string(utf8, 3), "\xe2\x95\x90");
  EXPECT_EQ(CodePageGlyph(0), 0x20u);
  EXPECT_EQ(CodePageGlyph(1), 0x263Au);
  EXPECT_EQ(CodePageGlyph(127), 0x2302u);
  for (int c = 128; c < 256; ++c) {
    EXPECT_EQ(CodePageFromUnicode(CodePageGlyph(static_cast<unsigned char>(c))), c);
  }
  EXPECT_EQ(CodePageFromUnicode('A'), -1);
}

}  // namespace
