#include "tui/input_field.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/test_support.h"
#include "tui/screen.h"

namespace {

using testing_support::QueueKeyScript;

constexpr unsigned char Sentinel = '.';
constexpr unsigned char SentinelColor = 0x1F;
constexpr unsigned char Field = 0x70;

std::string RowText(const Screen& screen, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(CellChar(screen, CellIndex(column, row)));
  }
  return text;
}

struct FieldRun {
  std::string text;
  KeyCode key;
  int cursorColumn;
  int cursorRow;
};

class InputFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::FillScreen(ui.screen, Sentinel, SentinelColor); }
  Ui ui;

  FieldRun Run(int column, int row, int endColumn, const std::string& text, int cursorIndex,
               std::string_view keys) {
    QueueKeyScript(ui.input, keys);
    KeyCode key = 0;
    TextString result =
        EditField(ui, column, row, Field, endColumn, column + cursorIndex, MakeText(text), key);
    return {std::string(View(result)), key, CursorColumn(ui.screen), CursorRow(ui.screen)};
  }

  // Every cell outside columns first..last of row keeps the sentinel; inside,
  // every cell has the field's attribute.
  void ExpectDrawnOnlyIn(int row, int first, int last) {
    for (int r = 1; r <= ScreenRows; ++r) {
      for (int c = 1; c <= ScreenColumns; ++c) {
        int i = CellIndex(c, r);
        if (r == row && c >= first && c <= last) {
          ASSERT_EQ(CellAttribute(ui.screen, i), Field) << "column " << c << " row " << r;
        } else {
          ASSERT_EQ(CellChar(ui.screen, i), Sentinel) << "column " << c << " row " << r;
          ASSERT_EQ(CellAttribute(ui.screen, i), SentinelColor) << "column " << c << " row " << r;
        }
      }
    }
  }
};

// A field of ten cells, columns 11 to 20 of row 5.
constexpr int C = 11;
constexpr int E = 20;
constexpr int R = 5;

struct FieldCase {
  const char* name;
  bool clearOnFirstKey;
  const char* text;
  int cursor;  // index into the text; the cursor starts at column C + cursor
  const char* keys;
  const char* resultText;
  int cursorColumn;
  const char* cells;  // columns C to E of row R afterwards
  KeyCode key;
  bool clearAfter;
};

