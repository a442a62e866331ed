// Code page 437, the PC's display character set, as Unicode: what each
// character byte of a screen cell looks like in a UTF-8 terminal.
#pragma once

#include <cstdint>

// The Unicode code point shown for a character byte. Control codes show as
// their PC glyphs (1 is a smiling face, 13 a note); 0 shows as a space.
uint32_t CodePageGlyph(unsigned char character);
// The UTF-8 bytes of CodePageGlyph(character) stored at out (1 to 3 bytes).
int CodePageUtf8(unsigned char character, char* out);
// The character byte 128 to 255 whose glyph is the code point, or -1. Keys
// typed as UTF-8 come back into the code page this way.
int CodePageFromUnicode(uint32_t codePoint);
