// The echo of lines with UTF-8 text against a model of what each cell must
// show: characters where the text is UTF-8, code page glyphs where it is
// not, rows wrapped by cells without ever splitting a character.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/video.h"
#include "tests/test_support.h"

namespace {

std::string Glyph(unsigned char byte) {
  char utf8[3];
  return std::string(utf8, static_cast<size_t>(CodePageUtf8(byte, utf8)));
}

// What the cell shows, as UTF-8; the right cell of a wide character shows "".
std::string ShownCell(Screen& screen, int column, int row) {
  int index = CellIndex(column, row);
  const CellText& text = screen.text[index];
  switch (text.kind) {
    case CellByte:
      return Glyph(CellChar(screen, index));
    case CellWideRight:
      return "";
    default:
      return std::string(text.bytes, text.length);
  }
}

struct TextModel {
  std::vector<std::vector<std::string>> cells;  // [row][column], 1-based
  int column, row;
  int left, top, right, bottom;

  void Clear(int l, int t, int r, int b) {
    cells.assign(ScreenRows + 1, std::vector<std::string>(ScreenColumns + 1, " "));
    left = l, top = t, right = r, bottom = b;
    column = left;
    row = top;
  }
  // A cell written over half of a wide character blanks its other half.
  void Put(int c, const std::string& shown) {
    std::vector<std::string>& cellsOfRow = cells[row];
    if (cellsOfRow[c].empty() && c > left) cellsOfRow[c - 1] = " ";
    if (c < right && cellsOfRow[c + 1].empty()) cellsOfRow[c + 1] = " ";
    cellsOfRow[c] = shown;
  }
  void NewLine() {
    column = left;
    if (row < bottom) {
      ++row;
      return;
    }
    for (int r = top; r < bottom; ++r) {
      for (int c = left; c <= right; ++c) cells[r][c] = cells[r + 1][c];
    }
    for (int c = left; c <= right; ++c) cells[bottom][c] = " ";
  }
  void Line(std::string_view text) {
    for (int i = 0; i < static_cast<int>(text.size());) {
      if (column > right) NewLine();
      TextCluster c = ClusterAt(text, i);
      if (c.width == 2 && column == right) {
        Put(column++, " ");  // no room for both halves: a blank, then the next row
        continue;
      }
      std::string shown = c.codePageByte
                              ? Glyph(static_cast<unsigned char>(text[static_cast<size_t>(i)]))
                              : std::string(text.substr(static_cast<size_t>(i), c.length));
      if (c.marksOnly) shown = " " + shown;
      Put(column++, shown);
      if (c.width == 2) {
        Put(column, " ");
        cells[row][column++] = "";
      }
      i += c.length;
    }
    NewLine();
  }
};

class ConsoleTextEcho : public testing::TestWithParam<bool> {
 protected:
  Screen screen;
};

TEST_P(ConsoleTextEcho, CommentsShowAsCharactersAndRowsNeverSplitOne) {
  const bool held = GetParam();
  const std::string pieces[] = {"N10",
                                " G1 X2.5",
                                " (Pi\xC3\xA8"
                                "ce num\xC3\xA9ro 1 \xE2\x80\x93 5\xC2\xB0)",
                                "\xE4\xB8\xAD\xE6\x96\x87",
                                "e\xCC\x81",
                                "\xC3",
                                "\xE2\x82",
                                "\xF0\x9F\x98\x80",
                                "abcdefghijklmnopqrstuvwxyz",
                                "\xC2\x9B",
                                " "};
  TextModel model;
  SetOutputWindow(screen, 2, 10, 79, 22);
  screen.outputAttribute = 0x1F;
  ClearOutputWindow(screen);
  model.Clear(2, 10, 79, 22);
  if (held) HoldConsoleEcho(screen);
  std::mt19937 random(8);
  for (int n = 0; n < 400; ++n) {
    std::string line;
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) line += pieces[random() % std::size(pieces)];
    if (n % 5 == 0) line = std::string(static_cast<size_t>(n % 90), 'x');  // plain bytes
    if (n % 11 == 0)
      line = std::string(77, 'a') +
             "\xE4\xB8\xAD"
             "b";               // no room at the edge
    if (n >= 185 && n < 200) {  // rows full of characters ...
      line.clear();
      for (int i = 0; i < 30; ++i) line += "\xE4\xB8\xAD\xC3\xA9";
    }
    if (n >= 200 && n < 215) line = std::string(static_cast<size_t>((n - 200) * 5 + 1), 'y');
    line = line.substr(0, MaxTextLength);
    if (line.size() == MaxTextLength)
      line.resize(static_cast<size_t>(PreviousClusterStart(line, 255)));
    if (n == 200) {
      // ... then the cursor back at the top: plain lines write over them and
      // must leave no character (or half of one) behind.
      SetOutputWindow(screen, 2, 10, 79, 22);
      model.column = model.left;
      model.row = model.top;
      if (held) HoldConsoleEcho(screen);
    }
    WriteConsoleLine(screen, MakeText(line));
    model.Line(line);
    if (held) {
      if (n % 7 != 3) continue;
      SyncConsoleCells(screen);
    }
    for (int r = 10; r <= 22; ++r) {
      for (int c = 2; c <= 79; ++c) {
        ASSERT_EQ(ShownCell(screen, c, r), model.cells[r][c])
            << "line " << n << " cell " << c << "," << r;
      }
    }
    ASSERT_EQ(screen.cursorColumn, model.column);
    ASSERT_EQ(screen.cursorRow, model.row);
  }
  ReleaseConsoleEcho(screen);
  for (int r = 10; r <= 22; ++r) {
    for (int c = 2; c <= 79; ++c)
      ASSERT_EQ(ShownCell(screen, c, r), model.cells[r][c]) << c << "," << r;
  }
}

INSTANTIATE_TEST_SUITE_P(HeldOrNot, ConsoleTextEcho, testing::Bool());

}  // namespace
