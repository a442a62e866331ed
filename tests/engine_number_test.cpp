#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "engine/nci_number.h"

namespace {

std::string NciNumberText(double value) {
  char chars[NciNumberMaxLength];
  return std::string(chars, static_cast<size_t>(NciNumberChars(value, chars)));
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
    for (double value : {cam, decimal, any, cam / 3.0, std::sqrt(std::fabs(decimal))}) {
      ASSERT_EQ((NciNumberText(value)), ReferenceText(value)) << value;
    }
  }
}

}  // namespace
