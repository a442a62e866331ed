#include "platform/screen_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <random>
#include <string>

#include "base/utf8.h"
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
    std::memset(&state, 0, sizeof state);
    ResetRenderer(state, 16);
  }
  RendererState state;
  Screen screen;
  ColorScheme colors;
  Emulator emulator;
  std::string out;
  void Render(int column = 1, int row = 1, CursorStyle style = CursorUnderline) {
    out.clear();
    RenderFrame(state, screen.cells, column, row, style, out);
    emulator.Feed(out);
  }
};

TEST_F(ScreenRendererTest, EveryCharacterAndAttributeArrives) {
  // All 256 characters and all 256 attributes, in every corner of the screen.
  for (int i = 0; i < ScreenCellCount; ++i) {
    CellChar(screen, i) = static_cast<unsigned char>(i * 7);
    CellAttribute(screen, i) = static_cast<unsigned char>(i);
  }
  Render(40, 12);
  ExpectEmulatorShows(emulator, screen.cells);
  EXPECT_EQ(emulator.Cursor().row, 11);
  EXPECT_EQ(emulator.Cursor().col, 39);
}

TEST_F(ScreenRendererTest, LaterFramesSendOnlyChanges) {
  colors.colorScreen = true;
  ChooseColorScheme(colors);
  DrawFrame(screen, 2, 1, 1, 80, 25, colors.frame);
  WriteAt(screen, 16, 2, colors.normal, 0, "Convert NC Mill Code File to Mastercam .NCI File");
  Render();
  ExpectEmulatorShows(emulator, screen.cells);
  size_t firstFrame = out.size();

  Render();
  EXPECT_EQ(out, "") << "an unchanged screen sends nothing";

  WriteAt(screen, 79, 24, 0x4F, 0, "XY");  // runs into row 25, column 1
  WriteAt(screen, 80, 10, 0x9E, 0, "Z");   // the last column, blinking
  Render(5, 6);
  ExpectEmulatorShows(emulator, screen.cells);
  EXPECT_LT(out.size(), 80u);
  EXPECT_LT(out.size(), firstFrame / 20);
}

TEST_F(ScreenRendererTest, ScrollingWindowFollowsConsole) {
  SetOutputWindow(screen, 2, 10, 79, 22);
  screen.outputAttribute = 0x70;
  ClearOutputWindow(screen);
  Render();
  for (int line = 0; line < 40; ++line) {
    WriteConsoleLine(screen,
                     MakeText("N" + std::to_string(line) + " G1 X" + std::to_string(line * 3)));
    if (line % 7 == 0) Render(screen.cursorColumn, screen.cursorRow);
  }
  Render(screen.cursorColumn, screen.cursorRow);
  ExpectEmulatorShows(emulator, screen.cells);
}

TEST_F(ScreenRendererTest, AfterLosingTheScreenEverythingIsSentAgain) {
  WriteAt(screen, 1, 1, 0x1F, 0, "top");
  Render();
  emulator.Feed("\x1b[2J garbage");
  ResetRenderer(state, 16);
  Render();
  ExpectEmulatorShows(emulator, screen.cells);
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
  WriteAt(screen, 1, 1, 0x1E, 0, "Y");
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
  WriteAt(screen, 1, 1, 0x1F, 0, "x");
  Render(10, 20, CursorUnderline);
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  state.linuxConsole = true;
  Render(10, 20, CursorBlock);
  EXPECT_EQ(out, "\x1b[?6c\x1b[?25h");
}

TEST_F(ScreenRendererTest, TooSmallNoticeThenTheWholeScreen) {
  WriteAt(screen, 1, 1, 0x1F, 0, "screen");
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
  ExpectEmulatorShows(emulator, screen.cells);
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

// The emulator's text from column to lastColumn of a row as UTF-8, a wide
// character once; widths lists the cells each character took.
std::string EmulatorText(const Emulator& emulator, int row, int column, int lastColumn,
                         std::string* widths = nullptr) {
  std::string text;
  while (column <= lastColumn) {
    VTermScreenCell cell = emulator.Cell(column, row);
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        char bytes[4];
        text.append(bytes, static_cast<size_t>(EncodeUtf8(cell.chars[i], bytes)));
      }
    }
    int width = cell.width < 1 ? 1 : cell.width;
    if (widths) *widths += static_cast<char>('0' + width);
    column += width;
  }
  return text;
}

