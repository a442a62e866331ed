#include "engine/nci_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/powers_of_ten.h"

namespace {

constexpr int KeptDigits = 11;  // significant digits, and decimal places

// Writes the trimmed text of the decimal whose digits are digits[0..count),
// pointAt of them before the point (pointAt may be negative: zeros follow the
// point first; or beyond count: zeros fill up to the point).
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

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes value with exactly count digits (leading zeros), two at a time.
char* WriteFixedDigits(char* p, uint64_t value, int count) {
  char* end = p + count;
  char* q = end;
  while (count >= 2) {
    unsigned pair = static_cast<unsigned>(value % 100);
    value /= 100;
    q -= 2;
    q[0] = digitPairs[2 * pair];
    q[1] = digitPairs[2 * pair + 1];
    count -= 2;
  }
  if (count == 1) *--q = static_cast<char>('0' + value % 10);
  return end;
}

// Writes a value below 2^32 in as many digits as it has.
char* WriteSmallDigits(char* p, uint32_t value) {
  // Most integer parts of coordinates have one or two digits.
  if (value < 10) {
    *p = static_cast<char>('0' + value);
    return p + 1;
  }
  if (value < 100) {
    p[0] = digitPairs[2 * value];
    p[1] = digitPairs[2 * value + 1];
    return p + 2;
  }
  int count = 3;
  for (uint32_t bound = 1000; count < 10 && value >= bound; bound *= 10) ++count;
  return WriteFixedDigits(p, value, count);
}

// The road of most coordinates and feeds: values with at most four decimals
// below 400000 (so that m fits 32 bits). If the decimal m / 10^4 reads back
// as the value, it is the value's shortest text (two different decimals of at most 15 significant
// digits never give the same double), and it needs no rounding (at most 10
// significant digits, at most 4 places). Returns the length, or 0.
int FourPlacesChars(double magnitude, bool negative, char* out) {
  if (!(magnitude < 400000.0)) return 0;
  double scaled = magnitude * 1e4;
  auto m = static_cast<int64_t>(scaled + 0.5);
  if (static_cast<double>(m) / 1e4 != magnitude) return 0;
  auto units = static_cast<uint32_t>(m);
  uint32_t integerPart = units / 10000;
  uint32_t fractionPart = units % 10000;
  char* p = out;
  if (negative) *p++ = '-';
  p = WriteSmallDigits(p, integerPart);
  *p++ = '.';
  if (fractionPart != 0) {
    // Four places, then the trailing zeros go.
    unsigned high = fractionPart / 100;
    unsigned low = fractionPart % 100;
    p[0] = digitPairs[2 * high];
    p[1] = digitPairs[2 * high + 1];
    p[2] = digitPairs[2 * low];
    p[3] = digitPairs[2 * low + 1];
    p += 4;
    while (p[-1] == '0') --p;
  }
  return static_cast<int>(p - out);
}

constexpr uint64_t ElevenDigitsBound = 100000000000u;

// Two digits of a value below 100.
void WritePair(char* p, unsigned value) {
  std::memcpy(p, digitPairs + 2 * value, 2);
}

// Writes a value below 10^11 as exactly eleven digits (leading zeros), in
// steps without a loop.
void WriteElevenDigits(char* p, uint64_t value) {
  auto high = static_cast<uint32_t>(value / 100000000);  // the first three
  auto low = static_cast<uint32_t>(value - uint64_t{high} * 100000000);
  p[0] = static_cast<char>('0' + high / 100);
  WritePair(p + 1, high % 100);
  uint32_t upper = low / 10000;
  uint32_t lower = low % 10000;
  WritePair(p + 3, upper / 100);
  WritePair(p + 5, upper % 100);
  WritePair(p + 7, lower / 100);
  WritePair(p + 9, lower % 100);
}

// The fast road for magnitudes below 10^11, which are most values: scale the
// value so that the kept digits are the integer part and round once. Rounding
// the double itself gives the same digits as rounding its shortest text
// unless the two lie on either side of a half; the product is within 2^-16 of
// exact here, and the shortest text within half an ulp of the value, so away
// from a half by 10^-4 the result is certain. Returns the length, or 0 when
// the slow road must decide.
int FastNumberChars(double magnitude, bool negative, char* out) {
  if (!(magnitude < 1e11)) return 0;
  // From 1 up, 11 significant digits; below 1, 11 decimal places.
  int places = KeptDigits;
  if (magnitude >= 1) {
    int integerDigits = 1;
    while (integerDigits < KeptDigits && magnitude >= exactPowersOfTen[integerDigits]) {
      ++integerDigits;
    }
    places = KeptDigits - integerDigits;
  }
  double scaled = magnitude * exactPowersOfTen[places];
  auto truncated = static_cast<int64_t>(scaled);
  double fraction = scaled - static_cast<double>(truncated);
  if (fraction > 0.4999 && fraction < 0.5001) return 0;
  auto rounded = static_cast<uint64_t>(truncated + (fraction > 0.5 ? 1 : 0));

  // A carry to a twelfth digit (9.999999999996) is left to the slow road.
  if (rounded >= ElevenDigitsBound) return 0;
  // The rounded digits, eleven with the leading zeros: the value is they
  // over 10^places. The fixed-size copies below may carry bytes past the
  // text, which the caller's room holds.
  char digits[32] = {};
  WriteElevenDigits(digits, rounded);
  int integerDigits = KeptDigits - places;  // none below 1
  char* p = out;
  // A negative value keeps its sign even when it rounded to zero.
  if (negative) *p++ = '-';
  if (integerDigits == 0) {
    *p++ = '0';
  } else {
    std::memcpy(p, digits, 16);
    p += integerDigits;
  }
  *p++ = '.';
  // Trailing zeros go.
  int last = KeptDigits;
  while (last > integerDigits && digits[last - 1] == '0') --last;
  std::memcpy(p, digits + integerDigits, 16);
  p += last - integerDigits;
  return static_cast<int>(p - out);
}

// The slow road, for what the fast ones leave: the shortest text that reads
// back as the same double, rounded as text. Apart, so that the fast roads
// pay nothing for its room.
[[gnu::noinline]] int SlowNumberChars(double magnitude, bool negative, char* out) {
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

}  // namespace

int NciNumberChars(double value, char* out) {
  if (value == 0 || !std::isfinite(value)) {
    // The word reader keeps every value finite; zero of either sign is "0.".
    std::memcpy(out, "0.", 2);
    return 2;
  }
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  int fast = FourPlacesChars(magnitude, negative, out);
  if (fast > 0) return fast;
  fast = FastNumberChars(magnitude, negative, out);
  if (fast > 0) return fast;
  return SlowNumberChars(magnitude, negative, out);
}

int NciComputedNumberChars(double value, char* out) {
  if (value == 0 || !std::isfinite(value)) {
    std::memcpy(out, "0.", 2);
    return 2;
  }
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  int fast = FastNumberChars(magnitude, negative, out);
  if (fast > 0) return fast;
  return SlowNumberChars(magnitude, negative, out);
}

// A decimal of at most 15 significant digits is the shortest text of the
// double nearest to it (two such decimals never share a double), so with at
// most 11 significant digits and so at most 11 places the number-text rules
// keep every digit and round nothing: the text is the digits themselves,
// without the zeros that carry nothing.
bool NciNumberCharsFromDigits(double value, bool negative, const char* integerDigits,
                              int integerCount, const char* fractionDigits, int fractionCount,
                              NumberMemo& text) {
  while (integerCount > 0 && *integerDigits == '0') {
    ++integerDigits;
    --integerCount;
  }
  while (fractionCount > 0 && fractionDigits[fractionCount - 1] == '0') --fractionCount;
  if (integerCount + fractionCount > KeptDigits) return false;
  char* p = text.chars;
  if (integerCount + fractionCount == 0) {
    // Zero of either sign.
    p[0] = '0';
    p[1] = '.';
    p += 2;
  } else {
    if (negative) *p++ = '-';
    if (integerCount == 0) *p++ = '0';
    for (int i = 0; i < integerCount; ++i) *p++ = integerDigits[i];
    *p++ = '.';
    for (int i = 0; i < fractionCount; ++i) *p++ = fractionDigits[i];
  }
  text.value = value;
  text.length = static_cast<int>(p - text.chars);
  return true;
}
