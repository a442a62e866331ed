#include "platform/screen_renderer.h"

#include <cstdio>
#include <cstring>

#include "platform/code_page.h"

namespace {

// PC colour bits are blue, green, red; ANSI numbers them red, green, blue.
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int length = std::snprintf(digits, sizeof digits, "%d", n);
  out.append(digits, static_cast<size_t>(length));
}

void MoveTo(RendererState& state, int column, int row, std::string& out) {
  if (state.column == column && state.row == row) return;
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
  state.column = column;
  state.row = row;
}

void SetAttribute(RendererState& state, int attribute, std::string& out) {
  if (state.attribute == attribute) return;
  out += "\x1b[";
  AttributeSgr(attribute, state.colors, out);
  out += 'm';
  state.attribute = attribute;
}

// Stands for a cell whose contents on the terminal are not known (the
// other half of a wide character that was overwritten there).
constexpr CellTextKind ShownUnknown = static_cast<CellTextKind>(0xFF);

// What a cell shows: its character when it has one whose two cells (for a
// wide one) are both in place, its byte otherwise.
CellTextKind ShownKind(const CellText* text, int index) {
  if (text == nullptr) return CellByte;
  CellTextKind kind = text[index].kind;
  if (kind == CellByte || kind == CellCharacter) return kind;
  int column = index % ScreenColumns;
  if (kind == CellWideCharacter) {
    if (column == ScreenColumns - 1 || text[index + 1].kind != CellWideRight) return CellByte;
  } else if (kind == CellWideRight) {
    if (column == 0 || text[index - 1].kind != CellWideCharacter) return CellByte;
  }
  return kind;
}

bool SameCell(const RendererState& state, const unsigned char* cells, const CellText* text,
              int index) {
  if (state.shown[index * 2] != cells[index * 2] ||
      state.shown[index * 2 + 1] != cells[index * 2 + 1]) {
    return false;
  }
  const CellText& shown = state.shownText[index];
  CellTextKind kind = ShownKind(text, index);
  if (shown.kind != kind) return false;
  if (kind != CellCharacter && kind != CellWideCharacter) return true;
  return shown.length == text[index].length &&
         std::memcmp(shown.bytes, text[index].bytes, shown.length) == 0;
}

// Whether the cell must be drawn; the right cell of a wide character is
// drawn with its left one.
bool CellDiffers(const RendererState& state, const unsigned char* cells, const CellText* text,
                 int index) {
  // Cells of code page bytes on both sides are the common case.
  if (state.shownValid && state.shownText[index].kind == CellByte &&
      (text == nullptr || text[index].kind == CellByte)) {
    return state.shown[index * 2] != cells[index * 2] ||
           state.shown[index * 2 + 1] != cells[index * 2 + 1];
  }
  if (!state.shownValid) return ShownKind(text, index) != CellWideRight;
  switch (ShownKind(text, index)) {
    case CellWideRight:
      return false;
    case CellWideCharacter:
      return !SameCell(state, cells, text, index) || !SameCell(state, cells, text, index + 1);
    default:
      return !SameCell(state, cells, text, index);
  }
}

void Remember(RendererState& state, const unsigned char* cells, const CellText* text, int index,
              CellTextKind kind) {
  state.shown[index * 2] = cells[index * 2];
  state.shown[index * 2 + 1] = cells[index * 2 + 1];
  CellText& shown = state.shownText[index];
  shown.kind = kind;
  if (kind == CellCharacter || kind == CellWideCharacter) {
    shown.length = text[index].length;
    std::memcpy(shown.bytes, text[index].bytes, shown.length);
  }
}

void PutCell(RendererState& state, const unsigned char* cells, const CellText* text, int index,
             std::string& out) {
  SetAttribute(state, cells[index * 2 + 1], out);
  CellTextKind kind = ShownKind(text, index);
  int width = 1;
  if (kind == CellCharacter || kind == CellWideCharacter) {
    const CellText& cell = text[index];
    if (cell.length == 0) {
      out += ' ';
    } else {
      out.append(cell.bytes, cell.length);
    }
    state.shownTextRows |= 1u << (index / ScreenColumns);
    if (kind == CellWideCharacter) {
      Remember(state, cells, text, index + 1, CellWideRight);
      width = 2;
    }
  } else {
    kind = CellByte;
    char glyph[3];
    out.append(glyph, static_cast<size_t>(CodePageUtf8(cells[index * 2], glyph)));
  }
  Remember(state, cells, text, index, kind);
  // Autowrap is off: after the last column the terminal's cursor stays
  // there, so its position is no longer what one more step would give.
  if (state.column + width > ScreenColumns) {
    state.column = 0;
  } else {
    state.column += width;
  }
}

// A wide character on the terminal that loses one of its cells loses the
// other too: both are drawn again.
void ForgetBrokenWideCharacters(RendererState& state, const unsigned char* cells,
                                const CellText* text, int row) {
  if (!(state.shownTextRows & (1u << (row - 1)))) return;
  for (int column = 1; column < ScreenColumns; ++column) {
    int index = CellIndex(column, row);
    if (state.shownText[index].kind != CellWideCharacter) continue;
    if (SameCell(state, cells, text, index) && SameCell(state, cells, text, index + 1)) continue;
    state.shownText[index].kind = ShownUnknown;
    state.shownText[index + 1].kind = ShownUnknown;
  }
}

}  // namespace

void ResetRenderer(RendererState& state, int colors) {
  bool linuxConsole = state.linuxConsole;
  std::memset(state.shown, 0, sizeof state.shown);
  std::memset(state.shownText, 0, sizeof state.shownText);
  state.shownTextRows = 0;
  state.shownValid = false;
  state.column = 0;
  state.row = 0;
  state.attribute = -1;
  state.cursorStyle = -1;
  state.colors = colors;
  state.linuxConsole = linuxConsole;
}

