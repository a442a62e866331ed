#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "engine/block_reader.h"
#include "engine/nci_number.h"

namespace {

// The text, which both ways of finding it must give alike.
std::string NciNumberText(double value) {
  char chars[NciNumberMaxLength];
  std::string text(chars, static_cast<size_t>(NciNumberChars(value, chars)));
  std::string computed(chars, static_cast<size_t>(NciComputedNumberChars(value, chars)));
  return text == computed ? text : text + " but computed " + computed;
}

struct NumberCase {
  double value;
  std::string text;
};

TEST(NciNumberText, WritesTheTableValues) {
  const NumberCase cases[] = {
      {0, "0."},
      {1, "1."},
      {10, "10."},
      {-1, "-1."},
      {-32000, "-32000."},
      {0.5, "0.5"},
      {-0.25, "-0.25"},
      {2.54, "2.54"},
      {123.456, "123.456"},
      {0.000001, "0.000001"},
      {1.0 / 3, "0.33333333333"},
      {2.0 / 3, "0.66666666667"},
      {1.2345678901234, "1.2345678901"},
      {12345.6789012345, "12345.678901"},
      {0.0123456789012345, "0.0123456789"},
      {0.000000000004, "0."},
      {0.000000000006, "0.00000000001"},
      {-0.0000000000003, "-0."},
      {0.99999999999999, "1."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((NciNumberText(c.value)), c.text) << c.value;
  }
}

TEST(NciNumberText, EdgeCases) {
  const NumberCase cases[] = {
      {-0.0, "0."},
      {100, "100."},
      {9.99999999999, "10."},
      {-9.99999999999, "-10."},
      {0.0000000000049999, "0."},
      {0.000000000005, "0.00000000001"},
      {-0.000000000005, "-0.00000000001"},
      // The shortest text 1.00000000005 rounds up, though the double lies
      // just below it.
      {1.00000000005, "1.0000000001"},
      {-0.86602540378443860, "-0.86602540378"},
      {123456789012345.0, "123456789010000."},
      {99999999999.5, "100000000000."},
      {1e150, "1" + std::string(150, '0') + "."},
      {-1.5e-7, "-0.00000015"},
      {0.1 + 0.2, "0.3"},
      {1.2345, "1.2345"},
      {-1234.5678, "-1234.5678"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((NciNumberText(c.value)), c.text) << c.value;
  }
}

// The rule worked the long way: the shortest round-trip digits, rounded as
// decimal text at the 11th significant digit or the 11th place.
std::string ReferenceText(double value) {
  if (value == 0) return "0.";
  char buffer[64];
  auto end =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific)
          .ptr;
  std::string text(buffer, end);
  size_t e = text.find('e');
  int exponent = std::stoi(text.substr(e + 1));
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  // As a fixed-point text with plenty of places.
  std::string integer, fraction;
  if (exponent >= 0) {
    digits.resize(std::max<size_t>(digits.size(), exponent + 1), '0');
    integer = digits.substr(0, exponent + 1);
    fraction = digits.substr(exponent + 1);
  } else {
    integer = "0";
    fraction = std::string(-exponent - 1, '0') + digits;
  }
  fraction.resize(40, '0');
  std::string all = integer + fraction;
  int pointAt = static_cast<int>(integer.size());
  // Digits to keep counted from the front of all.
  int keep;
  if (std::fabs(value) >= 1) {
    keep = 11;
  } else {
    keep = pointAt + 11;
  }
  if (keep < static_cast<int>(all.size())) {
    bool up = all[keep] >= '5';
    for (size_t i = keep; i < all.size(); ++i) all[i] = '0';
    for (int i = keep - 1; up && i >= 0; --i) {
      if (all[i] == '9') {
        all[i] = '0';
      } else {
        ++all[i];
        up = false;
      }
    }
    if (up) {
      all = "1" + all;
      ++pointAt;
    }
  }
  std::string fixed = all.substr(0, pointAt) + "." + all.substr(pointAt, 11);
  while (fixed.size() > 1 && fixed[0] == '0') fixed.erase(0, 1);
  while (fixed.back() == '0') fixed.pop_back();
  if (fixed[0] == '.') fixed = "0" + fixed;
  return (value < 0 ? "-" : "") + fixed;
}

TEST(NciNumberText, AgreesWithTheLongWayOnManyValues) {
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<int64_t> fourDecimals(-9999999, 9999999);
  std::uniform_int_distribution<int> places(0, 14);
  std::uniform_int_distribution<uint64_t> bits;
  for (int n = 0; n < 40000; ++n) {
    // CAM-style values, decimals of many lengths, and arbitrary doubles.
    double cam = static_cast<double>(fourDecimals(random)) / 10000.0;
    double decimal = static_cast<double>(fourDecimals(random)) / std::pow(10.0, places(random));
    uint64_t raw = bits(random);
    double any;
    std::memcpy(&any, &raw, sizeof any);
    if (!std::isfinite(any) || std::fabs(any) > 1e150) any = 1.0 / 7.0;
    // Computed values: an arc's centre, and a value an ulp off four places
    // (its eleven digits end in zeros that go).
    double centre = cam + decimal * 0.7071067811865476;
    double offFourPlaces = std::nextafter(cam, 0.0);
    for (double value :
         {cam, decimal, any, cam / 3.0, std::sqrt(std::fabs(decimal)), centre, offFourPlaces}) {
      ASSERT_EQ((NciNumberText(value)), ReferenceText(value)) << value;
    }
  }
}

}  // namespace

namespace {

// The NCI text a word's own digits gave while it was read, or "" when they
// gave none (the writer then works it out from the value).
struct DigitsReading {
  bool present;
  double value;
  std::string text;
};
DigitsReading ReadWithNciText(const std::string& word) {
  NumberMemo nci;
  double value = 0;
  bool present = ReadRealTextWithNci(word, value, nci);
  return {present, value, std::string(nci.chars, static_cast<size_t>(nci.length))};
}

// Whatever the text, the value is the one ReadRealText gives, and a text
// taken from the digits is exactly the one the number-text rules give for
// that value.
void ExpectDigitsGiveTheRulesText(const std::string& word) {
  DigitsReading reading = ReadWithNciText(word);
  double plain = 0;
  bool plainPresent = ReadRealText(word, plain);
  ASSERT_EQ(reading.present, plainPresent) << word;
  if (!reading.present) {
    EXPECT_EQ(reading.text, "") << word;
    return;
  }
  ASSERT_EQ(std::memcmp(&reading.value, &plain, sizeof plain), 0) << word;
  if (!reading.text.empty()) {
    ASSERT_EQ(reading.text, NciNumberText(reading.value)) << word;
  }
}

struct DigitsCase {
  std::string word;
  std::string text;  // "" when the digits must not give it
};

TEST(NciTextFromDigits, GivesTheRulesTextOrLeavesItToThem) {
  const DigitsCase cases[] = {
      {"1.2345", "1.2345"},
      {"-0.4649", "-0.4649"},
      {"-.5", "-0.5"},
      {"+3", "3."},
      {"007.500", "7.5"},
      // Zeros at the end go, never past the point.
      {"-0.4640", "-0.464"},
      {"2.50", "2.5"},
      {"3.0", "3."},
      {"10.00", "10."},
      {"7.0000", "7."},
      {"100.0000", "100."},
      {"12345678.900", "12345678.9"},
      {"10", "10."},
      {"100.", "100."},
      {"0", "0."},
      {".", "0."},
      {"-0", "0."},  // zero keeps no sign
      {"-0.", "0."},
      {"-.0000", "0."},
      {"12345678901", "12345678901."},  // 11 significant digits
      {"1234567.8901", "1234567.8901"},
      {"0.00000000001", "0.00000000001"},  // 11 places
      {"-0.00000000001", "-0.00000000001"},
      {"123456789012", ""},     // 12 significant digits: rounded by the rules
      {"1.23456789012", ""},    // likewise
      {"0.000000000001", ""},   // 12 places: a tiny value, "0." by the rules
      {"-0.000000000001", ""},  // a tiny negative: "-0." by the rules
      {"0.123456789015", ""},   // rounds at a half of the twelfth place
      {"99999999999.5", ""},    // rounds up to a twelfth digit
      {"-32000.", ""},          // reads as absent
      {"-32000", ""},
      {"1-2", ""},
      {"", ""},
      {"-", ""},
      {"00000000000000000001.25", "1.25"},  // leading zeros: the long road reads it
      {"1.25000000000000000000", "1.25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadWithNciText(c.word).text, c.text) << c.word;
    ExpectDigitsGiveTheRulesText(c.word);
  }
  EXPECT_EQ(NciNumberText(-0.000000000001), "-0.");
  EXPECT_EQ(NciNumberText(0.000000000001), "0.");
}

TEST(NciTextFromDigits, AgreesWithTheRulesOnManyTexts) {
  std::mt19937_64 random(1515);
  auto digits = [&](int count, bool zeros) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += zeros && random() % 3 == 0 ? '0' : static_cast<char>('0' + random() % 10);
    }
    return text;
  };
  for (int round = 0; round < 300000; ++round) {
    std::string word;
    switch (random() % 4) {
      case 0:
        word = "-";
        break;
      case 1:
        word = "+";
        break;
      default:
        break;
    }
    bool zeros = random() % 2 == 0;  // many leading and trailing zeros
    word += digits(static_cast<int>(random() % 13), zeros);
    if (random() % 8 != 0) word += "." + digits(static_cast<int>(random() % 15), zeros);
    ExpectDigitsGiveTheRulesText(word);
  }
  // Coordinates as CAM programs write them, rounding halves of every place
  // and the edges of the room for 11 digits.
  for (int64_t units = -2000000; units <= 2000000; units += 7) {
    for (int places : {1, 3, 4, 6, 10, 11}) {
      std::string magnitude = std::to_string(units < 0 ? -units : units);
      if (static_cast<int>(magnitude.size()) <= places) {
        magnitude.insert(0, static_cast<size_t>(places + 1) - magnitude.size(), '0');
      }
      magnitude.insert(magnitude.size() - static_cast<size_t>(places), ".");
      ExpectDigitsGiveTheRulesText((units < 0 ? "-" : "") + magnitude);
    }
  }
  for (const char* word : {"99999999999", "99999999999.", "9999999999.9", "0.99999999999",
                           "0.999999999995", "0.099999999999", "5e3", "1..2", "--1", "+-1"}) {
    ExpectDigitsGiveTheRulesText(word);
  }
}

}  // namespace