const FieldCase fieldCases[] = {
    // First key replaces; anything else first keeps the text.
    {"FirstCharReplaces", true, "AB.NC", 5, "x{Enter}", "x", 12, "x         ", 13, false},
    {"EndThenCharAppends", true, "AB.NC", 5, "{End}x{Enter}", "AB.NCx", 17, "AB.NCx    ", 13,
     false},
    {"EnterAtOnceKeepsFlag", true, "AB.NC", 5, "{Enter}", "AB.NC", 16, "AB.NC     ", 13, true},
    {"EscKeepsFlag", true, "AB.NC", 5, "{Esc}", "AB.NC", 16, "AB.NC     ", 27, true},
    {"IgnoredCodeKeepsFlag", true, "abc", 3, "\xff{Enter}", "abc", 14, "abc       ", 13, true},
    {"LeftClearsFlag", true, "abc", 3, "{Left}x{Enter}", "abx", 14, "abx       ", 13, false},
    {"BackspaceClearsFlag", true, "abc", 3, "{BS}x{Enter}", "abx", 14, "abx       ", 13, false},
    {"InsClearsFlag", true, "abc", 3, "{Ins}x{Enter}", "abcx", 15, "abcx      ", 13, false},
    {"CtrlMIsIgnoredAndKeepsFlag", true, "abc", 3, "{CtrlM}{Enter}", "abc", 14, "abc       ", 13,
     true},
    // Overwrite and insert.
    {"OverwriteMiddle", false, "abcde", 2, "z{Enter}", "abzde", 14, "abzde     ", 13, false},
    {"InsertMiddle", false, "abcde", 1, "{Ins}z{Enter}", "azbcde", 13, "azbcde    ", 13, false},
    // A full field loses no character to the next one: it takes it by scrolling.
    {"InsertInFullFieldScrolls", false, "0123456789", 2, "{Ins}z{Enter}", "01z23456789", 14,
     "01z2345678", 13, false},
    {"InsertPastEnd", false, "ab", 2, "{Ins}{Right}x{Enter}", "ab x", 15, "ab x      ", 13, false},
    // Control characters that are no editing keys are not put into a name.
    {"TabIsNotTyped", false, "ab", 2, "{Tab}{Enter}", "ab", 13, "ab        ", 13, false},
    {"CtrlMHeldIsNotTyped", false, "ab", 2, "{CtrlM}{Enter}", "ab", 13, "ab        ", 13, false},
    {"CtrlAUWAreNotTyped", false, "ab", 2, "\x01\x15\x17\x1f{Enter}", "ab", 13, "ab        ", 13,
     false},
    // Typing past the end of the text and of the field.
    {"TenFillTheField", false, "", 0, "abcdefghij{Enter}", "abcdefghij", 20, "abcdefghij", 13,
     false},
    {"EleventhScrollsTheField", false, "", 0, "abcdefghijk{Enter}", "abcdefghijk", 20, "cdefghijk ",
     13, false},
    {"EndOnFullFieldThenTypeAppends", false, "0123456789", 0, "{End}x{Enter}", "0123456789x", 20,
     "23456789x ", 13, false},
    {"RightPastEndFillsGap", false, "ab", 2, "{Right}{Right}x{Enter}", "ab  x", 16, "ab  x     ",
     13, false},
    {"RightStopsAtLastCell", false, "ab", 2,
     "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}x{Enter}", "ab       x", 20,
     "ab       x", 13, false},
    // Cursor moves.
    {"HomeThenType", false, "abc", 3, "{Home}x{Enter}", "xbc", 12, "xbc       ", 13, false},
    {"LeftStopsAtFirstCell", false, "abc", 0, "{Left}x{Enter}", "xbc", 12, "xbc       ", 13, false},
    {"EndAfterShortText", false, "abc", 0, "{End}{Enter}", "abc", 14, "abc       ", 13, false},
    {"EndOnLastCharWhenOneShort", false, "012345678", 0, "{End}{Enter}", "012345678", 19,
     "012345678 ", 13, false},
    {"EndOnLastCharWhenFull", false, "0123456789", 0, "{End}{Enter}", "0123456789", 20,
     "0123456789", 13, false},
    {"WordLeftToWordStart", false, "ab cd ef", 4, "{CLeft}{Enter}", "ab cd ef", 14, "ab cd ef  ",
     13, false},
    {"WordLeftTwiceToFirstWord", false, "ab cd ef", 4, "{CLeft}{CLeft}{Enter}", "ab cd ef", 11,
     "ab cd ef  ", 13, false},
    {"WordLeftStaysAtFirstColumn", false, "ab cd ef", 4, "{CLeft}{CLeft}{CLeft}{Enter}", "ab cd ef",
     11, "ab cd ef  ", 13, false},
    {"WordLeftFromAfterText", false, "ab cd", 5, "{CLeft}{Enter}", "ab cd", 14, "ab cd     ", 13,
     false},
    {"WordRightToNextWord", false, "ab cd ef", 0, "{CRight}{Enter}", "ab cd ef", 14, "ab cd ef  ",
     13, false},
    {"WordRightFromLastWord", false, "ab cd ef", 6, "{CRight}{Enter}", "ab cd ef", 18, "ab cd ef  ",
     13, false},
    {"WordRightBeyondTextStays", false, "ab", 2, "{Right}{CRight}{Enter}", "ab", 14, "ab        ",
     13, false},
    // Deleting.
    {"BackspaceAtStartDoesNothing", false, "abc", 0, "{BS}{Enter}", "abc", 11, "abc       ", 13,
     false},
    {"BackspaceAfterLast", false, "abc", 3, "{BS}{Enter}", "ab", 13, "ab        ", 13, false},
    {"BackspaceMiddle", false, "abcd", 2, "{BS}{Enter}", "acd", 12, "acd       ", 13, false},
    {"BackspacePastEnd", false, "abc", 3, "{Right}{Right}{BS}{BS}{BS}{Enter}", "ab", 13,
     "ab        ", 13, false},
    {"DeleteToStart", false, "abcdef", 3, "{CBS}{Enter}", "def", 11, "def       ", 13, false},
    {"DeleteToStartAtFirstCell", false, "abc", 0, "{CBS}{Enter}", "abc", 11, "abc       ", 13,
     false},
    {"CtrlEndDeletesToEnd", false, "abcdef", 2, "{CEnd}{Enter}", "ab", 13, "ab        ", 13, false},
    {"CtrlEnterDeletesToEnd", false, "abcdef", 2, "{CEnt}{Enter}", "ab", 13, "ab        ", 13,
     false},
    {"DelUnderCursor", false, "abcdef", 2, "{Del}{Enter}", "abdef", 13, "abdef     ", 13, false},
    {"DelPastEndChangesNothing", false, "abc", 3, "{Right}{Del}{Enter}", "abc", 15, "abc       ",
     13, false},
    // Ending keys return their scan code with the text as edited.
    {"UpEnds", false, "ab", 2, "c{Up}", "abc", 14, "abc       ", 72, false},
    {"DownEnds", false, "ab", 2, "{Down}", "ab", 13, "ab        ", 80, false},
    {"F1Ends", false, "ab", 2, "{BS}{F1}", "a", 12, "a         ", 59, false},
    {"PgDnEnds", false, "ab", 2, "{PgDn}", "ab", 13, "ab        ", 81, false},
    {"AltXEnds", false, "ab", 2, "{AltX}", "ab", 13, "ab        ", 45, false},
    {"ShiftF8Ignored", false, "abc", 3, "{SF8}{Enter}", "abc", 14, "abc       ", 13, false},
};

