// How many terminal cells a Unicode character takes, by a table built into
// the program (tools/char_width_table.py writes it from the Unicode data),
// so the screen is laid out the same whatever locale the system has.
#pragma once

#include <cstdint>

enum CharWidthClass : int8_t {
  // Never sent to the terminal as it is (C1 controls, line separators,
  // bidirectional controls): its bytes show through the PC code page.
  HiddenChar = -1,
  // Takes no cell and joins the character before it (combining marks).
  ZeroWidthChar = 0,
  NarrowChar = 1,
  WideChar = 2,  // CJK, fullwidth forms, most emoji
};

// The width of a code point (0 to 0x10FFFF). The C0 control codes count as
// one cell: the screen shows them as their PC glyphs.
CharWidthClass CharWidth(uint32_t codePoint);
