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