class InputFieldCases : public InputFieldTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(InputFieldCases, EditsTextCursorAndCells) {
  const FieldCase& c = GetParam();
  ui.clearOnFirstKey = c.clearOnFirstKey;
  FieldRun run = Run(C, R, E, c.text, c.cursor, c.keys);
  EXPECT_EQ(run.text, c.resultText);
  EXPECT_EQ(run.key, c.key);
  EXPECT_EQ(run.cursorColumn, c.cursorColumn);
  EXPECT_EQ(run.cursorRow, R);
  EXPECT_EQ(RowText(ui.screen, R, C, E), c.cells);
  EXPECT_EQ(ui.clearOnFirstKey, c.clearAfter);
  ExpectDrawnOnlyIn(R, C, E);
}

INSTANTIATE_TEST_SUITE_P(Table, InputFieldCases, ::testing::ValuesIn(fieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(InputFieldTest, EndingKeySetIsExactlyTheListedScanCodes) {
  auto ends = [](int scan) {
    return (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50) ||
           (scan >= 59 && scan <= 68) || (scan >= 84 && scan <= 90) ||
           (scan >= 92 && scan <= 113) || scan == 72 || scan == 73 || scan == 80 || scan == 81 ||
           scan == 118 || scan == 132 ||
           // The ending test looks at the code alone.
           scan == 13 || scan == 27;
  };
  for (int scan = 0; scan <= 255; ++scan) {
    QueueExtendedKey(ui.input, static_cast<unsigned char>(scan));
    QueueKey(ui.input, 13);
    KeyCode key = 0;
    EditField(ui, C, R, Field, E, C + 2, MakeText("ab"), key);
    EXPECT_EQ(key, ends(scan) ? scan : 13) << "scan code " << scan;
    // An ending key leaves the Enter queued; take it.
    if (ends(scan)) ReadKeyCode(ui);
  }
}

TEST_F(InputFieldTest, InsToggleSetsCursorShapeAndNextCallStartsInOverwrite) {
  ui.colors.colorScreen = true;
  SetOutputWindow(ui.screen, 2, 10, 79, 22);
  FieldRun run = Run(C, R, E, "abc", 0, "{Ins}{Enter}");
  EXPECT_EQ(run.key, 13);
  // Block cursor (insert on) is left as last set.
  EXPECT_EQ(ui.screen.cursorStartLine, 1);
  EXPECT_EQ(ui.screen.cursorEndLine, 7);
  // The field works in screen coordinates and leaves the window full-screen.
  EXPECT_EQ(ui.screen.window.left, 1);
  EXPECT_EQ(ui.screen.window.top, 1);
  EXPECT_EQ(ui.screen.window.right, 80);
  EXPECT_EQ(ui.screen.window.bottom, 25);

  // Ins twice: underline again. A new call starts in overwrite mode with the underline.
  run = Run(C, R, E, "abc", 0, "{Ins}{Ins}{Enter}");
  EXPECT_EQ(ui.screen.cursorStartLine, 6);
  run = Run(C, R, E, "abc", 0, "{Ins}{Enter}");
  run = Run(C, R, E, "abc", 0, "z{Enter}");
  EXPECT_EQ(run.text, "zbc");
  EXPECT_EQ(ui.screen.cursorStartLine, 6);
  EXPECT_EQ(ui.screen.cursorEndLine, 7);
}

TEST_F(InputFieldTest, NoFixedEndReachesOneCellPastTheText) {
  FieldRun run = Run(10, 3, 0, "abc", 3, "d{Enter}");
  EXPECT_EQ(run.text, "abcd");
  EXPECT_EQ(run.cursorColumn, 14);
  // The start drew the text and one blank; typing drew only the cell under the cursor.
  EXPECT_EQ(RowText(ui.screen, 3, 10, 13), "abcd");
  ExpectDrawnOnlyIn(3, 10, 13);
}

TEST_F(InputFieldTest, NoFixedEndStopsAtTheScreenEdge) {
  // A text running past column 80 is shown through the cells up to column 80.
  FieldRun run = Run(70, 3, 0, "abcdefghijklmnopqrst", 20, "{Enter}");
  EXPECT_EQ(run.cursorColumn, 80);
  EXPECT_EQ(RowText(ui.screen, 3, 70, 80), "klmnopqrst ");
  ExpectDrawnOnlyIn(3, 70, 80);
}

// The prompts' field: columns 16 to 79 of row 5, 64 cells.
constexpr int PromptColumn = 16;
constexpr int PromptEnd = 79;
constexpr int PromptWidth = 64;

std::string LongName(int length) {
  std::string name = "/";
  for (int i = 1; i < length; ++i) name += static_cast<char>('a' + i % 26);
  return name;
}

std::string Padded(const std::string& text, int from, int width) {
  std::string cells;
  for (int i = from; i < from + width; ++i) {
    cells += i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : ' ';
  }
  return cells;
}

TEST_F(InputFieldTest, LongTextShowsItsTailWithTheCursorAfterIt) {
  std::string name = LongName(100);
  FieldRun run = Run(PromptColumn, R, PromptEnd, name, 100, "{Enter}");
  EXPECT_EQ(run.text, name);
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded(name, 37, PromptWidth));
  ExpectDrawnOnlyIn(R, PromptColumn, PromptEnd);
}

TEST_F(InputFieldTest, LongTextScrollsWithHomeEndAndRight) {
  std::string name = LongName(100);
  FieldRun run = Run(PromptColumn, R, PromptEnd, name, 100, "{Home}{Enter}");
  EXPECT_EQ(run.cursorColumn, PromptColumn);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded(name, 0, PromptWidth));

  run = Run(PromptColumn, R, PromptEnd, name, 100, "{Home}{End}{Enter}");
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded(name, 37, PromptWidth));

  std::string rights = "{Home}";
  for (int i = 0; i < 70; ++i) rights += "{Right}";
  run = Run(PromptColumn, R, PromptEnd, name, 100, rights + "{Enter}");
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded(name, 7, PromptWidth));
  // Back to the left edge of the view: the view does not move until the cursor leaves it.
  for (int i = 0; i < 63; ++i) rights += "{Left}";
  run = Run(PromptColumn, R, PromptEnd, name, 100, rights + "{Left}{Enter}");
  EXPECT_EQ(run.cursorColumn, PromptColumn);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded(name, 6, PromptWidth));
  ExpectDrawnOnlyIn(R, PromptColumn, PromptEnd);
}