void AttributeSgr(int attribute, int colors, std::string& out) {
  out += '0';
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  if (colors < 8) {
    // No colours: light backgrounds become reverse video, bright
    // foregrounds bold, as a monochrome display showed them.
    if (background != 0) out += ";7";
    if (foreground & 0x08) out += ";1";
  } else {
    bool bright = (foreground & 0x08) != 0;
    out += ';';
    if (bright && colors >= 16) {
      AppendNumber(out, 90 + AnsiColour[foreground & 7]);
    } else {
      AppendNumber(out, 30 + AnsiColour[foreground & 7]);
      if (bright) out += ";1";
    }
    out += ';';
    AppendNumber(out, 40 + AnsiColour[background]);
  }
  if (attribute & 0x80) out += ";5";
}

void ApplyTextPointer(unsigned char* cells, int column, int row, uint16_t screenMask,
                      uint16_t cursorMask) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  int index = CellIndex(column, row);
  uint16_t word = static_cast<uint16_t>(cells[index * 2] | (cells[index * 2 + 1] << 8));
  word = static_cast<uint16_t>((word & screenMask) ^ cursorMask);
  cells[index * 2] = static_cast<unsigned char>(word & 0xFF);
  cells[index * 2 + 1] = static_cast<unsigned char>(word >> 8);
}

CursorStyle CursorStyleFromScanLines(uint8_t startLine, uint8_t endLine) {
  if (startLine & 0x20) return CursorHidden;
  if (startLine > endLine) return CursorHidden;
  return endLine - startLine <= 1 ? CursorUnderline : CursorBlock;
}

void RenderFrame(RendererState& state, const unsigned char* cells, const CellText* text,
                 int cursorColumn, int cursorRow, CursorStyle style, std::string& out) {
  size_t start = out.size();
  bool cursorWasShown = state.cursorStyle > 0;
  if (!state.shownValid) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    // The cleared screen is in the terminal's default colours, which no
    // attribute stands for.
    state.attribute = -1;
    state.column = 1;
    state.row = 1;
    state.shownTextRows = 0;
  }
  size_t drawingStart = out.size();
  for (int row = 1; row <= ScreenRows; ++row) {
    if (state.shownValid) ForgetBrokenWideCharacters(state, cells, text, row);
    int column = 1;
    while (column <= ScreenColumns) {
      int index = CellIndex(column, row);
      if (!CellDiffers(state, cells, text, index)) {
        ++column;
        continue;
      }
      // Unchanged cells in a short gap are cheaper to send again than a
      // cursor move, as long as they need no colour change.
      if (state.row == row && state.column > 0 && state.column < column &&
          column - state.column <= 4) {
        bool sameAttribute = true;
        for (int c = state.column; c < column; ++c) {
          if (cells[CellIndex(c, row) * 2 + 1] != state.attribute) sameAttribute = false;
          if (ShownKind(text, CellIndex(c, row)) != CellByte) sameAttribute = false;
        }
        if (sameAttribute) {
          while (state.column > 0 && state.column < column) {
            PutCell(state, cells, text, CellIndex(state.column, row), out);
          }
        }
      }
      MoveTo(state, column, row, out);
      PutCell(state, cells, text, index, out);
      column += ShownKind(text, index) == CellWideCharacter ? 2 : 1;
    }
  }
  state.shownValid = true;
  bool drew = out.size() != drawingStart;
  if (drew && cursorWasShown) {
    // Hide the cursor while cells change so it does not flicker over them.
    out.insert(start, "\x1b[?25l");
    state.cursorStyle = -1;
  }
  if (style != CursorHidden) {
    MoveTo(state, cursorColumn, cursorRow, out);
  }
  if (style != state.cursorStyle) {
    if (style == CursorHidden) {
      out += "\x1b[?25l";
    } else {
      if (state.linuxConsole) {
        out += style == CursorUnderline ? "\x1b[?2c" : "\x1b[?6c";
      } else {
        out += style == CursorUnderline ? "\x1b[4 q" : "\x1b[2 q";
      }
      out += "\x1b[?25h";
    }
    state.cursorStyle = style;
  }
}

void RenderRowAsText(const unsigned char* cells, const CellText* text, int row, int colors,
                     std::string& out) {
  int attribute = -1;
  for (int column = 1; column <= ScreenColumns; ++column) {
    int index = CellIndex(column, row);
    CellTextKind kind = ShownKind(text, index);
    if (kind == CellWideRight) continue;
    if (cells[index * 2 + 1] != attribute) {
      attribute = cells[index * 2 + 1];
      out += "\x1b[";
      AttributeSgr(attribute, colors, out);
      out += 'm';
    }
    if (kind == CellByte || text[index].length == 0) {
      char glyph[3];
      out.append(glyph, static_cast<size_t>(CodePageUtf8(cells[index * 2], glyph)));
    } else {
      out.append(text[index].bytes, text[index].length);
    }
  }
  out += "\x1b[0m";
}

void RenderTooSmall(RendererState& state, int columns, int rows, std::string& out) {
  out += "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
  char notice[96];
  int length =
      std::snprintf(notice, sizeof notice,
                    "millnci needs a terminal of 80 x 25 (this one is %d x %d)", columns, rows);
  if (length > columns) length = columns;
  if (length > 0) out.append(notice, static_cast<size_t>(length));
  state.shownValid = false;
  state.column = 0;
  state.row = 0;
  state.attribute = -1;
  state.cursorStyle = CursorHidden;
}
