/*
 * Edits fixed-capacity texts in place and builds new ones by value. The functions that take a
 * length limit pass it through one clamp, so the lengths they set stay within 0 to 255. The length
 * alone marks where a text ends: bytes after it may be leftovers, and a terminating NUL is put
 * there on request.
 */
#include "base/strings.h"

#include <algorithm>
#include <cstring>

namespace {

// A negative limit becomes 0; the upper bound leaves the last of the 256 bytes free for the NUL.
int Clamp(int maxLength) {
  return std::clamp(maxLength, 0, MaxTextLength);
}

}  // namespace

TextString MakeText(std::string_view text, int maxLength) {
  TextString result;
  SetText(result, text, maxLength);
  return result;
}

// The pointer leads into text itself, so an edit can undo the termination: call again after one. A
// NUL byte inside the text ends the C string early.
const char* CText(TextString& text) {
  text.chars[text.length] = '\0';
  return text.chars;
}

void SetText(TextString& target, std::string_view text, int maxLength) {
  int length = std::min(static_cast<int>(text.size()), Clamp(maxLength));
  // An empty view may have no data at all: copying from it would be undefined.
  if (length > 0) std::memmove(target.chars, text.data(), static_cast<size_t>(length));
  target.length = length;
}

void AppendText(TextString& target, std::string_view text, int maxLength) {
  int room = Clamp(maxLength) - target.length;
  if (room <= 0) {
    // A target already past the limit is shortened too: length 10 with maxLength 8 ends at 8.
    CutText(target, maxLength);
    return;
  }
  int length = std::min(static_cast<int>(text.size()), room);
  if (length > 0) {
    std::memmove(target.chars + target.length, text.data(), static_cast<size_t>(length));
  }
  target.length += length;
}

void AppendChar(TextString& target, unsigned char character, int maxLength) {
  if (target.length < Clamp(maxLength))
    target.chars[target.length++] = static_cast<char>(character);
}

void CutText(TextString& target, int maxLength) {
  target.length = std::min(target.length, Clamp(maxLength));
}

void DeleteChars(TextString& target, int index, int count) {
  if (index < 0 || index >= target.length || count <= 0) return;
  count = std::min(count, target.length - index);
  std::memmove(target.chars + index, target.chars + index + count,
               static_cast<size_t>(target.length - index - count));
  target.length -= count;
}

void InsertText(TextString& target, int index, std::string_view text, int maxLength) {
  int limit = Clamp(maxLength);
  index = std::clamp(index, 0, target.length);
  int inserted = std::min(static_cast<int>(text.size()), limit - index);
  if (inserted <= 0) {
    CutText(target, limit);
    return;
  }
  // The part of the old tail that still fits: with length 8, index 3, limit 10 and 4 bytes
  // inserted, 3 of the 5 tail bytes stay and the length becomes 10.
  int kept = std::min(target.length - index, limit - index - inserted);
  // The tail moves first, or the inserted bytes would overwrite it; text must therefore not view
  // target's own bytes from index on.
  std::memmove(target.chars + index + inserted, target.chars + index, static_cast<size_t>(kept));
  std::memmove(target.chars + index, text.data(), static_cast<size_t>(inserted));
  target.length = index + inserted + kept;
}

int FindText(const TextString& haystack, std::string_view needle, int from) {
  if (from < 0) from = 0;
  if (from > haystack.length) return -1;
  size_t found = View(haystack).find(needle, static_cast<size_t>(from));
  return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

int FindChar(const TextString& haystack, unsigned char character, int from) {
  for (int i = std::max(from, 0); i < haystack.length; ++i) {
    if (CharAt(haystack, i) == character) return i;
  }
  return -1;
}

TextString SubText(const TextString& text, int index, int count) {
  TextString result;
  if (index < 0) {
    // Positions before the start use up count: index -2 with count 5 gives the first 3 characters.
    count += index;
    index = 0;
  }
  if (index >= text.length || count <= 0) return result;
  SetText(result, View(text).substr(static_cast<size_t>(index), static_cast<size_t>(count)));
  return result;
}

bool operator==(const TextString& a, const TextString& b) {
  return View(a) == View(b);
}

TextString Spaces(int8_t count) {
  return RepeatChar(count, ' ');
}

TextString RepeatChar(int16_t count, unsigned char character) {
  TextString result;
  int length = std::clamp(static_cast<int>(count), 0, MaxTextLength);
  std::memset(result.chars, character, static_cast<size_t>(length));
  result.length = length;
  return result;
}

TextString StripSpaces(const TextString& text) {
  return StripChar(text, ' ');
}

// Drops every occurrence, not just those at the ends.
TextString StripChar(const TextString& text, unsigned char character) {
  TextString result;
  for (int i = 0; i < text.length; ++i) {
    if (CharAt(text, i) != character) result.chars[result.length++] = text.chars[i];
  }
  return result;
}

TextString UpperCase(const TextString& text) {
  TextString result = text;
  for (int i = 0; i < result.length; ++i) {
    unsigned char c = CharAt(result, i);
    // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 sequences stay intact.
    if (c >= 'a' && c <= 'z') result.chars[i] = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}