TEST_F(InputFieldTest, LongTextTakesTypingAndInsertion) {
  std::string name = LongName(100);
  FieldRun run = Run(PromptColumn, R, PromptEnd, name, 100, "XY{Enter}");
  EXPECT_EQ(run.text, name + "XY");
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded(name + "XY", 39, PromptWidth));

  run = Run(PromptColumn, R, PromptEnd, name, 100, "{Home}{Ins}XY{Enter}");
  EXPECT_EQ(run.text, "XY" + name);
  EXPECT_EQ(run.cursorColumn, PromptColumn + 2);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded("XY" + name, 0, PromptWidth));
  ExpectDrawnOnlyIn(R, PromptColumn, PromptEnd);
}

TEST_F(InputFieldTest, NameTypedPastTheFieldsEndIsKeptWhole) {
  // A pasted or typed path longer than the 64 cells, into a cleared field:
  // every character reaches the text, and the view follows the cursor.
  std::string name = LongName(100);
  ui.clearOnFirstKey = true;
  FieldRun run = Run(PromptColumn, R, PromptEnd, "/old/*", 6, name + "{Enter}");
  EXPECT_EQ(run.text, name);
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded(name, 37, PromptWidth));
  // Home and editing inside the long text work as for an offered long name.
  run = Run(PromptColumn, R, PromptEnd, name, 100, "{Home}{Del}X{Enter}");
  EXPECT_EQ(run.text, "X" + name.substr(2));
  ExpectDrawnOnlyIn(R, PromptColumn, PromptEnd);
}

