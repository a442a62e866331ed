#include "engine/nci_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int KeptDigits = 11;  // significant digits, and decimal places

constexpr double exactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,
                                       1e6, 1e7, 1e8, 1e9, 1e10, 1e11};

// Writes the trimmed text of the decimal number digits[0..count) x 10^-point
// places after the start: pointAt is how many of the digits stand before the
// point (it may be negative or beyond count).
int FormatDigits(bool negative, const char* digits, int count, int pointAt, char* out) {
  char* p = out;
  // A zero keeps no sign, but a negative value that rounded to zero does.
  if (negative) *p++ = '-';
  if (pointAt <= 0) {
    *p++ = '0';
  } else {
    for (int i = 0; i < pointAt; ++i) *p++ = i < count ? digits[i] : '0';
  }
  *p++ = '.';
  // Trailing zeros go: only the fraction up to its last non-zero digit.
  int last = count;
  while (last > 0 && last > pointAt && digits[last - 1] == '0') --last;
  if (last > 0) {
    for (int i = pointAt; i < last; ++i) *p++ = i < 0 ? '0' : digits[i];
  }
  return static_cast<int>(p - out);
}

// The fast road for values with at most 11 decimal places in their shortest
// text (and at most 11 significant digits from 1 up): finds that text as the
// integer m with m / 10^k == value for the fewest places k. The division of
// two exact doubles is correctly rounded, so the test is exact; below 10^11
// the product value * 10^k is too close to m for rounding to pick a wrong
// neighbour. Returns the length, or 0 when the slow road must decide.
int FastNumberChars(double magnitude, bool negative, char* out) {
  if (!(magnitude < 1e11)) return 0;
  for (int k = 0; k <= KeptDigits; ++k) {
    double scaled = magnitude * exactPowersOfTen[k];
    if (scaled >= 1e11) return 0;  // more than 11 significant digits
    uint64_t m = static_cast<uint64_t>(scaled + 0.5);
    if (static_cast<double>(m) / exactPowersOfTen[k] != magnitude) continue;
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + m % 10);
      m /= 10;
    } while (m != 0);
    // Reverse into reading order, padded in front to k + 1 digits so the
    // point can be placed.
    char ordered[24];
    int length = count > k ? count : k + 1;
    for (int i = 0; i < length; ++i) {
      int from = length - 1 - i;
      ordered[i] = from < count ? digits[from] : '0';
    }
    // Drop leading zeros in front of the point (there is one when length was
    // padded); FormatDigits writes the single "0" itself.
    int pointAt = length - k;
    int lead = 0;
    while (lead < pointAt && ordered[lead] == '0') ++lead;
    return FormatDigits(negative, ordered + lead, length - lead, pointAt - lead, out);
  }
  return 0;
}

}  // namespace

int NciNumberChars(double value, char* out) {
  if (value == 0 || !std::isfinite(value)) {
    // The word reader keeps every value finite; zero of either sign is "0.".
    std::memcpy(out, "0.", 2);
    return 2;
  }
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  int fast = FastNumberChars(magnitude, negative, out);
  if (fast > 0) return fast;

  // The shortest text that reads back as the same double, as d.ddd...e±x.
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  char* end = result.ptr;
  char* exponentMark = static_cast<char*>(std::memchr(text, 'e', static_cast<size_t>(end - text)));
  int exponent = 0;
  std::from_chars(exponentMark + 1 + (exponentMark[1] == '+'), end, exponent);
  char digits[24];
  int count = 0;
  for (char* p = text; p < exponentMark; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int pointAt = exponent + 1;  // digits before the point

  // From 1 up keep 11 significant digits, below 1 keep 11 decimal places.
  int keep = pointAt >= 1 ? KeptDigits : KeptDigits + pointAt;
  if (keep < count) {
    bool roundUp = keep >= 0 && digits[keep] >= '5';
    count = keep < 0 ? 0 : keep;
    if (roundUp) {
      int i = count - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // The carry adds a digit in front.
        std::memmove(digits + 1, digits, static_cast<size_t>(count));
        digits[0] = '1';
        ++count;
        ++pointAt;
      }
    }
  }
  return FormatDigits(negative, digits, count, pointAt, out);
}

TextString NciNumberText(double value) {
  char chars[NciNumberMaxLength];
  int length = NciNumberChars(value, chars);
  TextString text;
  SetText(text, std::string_view(chars, static_cast<size_t>(length)));
  return text;
}
