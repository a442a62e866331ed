// The words of one NC line read again for its diagnostics, each with the
// byte where it stands in the line as read, and the marks of what the block
// reader passes over without a word: text after ";", "#" parameters, "[ ]"
// expressions, polar words, words after a closing parenthesis, bytes that
// are not text and subprogram keywords. The words follow the block reader's
// own rules (capitals, digits, signs and points are kept, everything after
// "(" or "!" is cut, a capital letter starts a word), so a G code here is the
// G code the conversion saw.
//
// Only lines that need it are read this way: the conversion's own pass
// flags them (see LineScanNeeded), so the cost is paid on few lines.
#pragma once

#include <cstdint>
#include <string_view>

// Room for the words of a line of 255 characters (each word takes at least
// its letter).
inline constexpr int LineScanWordRoom = 128;

struct ScannedWord {
  char letter;        // a capital
  uint8_t offset;     // the byte of the letter in the line
  uint8_t textStart;  // the number text in LineScan::block
  uint8_t textLength;
};

// A mark's byte in the line, or NoMark.
inline constexpr int NoMark = -1;

struct LineScan {
  // The block text (as the block reader makes it) that the words index.
  char block[256];
  int blockLength = 0;
  ScannedWord words[LineScanWordRoom];
  int wordCount = 0;

  int semicolon = NoMark;   // a ";" followed by text that is read as words
  int parameter = NoMark;   // the first "#" outside a comment
  int expression = NoMark;  // the first "[" outside a comment
  int polar = NoMark;       // the first "^" or "@" outside a comment
  char polarChar = 0;
  int commentWords = NoMark;  // the first letter after a ")" that is dropped
  int notText = NoMark;       // the first byte that plain text does not hold
  unsigned char notTextByte = 0;
  int subprogramWord = NoMark;  // an O-word keyword (call, sub, endsub, ...)
};

// standard: as the standard reading reads a line, where a "(" comment ends at
// its ")" (the words after it are read, none is marked dropped) and ";" starts
// a comment (nothing after it is a word).
void ScanLine(std::string_view line, LineScan& scan, bool standard = false);

inline std::string_view WordNumberText(const LineScan& scan, const ScannedWord& word) {
  return std::string_view(scan.block + word.textStart, word.textLength);
}

// A G or M code's number text in tenths: "91" is 910, "91.1" is 911, "01"
// is 10; false for text that is no code number (empty, a sign, two points,
// a second decimal, more than four digits before the point).
bool ReadCodeTenths(std::string_view text, int& tenths);

// Bytes that plain text does not hold: the controls other than tab (and
// form feed, which editors keep), and DEL.
constexpr bool IsNotTextByte(unsigned char c) {
  return (c < 32 && c != '\t' && c != '\f') || c == 127;
}