TEST_F(InputFieldTest, ExactlyFullTextKeepsTheCursorAfterItInsideTheField) {
  // The cursor after a 64-character text would stand on column 80, outside
  // the field; the view moves one cell instead, and typing appends.
  std::string name = LongName(PromptWidth);
  FieldRun run = Run(PromptColumn, R, PromptEnd, name, PromptWidth, "{Enter}");
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded(name, 1, PromptWidth));
  ExpectDrawnOnlyIn(R, PromptColumn, PromptEnd);

  run = Run(PromptColumn, R, PromptEnd, name, PromptWidth, "x{Enter}");
  EXPECT_EQ(run.text, name + "x");
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  ExpectDrawnOnlyIn(R, PromptColumn, PromptEnd);
}

TEST_F(InputFieldTest, LongTextShortenedBelowTheFieldEditsByTheFixedRules) {
  std::string name = LongName(100);
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += "{BS}";
  FieldRun run = Run(PromptColumn, R, PromptEnd, name, 100, keys + "{Enter}");
  EXPECT_EQ(run.text, name.substr(0, 60));
  EXPECT_EQ(run.cursorColumn, PromptColumn + 60);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd),
            Padded(name.substr(0, 60), 0, PromptWidth));

  // Fitting again, the fixed rules hold until the field is full; the next
  // characters make it scroll again instead of overwriting its last cell.
  run = Run(PromptColumn, R, PromptEnd, name, 100, keys + "abcd{Enter}");
  EXPECT_EQ(run.text, name.substr(0, 60) + "abcd");
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd),
            Padded(name.substr(0, 60) + "abcd", 0, PromptWidth));
  run = Run(PromptColumn, R, PromptEnd, name, 100, keys + "abcdef{Enter}");
  EXPECT_EQ(run.text, name.substr(0, 60) + "abcdef");
  EXPECT_EQ(run.cursorColumn, PromptEnd);

  // A first typed character replaces the long text and the view starts at its head.
  ui.clearOnFirstKey = true;
  run = Run(PromptColumn, R, PromptEnd, name, 100, "ab{Enter}");
  EXPECT_EQ(run.text, "ab");
  EXPECT_EQ(run.cursorColumn, PromptColumn + 2);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd), Padded("ab", 0, PromptWidth));
  ExpectDrawnOnlyIn(R, PromptColumn, PromptEnd);
}

