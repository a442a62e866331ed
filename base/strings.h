// Fixed-capacity text strings and the small string functions built on them.
//
// A TextString holds 0 to 255 bytes with its length kept beside them: in a
// file name they reach the file system unchanged; on the screen the
// program's own texts show each byte as a code page 437 character, while
// names and NC lines show as UTF-8 characters where they are UTF-8
// (base/utf8.h). It never allocates, so the conversion
// path copies them freely. Positions in these helpers are 0-based; a value
// that would grow past the capacity is cut.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int MaxTextLength = 255;

struct TextString {
  int length = 0;
  // One spare byte keeps a terminating NUL after the text (see CText).
  char chars[MaxTextLength + 1] = {};
};

// Construction and viewing.
TextString MakeText(std::string_view text, int maxLength = MaxTextLength);
inline std::string_view View(const TextString& text) {
  return std::string_view(text.chars, static_cast<size_t>(text.length));
}
// The text followed by a NUL, for the operating system's calls.
const char* CText(TextString& text);
inline unsigned char CharAt(const TextString& text, int index) {
  return static_cast<unsigned char>(text.chars[index]);
}

// Editing in place; every one cuts the result at maxLength (at most 255).
void SetText(TextString& target, std::string_view text, int maxLength = MaxTextLength);
void AppendText(TextString& target, std::string_view text, int maxLength = MaxTextLength);
void AppendChar(TextString& target, unsigned char character, int maxLength = MaxTextLength);
void CutText(TextString& target, int maxLength);
// Removes count characters from index on (clipped to the text).
void DeleteChars(TextString& target, int index, int count);
// Inserts text before index (index may equal the length: append).
void InsertText(TextString& target, int index, std::string_view text,
                int maxLength = MaxTextLength);
// The index of the first occurrence of needle at or after from, or -1.
int FindText(const TextString& haystack, std::string_view needle, int from = 0);
int FindChar(const TextString& haystack, unsigned char character, int from = 0);
// count characters from index on (clipped to the text).
TextString SubText(const TextString& text, int index, int count);
bool operator==(const TextString& a, const TextString& b);
inline bool operator==(const TextString& a, std::string_view b) {
  return View(a) == b;
}

// The five string functions of the toolkit.
TextString Spaces(int8_t count);
TextString RepeatChar(int16_t count, unsigned char character);
TextString StripSpaces(const TextString& text);
TextString StripChar(const TextString& text, unsigned char character);
TextString UpperCase(const TextString& text);
