/*
 * Rewrites text byte by byte into printable form; a backslash already there stays single.
 */
#include "platform/report_text.h"

std::string EscapeControls(std::string_view text) {
  constexpr char Hex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    // Unsigned, so UTF-8 bytes from 128 up are kept, not taken as negative.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) {
      escaped += c;
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      escaped += "\\x";
      // High half first: byte 27 gives 1, then 11, so \x1b.
      escaped += Hex[byte >> 4];
      escaped += Hex[byte & 15];
    }
  }
  return escaped;
}