TEST_F(InputFieldTest, DeletingTheTailOfALongTextPullsTheViewBack) {
  // Ten cells left of the end, Ctrl+End cuts the tail: the view moves left so
  // that it ends one cell past the shorter text instead of showing blanks.
  std::string name = LongName(100);
  std::string keys;
  for (int i = 0; i < 10; ++i) keys += "{Left}";
  FieldRun run = Run(PromptColumn, R, PromptEnd, name, 100, keys + "{CEnd}{Enter}");
  EXPECT_EQ(run.text, name.substr(0, 90));
  EXPECT_EQ(run.cursorColumn, PromptEnd);
  EXPECT_EQ(RowText(ui.screen, R, PromptColumn, PromptEnd),
            Padded(name.substr(0, 90), 27, PromptWidth));
}

TEST_F(InputFieldTest, RandomEditsOfLongTextsKeepTheCursorCellInView) {
  // Whatever the keys, the window shows a contiguous run of the text (blank
  // past its end) that holds the cursor cell, and nothing is drawn outside
  // the field. A marker typed last tells where the cursor stood.
  std::mt19937 random(20261222);
  const char* keyNames[] = {"{Home}",  "{End}",    "{Left}", "{Right}", "{Ins}", "{Del}",
                            "{CLeft}", "{CRight}", "{CEnd}", "{BS}",    "{CBS}", "{CEnt}",
                            "a",       "b",        " ",      "/"};
  for (int round = 0; round < 300; ++round) {
    SetUp();
    int length = std::uniform_int_distribution<int>(0, 200)(random);
    std::string name;
    for (int i = 0; i < length; ++i) name += "ab /."[random() % 5];
    std::string keys;
    int count = std::uniform_int_distribution<int>(1, 60)(random);
    for (int i = 0; i < count; ++i) {
      // Right and letters are weighted so that views also scroll far right.
      int pick = std::uniform_int_distribution<int>(0, 19)(random);
      keys += pick < 16 ? keyNames[pick] : (pick < 18 ? "{Right}" : "z");
    }
    ui.clearOnFirstKey = round % 7 == 0;
    FieldRun run = Run(PromptColumn, R, PromptEnd, name, length, keys + "@{Enter}");
    SCOPED_TRACE("round " + std::to_string(round) + " text '" + name + "' keys " + keys);
    size_t marker = run.text.find('@');
    ASSERT_NE(marker, std::string::npos);
    ASSERT_GE(run.cursorColumn, PromptColumn);
    ASSERT_LE(run.cursorColumn, PromptEnd);
    int q = static_cast<int>(marker) + 1;  // the marker's index, 1-based
    std::string cells = RowText(ui.screen, R, PromptColumn, PromptEnd);
    bool matched = false;
    // The cursor moved past the marker, or stayed on it in the field's last cell.
    for (int p : {q + 1, q}) {
      if (p == q && q != PromptWidth && q != MaxTextLength) continue;
      int offset = (p - 1) - (run.cursorColumn - PromptColumn);
      if (offset >= 0 && cells == Padded(run.text, offset, PromptWidth)) {
        matched = true;
        int n = static_cast<int>(run.text.size());
        if (n < PromptWidth && p <= PromptWidth) {
          EXPECT_EQ(offset, 0) << "a fitting text is shifted";
        }
      }
    }
    EXPECT_TRUE(matched) << "cells '" << cells << "' text '" << run.text << "' cursor "
                         << run.cursorColumn;
    ExpectDrawnOnlyIn(R, PromptColumn, PromptEnd);
    if (HasFailure()) break;
  }
}

}  // namespace