// The same, with the cells' characters handed to the renderer as the
// terminal presents them.
class ScreenTextTest : public ScreenRendererTest {
 protected:
  void Render() {
    out.clear();
    RenderFrame(state, screen.cells, screen.text, 1, 1, CursorUnderline, out);
    emulator.Feed(out);
  }
  // The screen drawn in one frame on a terminal that showed nothing before.
  void DrawOnFreshTerminal(Emulator& fresh) {
    RendererState freshState;
    std::memset(&freshState, 0, sizeof freshState);
    ResetRenderer(freshState, 16);
    std::string all;
    RenderFrame(freshState, screen.cells, screen.text, 1, 1, CursorUnderline, all);
    fresh.Feed(all);
  }
};

TEST_F(ScreenTextTest, OutsideTextArrivesAsCharactersOrCodePageBytes) {
  struct Case {
    std::string text;
    std::string shown;   // what the terminal shows in 12 cells
    std::string widths;  // the cells each of its characters takes
  };
  const Case cases[] = {
      {"pi\xC3\xA8"
       "ce_\xC3\xA9\xE2\x82\xAC.nc",
       "pi\xC3\xA8"
       "ce_\xC3\xA9\xE2\x82\xAC.nc ",
       "111111111111"},
      // A character and its combining mark share a cell.
      {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9         ", "111111111111"},
      // Wide characters take two cells; one that would stand half outside
      // the cells is left out.
      {"\xE4\xB8\xAD\xE6\x96\x87"
       "a\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97",
       "\xE4\xB8\xAD\xE6\x96\x87"
       "a\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97 ",
       "2212221"},
      // Bytes that are no UTF-8 show as code page 437, one cell a byte:
      // a Latin-1 name, a cut-off sequence, a surrogate, a C1 control.
      {"caf\xE9", "caf\xCE\x98        ", "111111111111"},
      {"\xE2\x82x\xED\xA0\x80\xC2\x9B",
       "\xCE\x93\xC3\xA9x\xCF\x86\xC3\xA1\xC3\x87\xE2\x94\xAC\xC2\xA2    ", "111111111111"},
      // Marks with nothing to join stand on a space.
      {"\xCC\x81x", " \xCC\x81x          ", "111111111111"},
  };
  for (const Case& c : cases) {
    ResetRenderer(state, 16);
    ClearSpan(screen, 1, 3, 0x1F, 80);
    EXPECT_EQ(WriteTextAt(screen, 5, 3, 0x4E, 12, c.text), 12);
    Render();
    std::string widths;
    EXPECT_EQ(EmulatorText(emulator, 3, 5, 16, &widths), c.shown) << c.text;
    EXPECT_EQ(widths, c.widths) << c.text;
    for (int column = 5; column <= 16; ++column) {
      VTermScreenCell cell = emulator.Cell(column, 3);
      if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // a wide character's right half
      EXPECT_EQ(ColourIndex(cell.fg), ExpectedForeground(0x4E)) << column;
      EXPECT_EQ(ColourIndex(cell.bg), ExpectedBackground(0x4E)) << column;
    }
    EXPECT_EQ(emulator.Cell(4, 3).chars[0], ' ');
    EXPECT_EQ(ColourIndex(emulator.Cell(17, 3).bg), ExpectedBackground(0x1F));
  }
}

TEST_F(ScreenTextTest, WideCharacterAtTheLastColumnIsLeftOut) {
  WriteTextAt(screen, 79, 1, 0x07, 2, "a\xE4\xB8\xAD");
  WriteTextAt(screen, 79, 2, 0x07, 2, "\xE4\xB8\xAD");
  Render();
  EXPECT_EQ(EmulatorText(emulator, 1, 79, 80), "a ");
  EXPECT_EQ(EmulatorText(emulator, 2, 79, 80), "\xE4\xB8\xAD");
  EXPECT_EQ(emulator.Cell(80, 2).chars[0], static_cast<uint32_t>(-1));
}

TEST_F(ScreenTextTest, LaterFramesKeepWideCharactersWhole) {
  // Each step writes over a row shown before and must leave the terminal
  // exactly as a fresh drawing of the same cells would.
  const std::string zhong = "\xE4\xB8\xAD";
  struct Step {
    int column;
    bool outside;  // WriteTextAt (else the program's own WriteAt)
    std::string text;
  };
  const Step steps[] = {
      {1, true, zhong + zhong + "ab" + zhong},
      {2, false, "x"},
      {5, false, "y"},
      {3, true, "\xE6\x96\x87"},
      {1, true, "q" + zhong},
      {6, true, "\xC3\xA9"},
      {7, false, "\xCD\xCD"},
      {2, true, zhong + zhong + zhong},
  };
  WriteAt(screen, 1, 7, 0x1F, 0, "..........");
  Render();
  for (const Step& step : steps) {
    if (step.outside) {
      WriteTextAt(screen, step.column, 7, 0x1F, TextCells(step.text), step.text);
    } else {
      WriteAt(screen, step.column, 7, 0x1F, 0, step.text);
    }
    Render();
    Emulator fresh;
    DrawOnFreshTerminal(fresh);
    std::string widths, freshWidths;
    EXPECT_EQ(EmulatorText(emulator, 7, 1, 12, &widths),
              EmulatorText(fresh, 7, 1, 12, &freshWidths))
        << "after writing " << step.text << " at " << step.column;
    EXPECT_EQ(widths, freshWidths);
  }
  EXPECT_EQ(EmulatorText(emulator, 7, 1, 12), "q" + zhong + zhong + zhong + "\xE2\x95\x90..  ");
}

TEST_F(ScreenTextTest, RandomWritesLeaveWhatAFreshDrawingShows) {
  // Texts of characters, code page bytes and broken sequences written over
  // one another anywhere, frame after frame: the terminal must end up
  // showing, cell for cell and colour for colour, what drawing the same cells
  // on a fresh terminal shows.
  const std::string pieces[] = {"ab",
                                "\xE4\xB8\xAD",
                                "\xC3\xA9",
                                "e\xCC\x81",
                                "\xF0\x9F\x98\x80",
                                "\xC3",
                                "\xE2\x82",
                                "\xCD\xCD\xBA",
                                "  ",
                                "\xE6\x96\x87\xE5\xAD\x97",
                                "\xC2\x9B",
                                "x"};
  std::mt19937 random(25);
  Render();
  for (int step = 0; step < 300; ++step) {
    std::string text;
    for (int i = static_cast<int>(random() % 5) + 1; i > 0; --i)
      text += pieces[random() % std::size(pieces)];
    int row = static_cast<int>(random() % 3) + 1;
    int column = static_cast<int>(random() % 80) + 1;
    int attribute = static_cast<int>(random() % 3) == 0 ? 0x1F : 0x4E;
    if (random() % 3 == 0) {
      WriteAt(screen, column, row, attribute, 0, text.substr(0, 6));  // the program's own bytes
    } else {
      WriteTextAt(screen, column, row, attribute, static_cast<int>(random() % 12) + 1, text);
    }
    if (random() % 4 != 0) continue;
    Render();
    Emulator fresh;
    DrawOnFreshTerminal(fresh);
    for (int r = 1; r <= 3; ++r) {
      std::string widths, freshWidths;
      ASSERT_EQ(EmulatorText(emulator, r, 1, 80, &widths),
                EmulatorText(fresh, r, 1, 80, &freshWidths))
          << "step " << step << " row " << r;
      ASSERT_EQ(widths, freshWidths) << "step " << step << " row " << r;
      for (int c = 1; c <= 80; ++c) {
        VTermScreenCell got = emulator.Cell(c, r), want = fresh.Cell(c, r);
        if (want.chars[0] == static_cast<uint32_t>(-1)) continue;
        ASSERT_EQ(ColourIndex(got.bg), ColourIndex(want.bg))
            << "step " << step << " " << c << "," << r;
        ASSERT_EQ(ColourIndex(got.fg), ColourIndex(want.fg))
            << "step " << step << " " << c << "," << r;
      }
    }
  }
}

TEST_F(ScreenTextTest, RowAsTextCarriesCharacters) {
  WriteTextAt(screen, 1, 4, 0x07, 80,
              "(Pi\xC3\xA8"
              "ce \xE4\xB8\xAD\xC3)");
  std::string row;
  RenderRowAsText(screen.cells, screen.text, 4, 16, row);
  EXPECT_NE(row.find("(Pi\xC3\xA8"
                     "ce \xE4\xB8\xAD\xE2\x94\x9C)"),
            std::string::npos);
  EXPECT_EQ(TextCells("(Pi\xC3\xA8"
                      "ce \xE4\xB8\xAD\xC3)"),
            11);
}

}  // namespace
