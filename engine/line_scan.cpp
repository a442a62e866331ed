#include "engine/line_scan.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr bool IsLower(unsigned char c) {
  return c >= 'a' && c <= 'z';
}
constexpr unsigned char Upper(unsigned char c) {
  return IsLower(c) ? static_cast<unsigned char>(c - 32) : c;
}
constexpr bool IsCapitalLetter(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool IsDigitChar(unsigned char c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsKept(unsigned char upper) {
  return IsCapitalLetter(upper) || IsDigitChar(upper) || upper == '+' || upper == '-' ||
         upper == '.';
}
constexpr bool IsCommentStartChar(unsigned char c) {
  return c == '(' || c == '!';
}

// The keywords of O-word subprograms and loops.
constexpr std::string_view subprogramKeywords[] = {
    "CALL",   "SUB",  "ENDSUB", "RETURN", "WHILE",     "ENDWHILE", "DO",      "IF",
    "ELSEIF", "ELSE", "ENDIF",  "REPEAT", "ENDREPEAT", "BREAK",    "CONTINUE"};

bool IsSubprogramKeyword(std::string_view line, size_t start, size_t end) {
  for (std::string_view keyword : subprogramKeywords) {
    if (keyword.size() != end - start) continue;
    bool same = true;
    for (size_t k = 0; same && k < keyword.size(); ++k) {
      same = Upper(static_cast<unsigned char>(line[start + k])) == keyword[k];
    }
    if (same) return true;
  }
  return false;
}

// An O word followed by its number or <name> and a keyword.
bool StartsSubprogramWord(std::string_view line, size_t at) {
  size_t i = at + 1;
  if (i < line.size() && line[i] == '<') {
    while (i < line.size() && line[i] != '>') ++i;
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && IsDigitChar(static_cast<unsigned char>(line[i]))) ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t start = i;
  while (i < line.size() && IsCapitalLetter(Upper(static_cast<unsigned char>(line[i])))) ++i;
  return i > start && IsSubprogramKeyword(line, start, i);
}

// Eight bytes of the line as one word (in whatever order: only whether
// some byte is looked for is asked of it).
uint64_t EightBytes(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

constexpr uint64_t EveryByte(unsigned char byte) {
  return 0x0101010101010101ull * byte;
}

// Not zero exactly when some byte of the word is below limit (at most 128).
constexpr uint64_t BytesBelow(uint64_t word, unsigned char limit) {
  return (word - EveryByte(limit)) & ~word & EveryByte(0x80);
}

// The first byte at or after from that plain text does not hold, or NoMark.
// Comments are long and hold none: eight bytes at a time, byte by byte only
// where a control byte or DEL may be.
int FirstNotTextByte(std::string_view line, size_t from) {
  size_t i = from;
  for (; i + 8 <= line.size(); i += 8) {
    uint64_t word = EightBytes(line.data() + i);
    if ((BytesBelow(word, 0x20) | BytesBelow(word ^ EveryByte(0x7F), 1)) == 0) continue;
    for (size_t k = i; k < i + 8; ++k) {
      if (IsNotTextByte(static_cast<unsigned char>(line[k]))) return static_cast<int>(k);
    }
  }
  for (; i < line.size(); ++i) {
    if (IsNotTextByte(static_cast<unsigned char>(line[i]))) return static_cast<int>(i);
  }
  return NoMark;
}

// The first letter after the closing parenthesis of a comment that the block
// reader dropped; another comment, "!" or ";" ends the search.
int WordsAfterComment(std::string_view line, size_t commentStart) {
  size_t i = commentStart;
  while (i < line.size() && line[i] == '(') {
    const void* close = std::memchr(line.data() + i, ')', line.size() - i);
    if (close == nullptr) return NoMark;
    i = static_cast<size_t>(static_cast<const char*>(close) - line.data());
    for (++i; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '(' || c == '!' || c == ';') break;
      if (IsCapitalLetter(Upper(c))) return static_cast<int>(i);
    }
  }
  return NoMark;
}

}  // namespace

void ScanLine(std::string_view line, LineScan& scan, bool standard) {
  scan.blockLength = 0;
  scan.wordCount = 0;
  scan.semicolon = scan.parameter = scan.expression = scan.polar = NoMark;
  scan.commentWords = scan.notText = scan.subprogramWord = NoMark;
  scan.polarChar = 0;
  scan.notTextByte = 0;
  if (line.size() > 255) line = line.substr(0, 255);

  size_t i = 0;
  int pendingSemicolon = NoMark;
  ScannedWord* open = nullptr;
  for (; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    unsigned char upper = Upper(c);
    if (standard && c == '(') {
      // The comment ends at its ")"; its bytes that are not text still count.
      while (++i < line.size() && line[i] != ')') {
        unsigned char inside = static_cast<unsigned char>(line[i]);
        if (IsNotTextByte(inside) && scan.notText == NoMark) {
          scan.notText = static_cast<int>(i);
          scan.notTextByte = inside;
        }
      }
      if (i == line.size()) break;
      continue;
    }
    if (IsCommentStartChar(upper) || (standard && c == ';')) break;
    if (IsNotTextByte(c) && scan.notText == NoMark) {
      scan.notText = static_cast<int>(i);
      scan.notTextByte = c;
    }
    if (!IsKept(upper)) {
      if (c == ';' && pendingSemicolon == NoMark && scan.semicolon == NoMark) {
        pendingSemicolon = static_cast<int>(i);
      } else if (c == '#' && scan.parameter == NoMark) {
        scan.parameter = static_cast<int>(i);
      } else if (c == '[' && scan.expression == NoMark) {
        scan.expression = static_cast<int>(i);
      } else if ((c == '^' || c == '@') && scan.polar == NoMark) {
        scan.polar = static_cast<int>(i);
        scan.polarChar = static_cast<char>(c);
      }
      continue;
    }
    // Text after ";" counts once something of it is read.
    if (pendingSemicolon != NoMark) {
      scan.semicolon = pendingSemicolon;
      pendingSemicolon = NoMark;
    }
    if (IsCapitalLetter(upper)) {
      open = nullptr;
      if (scan.wordCount < LineScanWordRoom) {
        open = &scan.words[scan.wordCount++];
        open->letter = static_cast<char>(upper);
        open->offset = static_cast<uint8_t>(i);
        open->textStart = static_cast<uint8_t>(scan.blockLength + 1);
        open->textLength = 0;
      }
      if (upper == 'O' && scan.subprogramWord == NoMark && StartsSubprogramWord(line, i)) {
        scan.subprogramWord = static_cast<int>(i);
      }
    } else if (open != nullptr) {
      ++open->textLength;
    }
    scan.block[scan.blockLength++] = static_cast<char>(upper);
  }
  if (i < line.size()) {
    // The comment: bytes that are not text still count, and words after it.
    if (scan.notText == NoMark) {
      scan.notText = FirstNotTextByte(line, i);
      if (scan.notText != NoMark) scan.notTextByte = static_cast<unsigned char>(line[scan.notText]);
    }
    if (!standard) scan.commentWords = WordsAfterComment(line, i);
  }
}

bool ReadCodeTenths(std::string_view text, int& tenths) {
  size_t i = 0;
  int whole = 0;
  int digits = 0;
  for (; i < text.size() && IsDigitChar(static_cast<unsigned char>(text[i])); ++i) {
    if (++digits > 4) return false;
    whole = whole * 10 + (text[i] - '0');
  }
  if (digits == 0) return false;
  int tenth = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (size_t first = i; i < text.size() && IsDigitChar(static_cast<unsigned char>(text[i]));
         ++i) {
      if (i == first) {
        tenth = text[i] - '0';
      } else if (text[i] != '0') {
        return false;
      }
    }
  }
  if (i != text.size()) return false;
  tenths = whole * 10 + tenth;
  return true;
}
