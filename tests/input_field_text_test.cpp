// The input field with UTF-8 text: it moves, deletes and types by
// character (a character with its marks, or one byte that is no UTF-8),
// measures in cells (a wide character takes two) and never lets a name grow
// past 255 bytes by half a character.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/test_support.h"
#include "tui/input_field.h"
#include "tui/screen.h"
#include "tui/ui.h"

namespace {

constexpr unsigned char Sentinel = '.';
constexpr unsigned char SentinelColor = 0x1F;
constexpr unsigned char Field = 0x70;
// A field of ten cells, columns 11 to 20 of row 5.
constexpr int C = 11;
constexpr int E = 20;
constexpr int R = 5;

// What the field's cells show, as UTF-8; a wide character once.
std::string Shown(const Screen& screen) {
  return testing_support::ShownText(screen, C, R, E - C + 1);
}

const std::string eAcute = "\xC3\xA9";
const std::string eGrave = "\xC3\xA8";
const std::string aGrave = "\xC3\xA0";
const std::string euro = "\xE2\x82\xAC";
const std::string zhong = "\xE4\xB8\xAD";
const std::string acute = "\xCC\x81";

struct TextCase {
  const char* name;
  bool clearOnFirstKey;
  std::string text;
  int cursor;  // cells: the cursor starts at column C + cursor
  std::string keys;
  std::string resultText;
  int cursorColumn;
  std::string cells;  // what columns C to E show afterwards
};

const TextCase textCases[] = {
    {"TypedCharactersShowAsThemselves", false, "", 0, "pi" + eGrave + "ce" + euro + "{Enter}",
     "pi" + eGrave + "ce" + euro, 17, "pi" + eGrave + "ce" + euro + "    "},
    {"BackspaceTakesTheWholeCharacter", false, "caf" + eAcute, 4, "{BS}e{Enter}", "cafe", 15,
     "cafe      "},
    {"LeftAndRightStepByCharacter", false, eAcute + euro + "x", 0, "{Right}{Right}z{Left}{Enter}",
     eAcute + euro + "z", 13, eAcute + euro + "z       "},
    {"DelTakesTheWholeCharacter", false, "a" + eAcute + "b", 1, "{Del}{Enter}", "ab", 12,
     "ab        "},
    {"InsertBeforeACharacter", false, eAcute + "b", 0, "{Ins}" + zhong + "{Enter}",
     zhong + eAcute + "b", 13, zhong + eAcute + "b      "},
    {"WideCharacterOverwritesOne", false, "abc", 0, zhong + "{Enter}", zhong + "bc", 13,
     zhong + "bc      "},
    {"RightStepsOverAWideCharacter", false, zhong + "b", 0, "{Right}x{Enter}", zhong + "x", 14,
     zhong + "x       "},
    {"FirstKeyReplacesWithACharacter", true, "AB.NC", 5, eAcute + "{Enter}", eAcute, 12,
     eAcute + "         "},
    {"WordMovesOverAccents", false, eAcute + "t" + eAcute + " l" + aGrave, 6, "{CLeft}x{Enter}",
     eAcute + "t" + eAcute + " x" + aGrave, 16, eAcute + "t" + eAcute + " x" + aGrave + "    "},
    {"WordRightOverAccents", false, eAcute + "t" + eAcute + " l" + aGrave, 0, "{CRight}{Enter}",
     eAcute + "t" + eAcute + " l" + aGrave, 15, eAcute + "t" + eAcute + " l" + aGrave + "    "},
    {"BackspaceTakesTheMarksWithTheirCharacter", false, "e" + acute + "x", 1, "{BS}{Enter}", "x",
     11, "x         "},
    {"TypedMarkJoinsTheCharacterBefore", false, "", 0, "e" + acute + "x{Enter}", "e" + acute + "x",
     13, "e" + acute + "x        "},
    {"DeleteToEndFromACharacter", false, "a" + eAcute + euro + "b", 1, "{CEnd}{Enter}", "a", 12,
     "a         "},
    {"DeleteToStartFromACharacter", false, eAcute + euro + "b", 2, "{CBS}{Enter}", "b", 11,
     "b         "},
    // Bytes that are no UTF-8 are characters of one byte and one cell.
    {"BrokenBytesAreCharactersOfTheirOwn", false, "caf\xE9", 4, "{BS}{BS}x{Enter}", "cax", 14,
     "cax       "},
    {"ALoneFirstByteIsTypedAsItIs", false, "", 0, "\xC3x{Enter}", "\xC3x", 13,
     "\xE2\x94\x9Cx        "},
    // A text wider than the field scrolls by cells; a wide character cut by
    // the window's left edge leaves a blank there.
    {"WideCharacterPastTheLastCellScrolls", false, "abcdefghi", 9, zhong + "{Enter}",
     "abcdefghi" + zhong, 20, "cdefghi" + zhong + " "},
    {"WideCharacterUnderTheCursorIsWhollyInView", false, "abcdefghi" + zhong + "x", 10,
     "{Left}{Right}{Enter}", "abcdefghi" + zhong + "x", 19, "bcdefghi" + zhong},
    {"WideCharactersScroll", false, zhong + zhong + zhong + zhong + zhong + zhong, 12, "{Enter}",
     zhong + zhong + zhong + zhong + zhong + zhong, 20, " " + zhong + zhong + zhong + zhong + " "},
};

class InputFieldText : public ::testing::TestWithParam<TextCase> {
 protected:
  void SetUp() override { testing_support::FillScreen(ui.screen, Sentinel, SentinelColor); }
  Ui ui;
};

TEST_P(InputFieldText, EditsByCharacter) {
  const TextCase& c = GetParam();
  ui.clearOnFirstKey = c.clearOnFirstKey;
  testing_support::QueueKeyScript(ui.input, c.keys);
  KeyCode key = 0;
  TextString result = EditField(ui, C, R, Field, E, C + c.cursor, MakeText(c.text), key);
  EXPECT_EQ(std::string(View(result)), c.resultText);
  EXPECT_EQ(key, KeyEnter);
  EXPECT_EQ(CursorColumn(ui.screen), c.cursorColumn);
  EXPECT_EQ(Shown(ui.screen), c.cells);
  // Nothing is drawn outside the field.
  for (int column : {C - 1, E + 1}) {
    EXPECT_EQ(CellChar(ui.screen, CellIndex(column, R)), Sentinel) << column;
    EXPECT_FALSE(CellShowsText(ui.screen, CellIndex(column, R))) << column;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InputFieldText, ::testing::ValuesIn(textCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(InputFieldLimit, ANameNeverGrowsPast255BytesByHalfACharacter) {
  struct Case {
    std::string text;
    int cursor;
    std::string keys;
    std::string result;
  };
  const std::string a253(253, 'a');
  const std::string a254(254, 'a');
  const Case cases[] = {
      // One byte of room: the two bytes of é do not go in, nor a space for them.
      {a254, 254, eAcute + "{Enter}", a254},
      {a254, 254, "x" + eAcute + "{Enter}", a254 + "x"},
      {a253, 253, eAcute + "{Enter}", a253 + eAcute},
      // Inserting into a full name drops its last whole character.
      {a253 + eAcute, 0, "{Ins}z{Enter}", "z" + a253},
      {a253 + eAcute, 0, "{Ins}" + euro + "{Enter}", euro + std::string(252, 'a')},
  };
  for (const Case& c : cases) {
    Ui ui;
    testing_support::QueueKeyScript(ui.input, c.keys);
    KeyCode key = 0;
    TextString result = EditField(ui, 16, 5, Field, 79, 16 + c.cursor, MakeText(c.text), key);
    EXPECT_EQ(std::string(View(result)), c.result) << c.text.size() << " " << c.keys;
  }
}

TEST(InputFieldRandomEdits, Utf8StaysUtf8AndTheFieldShowsTheText) {
  // Random keys over UTF-8 text: whatever is moved, deleted, inserted or
  // overwritten, no character is ever split, the name stays within 255
  // bytes, and a text that fits is shown from its start, padded with blanks.
  const std::string keys[] = {
      "a",      " ",       eAcute,     euro,     zhong,    "e" + acute,
      "{Left}", "{Right}", "{BS}",     "{Del}",  "{Home}", "{End}",
      "{Ins}",  "{CLeft}", "{CRight}", "{CEnd}", "{CBS}",  "\xF0\x9F\x98\x80"};
  std::mt19937 random(255);
  for (int round = 0; round < 600; ++round) {
    Ui ui;
    testing_support::FillScreen(ui.screen, Sentinel, SentinelColor);
    ui.clearOnFirstKey = round % 3 == 0;
    std::string text;
    for (int i = static_cast<int>(random() % 6); i > 0; --i) text += keys[random() % 6];
    std::string script;
    for (int i = static_cast<int>(random() % 40); i > 0; --i)
      script += keys[random() % std::size(keys)];
    if (round % 50 == 0) text = std::string(250, 'x') + eAcute;  // near the byte limit
    testing_support::QueueKeyScript(ui.input, script + "{Enter}");
    KeyCode key = 0;
    int cursor = static_cast<int>(random() % 12);
    TextString result = EditField(ui, C, R, Field, E, C + cursor, MakeText(text), key);
    std::string_view edited = View(result);
    for (int i = 0; i < static_cast<int>(edited.size());) {
      Utf8Char c = DecodeUtf8(edited, i);
      ASSERT_TRUE(c.valid) << "from '" << text << "' with " << script << ": '" << edited << "'";
      i += c.length;
    }
    ASSERT_LE(edited.size(), 255u);
    ASSERT_GE(CursorColumn(ui.screen), C);
    ASSERT_LE(CursorColumn(ui.screen), E)
        << "from '" << text << "' at " << cursor << " with " << script << ": '" << edited << "'";
    for (int column : {C - 1, E + 1})
      ASSERT_EQ(CellChar(ui.screen, CellIndex(column, R)), Sentinel);
    int cells = TextCells(edited);
    if (cells < E - C + 1) {
      ASSERT_EQ(Shown(ui.screen),
                std::string(edited) + std::string(static_cast<size_t>(E - C + 1 - cells), ' '))
          << "from '" << text << "' with " << script;
    }
  }
}

}  // namespace
