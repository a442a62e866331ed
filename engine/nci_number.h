// The one form of every real value in the NCI file: always a point, no
// exponent, at most 11 significant digits and at most 11 decimal places, no
// zeros that carry nothing.
#pragma once

// Room that NciNumberChars may fill for any finite double: a sign, 309
// integer digits, a point and 11 decimals. (The word reader keeps values far
// smaller.)
inline constexpr int NciNumberMaxLength = 330;

// The text of the value written at out (NciNumberMaxLength bytes of room);
// returns its length.
int NciNumberChars(double value, char* out);
// The same text, found first the way that suits a computed value (an arc's
// centre), which seldom has four places or fewer.
int NciComputedNumberChars(double value, char* out);

// A value with its text. A value's text never changes, so a text kept with
// its value can be copied wherever the value is written again. Texts longer
// than the room are not kept.
inline constexpr int MemoTextRoom = 16;
struct NumberMemo {
  double value = 0;
  int length = 0;  // 0 while it holds no text
  char chars[MemoTextRoom] = {};
};

// The text of a decimal written as its digits: integerCount digits before
// the point, fractionCount after, the sign apart. When the digits give the
// text exactly (at most 11 significant digits once the leading and trailing
// zeros are gone; the value is the double nearest to the decimal), it goes
// into text with value and true comes back; otherwise false, and text is
// left as it was.
bool NciNumberCharsFromDigits(double value, bool negative, const char* integerDigits,
                              int integerCount, const char* fractionDigits, int fractionCount,
                              NumberMemo& text);
