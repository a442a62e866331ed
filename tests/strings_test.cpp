/*
 * Pins down the edge cases of the length-counted strings: counts below one, the limit of 255
 * characters, and edits and searches by offsets from zero.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

TEST(StringHelpers, CountsBelowOneGiveEmpty) {
  EXPECT_EQ(Spaces(0).length, 0);
  EXPECT_EQ(Spaces(-3).length, 0);
  EXPECT_EQ(RepeatChar(0, 'x').length, 0);
  EXPECT_EQ(RepeatChar(-1, 'x').length, 0);
  EXPECT_EQ(View(Spaces(3)), "   ");
}

TEST(StringHelpers, RepeatCharMakesFrameLinesAndLongestString) {
  TextString line = RepeatChar(78, 205);
  ASSERT_EQ(line.length, 78);
  // The value must come back unsigned; as a signed char, 205 would read as -51.
  for (int i = 0; i < 78; ++i) EXPECT_EQ(CharAt(line, i), 205);
  EXPECT_EQ(RepeatChar(255, 'a').length, 255);
}

TEST(StringHelpers, StripAndUpperCase) {
  EXPECT_EQ(View(StripSpaces(MakeText("    "))), "");
  EXPECT_EQ(View(StripSpaces(MakeText(""))), "");
  // Only the space goes; the tab stays.
  EXPECT_EQ(View(StripSpaces(MakeText("a\tb c"))), "a\tbc");
  EXPECT_EQ(View(StripChar(MakeText("abc"), 'z')), "abc");
  EXPECT_EQ(View(StripChar(MakeText("a.b.c"), '.')), "abc");
  EXPECT_EQ(View(UpperCase(MakeText("g1 x-1.5 f20.\x82"))), "G1 X-1.5 F20.\x82");
}

TEST(TextString, EditsCutAtCapacity) {
  TextString text = MakeText(std::string(250, 'a'));
  // Only five of the seven characters fit, so "f" ends up at offset 254. Inserting "zz" then
  // pushes "e" and "f" off the end, leaving "d" there.
  AppendText(text, "bcdefgh");
  EXPECT_EQ(text.length, 255);
  InsertText(text, 0, "zz");
  EXPECT_EQ(text.length, 255);
  EXPECT_EQ(CharAt(text, 0), 'z');
  EXPECT_EQ(CharAt(text, 254), 'd');
  DeleteChars(text, 0, 2);
  EXPECT_EQ(text.length, 253);
  EXPECT_EQ(FindText(MakeText("X5M81M8"), "M8"), 2);
  // Starting at offset 3 passes over the match at 2.
  EXPECT_EQ(FindText(MakeText("X5M81M8"), "M8", 3), 5);
}
