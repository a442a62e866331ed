/*
 * Turns a diagnostic into what a user reads: its short name, its severity and one English
 * sentence. Two constant tables hold all the wording: one gives the text of each name, the other
 * ties each form to its name, severity and sentence pattern. DiagnosticSentence picks a pattern
 * and replaces its % markers with the fields of the diagnostic, through small helpers that format
 * numbers and letters. Names can also be looked up from their text, and a byte offset in a line
 * can be turned into a column. Nothing here keeps state between calls, so the functions can be
 * called in any order.
 */
#include "engine/diagnostics.h"

#include <cmath>
#include <cstdio>

#include "base/utf8.h"

namespace {

// Indexed by the value of DiagnosticName, so the texts must stand in the order of that enum. No
// compile-time check guards this order, as one does for the sentence table: a swapped pair would
// compile and give two names each other's text. DiagnosticNameOfText matches these same strings,
// so a changed spelling also changes what it accepts.
constexpr std::string_view nameTexts[DiagnosticNameCount] = {
    "incremental",       "units",       "work-offset",
    "tool-length",       "rotation",    "polar",
    "subprogram",        "macro",       "semicolon",
    "unknown-code",      "arc-centre",  "arc-radius",
    "arc-linear",        "cycle-rapid", "reference-return",
    "offset-setting",    "after-end",   "comment-words",
    "tool-change-move",  "wrapped",     "saturated",
    "unreadable-number", "line-cut",    "end-mark",
    "not-text",          "empty",
};

// One sentence: its name, its severity, and its text, in which %c stands
// for the code (letter and number), %l for the letter alone, %n for the
// count (%s gives "s" and %v "are" when it is not 1, else "" and "is"), %h
// for the option that gives the code's home position (--home for G28,
// --home2 for G30), %1 and %2 for the two values. The standard text is the
// sentence under --standard where that reading does something else than the
// default text says (empty: the same text).
struct FormEntry {
  DiagnosticForm form;
  DiagnosticName name;
  DiagnosticSeverity severity;
  std::string_view text;
  // Last and defaulted, so that a row whose sentence holds under both readings can leave it out.
  std::string_view standardText = {};
};

using enum DiagnosticForm;
// One-letter severities keep each row of the table below short.
constexpr DiagnosticSeverity W = DiagnosticSeverity::Warning;
constexpr DiagnosticSeverity N = DiagnosticSeverity::Note;

// Several forms may share one name, as the four units forms do, yet differ in severity. The
// markers in a row settle which fields its diagnostic must fill, and their meaning changes from
// row to row: in ArcCentreMoved %1 is a distance and %2 the radius, in ArcRadiusShort %1 is the
// radius and %2 half the chord. WordWrapped takes the programmed number from the count and the
// written one from the first value: letter S, count 70000 and value 4464 give "S70000 is beyond 16
// bits and is written as S4464".
constexpr FormEntry forms[DiagnosticFormCount] = {
    {IncrementalPositions, DiagnosticName::Incremental, W,
     "%c incremental positions are read as absolute (--standard adds them to the current "
     "position)"},
    {AbsoluteAgain, DiagnosticName::Incremental, N,
     "%c: absolute positions again; the ones before were read as absolute too (--standard read "
     "them as incremental)"},
    {UnitsProgrammed, DiagnosticName::Units, N,
     "%c units are not part of the NCI file: values are written as they stand"},
    {UnitsSwitched, DiagnosticName::Units, W,
     "%c switches the units in mid-program: the values that follow are written unconverted "
     "(--standard converts them into the units the program started in)"},
    {UnitsConverted, DiagnosticName::Units, N,
     "%c switches the units in mid-program: the values that follow are converted into the units "
     "the program started in"},
    {UnitsStartingAgain, DiagnosticName::Units, N,
     "%c switches back to the units the program started in: the values that follow are written "
     "as they stand"},
    {WorkOffsetProgrammed, DiagnosticName::WorkOffset, N,
     "%c work offset is not part of the NCI file: positions are written as programmed"},
    {ToolLengthProgrammed, DiagnosticName::ToolLength, N,
     "%c tool length offset is not part of the NCI file"},
    {RotationProgrammed, DiagnosticName::Rotation, N,
     "%c coordinate rotation is not applied: positions are written as programmed"},
    {ScalingProgrammed, DiagnosticName::Rotation, N,
     "%c scaling is not applied: positions are written as programmed"},
    {PolarProgrammed, DiagnosticName::Polar, N,
     "%c polar coordinates are not applied: X and Y are read as cartesian (--standard does not "
     "read them either)",
     "%c polar coordinates are not applied: X and Y are read as cartesian"},
    {PolarWord, DiagnosticName::Polar, N,
     "the polar word %l is not read (--standard does not read it either)",
     "the polar word %l is not read"},
    {SubprogramCall, DiagnosticName::Subprogram, W,
     "%c subprogram call is not followed; the line's other words are read as they stand "
     "(--standard does not follow it either)",
     "%c subprogram call is not followed; the line's other words are read as they stand"},
    {SubprogramReturn, DiagnosticName::Subprogram, W,
     "%c subprogram return is not followed; the line's other words are read as they stand "
     "(--standard does not follow it either)",
     "%c subprogram return is not followed; the line's other words are read as they stand"},
    {MacroCall, DiagnosticName::Subprogram, W,
     "%c macro call is not expanded; its arguments are read as words (--standard does not "
     "expand it either)",
     "%c macro call is not expanded; its arguments are read as words"},
    {SubprogramWord, DiagnosticName::Subprogram, W,
     "subprogram text is not followed; the words around it are read as they stand (--standard "
     "does not follow it either)",
     "subprogram text is not followed; the words around it are read as they stand"},
    {MacroParameter, DiagnosticName::Macro, W,
     "# parameter is not evaluated; the words around it are read as they stand (--standard "
     "does not evaluate it either)",
     "# parameter is not evaluated; the words around it are read as they stand"},
    {MacroExpression, DiagnosticName::Macro, W,
     "[ ] expression is not evaluated; the words around it are read as they stand (--standard "
     "does not evaluate it either)",
     "[ ] expression is not evaluated; the words around it are read as they stand"},
    {SemicolonWords, DiagnosticName::Semicolon, W,
     "text after ; is read as words (--standard reads it as a comment)"},
    {UnknownCodeIgnored, DiagnosticName::UnknownCode, N, "%c is ignored by the conversion"},
    {AbsoluteCentresIgnored, DiagnosticName::UnknownCode, N,
     "%c is ignored by the conversion (--standard reads the I, J, K that follow as the arc "
     "centre itself)"},
    {ArcCentreMoved, DiagnosticName::ArcCentre, W,
     "the arc's centre is written %1 away from the given one (radius %2): it is rebuilt from "
     "the chord, the radius and the sign of I (--standard uses the given centre)"},
    {ArcDirectionReversed, DiagnosticName::ArcCentre, W,
     "%c arc is written running the other way (--standard keeps the programmed direction)"},
    {ArcRadiiDiffer, DiagnosticName::ArcRadius, W,
     "the arc's end radius differs from its start radius %2 by %1 (--standard keeps the given "
     "centre)",
     "the arc's end radius differs from its start radius %2 by %1: the given centre is kept"},
    {ArcRadiusShort, DiagnosticName::ArcRadius, W,
     "R%1 is shorter than half the chord, %2: the centre is moved off the chord (--standard "
     "places it at the middle of the chord)",
     "R%1 is shorter than half the chord, %2: the centre is placed at the middle of the chord"},
    {ArcWithoutRadius, DiagnosticName::ArcLinear, W,
     "%c arc without I, J, K or R is written as a linear move"},
    {RapidAfterCycle, DiagnosticName::CycleRapid, W,
     "G0 right after a canned cycle is written as a cycle cancel without its move (--standard "
     "writes the cancel, then the rapid)"},
    {RapidWithCancel, DiagnosticName::CycleRapid, W,
     "G0 and G80 in one block: the move is lost (--standard writes the cancel, then the move)"},
    {ReferenceReturnMove, DiagnosticName::ReferenceReturn, W,
     "%c reference return: the line's words are converted as a move, where the machine goes "
     "home (--standard moves to the --home position, or writes no move)",
     "%c reference return writes no move without %h: the machine went elsewhere, and the moves "
     "that follow start where the tool was before"},
    {HomeStoreMove, DiagnosticName::ReferenceReturn, W,
     "%c stores the reference position, but the line's words are converted as a move "
     "(--standard writes no move)"},
    {OffsetSettingMove, DiagnosticName::OffsetSetting, W,
     "%c sets an offset, but the line's words are converted as a move (--standard writes no "
     "move)"},
    {CoordinateShiftMove, DiagnosticName::OffsetSetting, W,
     "%c shifts the coordinates, but the line's words are converted as a move (--standard "
     "writes no move and shifts the moves that follow)"},
    {MachineCoordinateMove, DiagnosticName::OffsetSetting, W,
     "%c machine coordinates are not known: the line's words are converted as an ordinary move "
     "in the modal motion (--standard writes a move in machine coordinates)"},
    {LinesAfterEnd, DiagnosticName::AfterEnd, W,
     "%n line%s after %c %v still converted (--standard skips them)"},
    {LinesSkippedAfterEnd, DiagnosticName::AfterEnd, N,
     "%n line%s after %c %v skipped, as controls do"},
    {WordsAfterComment, DiagnosticName::CommentWords, W,
     "words after the closing parenthesis are dropped (--standard reads them)"},
    {ToolChangeWithMove, DiagnosticName::ToolChangeMove, N,
     "the move on this tool-change line is written only with the next record"},
    {WordWrapped, DiagnosticName::Wrapped, W, "%l%n is beyond 16 bits and is written as %l%1"},
    {DwellSaturated, DiagnosticName::Saturated, W,
     "the dwell P%1 is beyond the record's range and is written as %2"},
    {NumberUnreadable, DiagnosticName::UnreadableNumber, W,
     "the number of the %l word cannot be read: the %l value stays as it was"},
    {LineTooLong, DiagnosticName::LineCut, W,
     "the line is %n characters long: only the first 255 are read"},
    {TextAfterEndMark, DiagnosticName::EndMark, W,
     "code 26 ends the input here: %n more bytes are not converted"},
    {ByteNotText, DiagnosticName::NotText, W,
     "a byte of code %n is not text: it is dropped from the line"},
    {NoMotion, DiagnosticName::Empty, W,
     "the file gives no motion record: the NCI file holds only the end record"},
};

// Runs at compile time. EntryOf uses a form's value as its row index, so a form added in the
// middle of the enum without its row in the same place would give every later form the wrong
// sentence. A row left out altogether is caught too: the array is then filled up with an entry
// whose form is 0, which does not match its index.
constexpr bool FormTableInOrder() {
  for (int n = 0; n < DiagnosticFormCount; ++n) {
    if (static_cast<int>(forms[n].form) != n) return false;
  }
  return true;
}
static_assert(FormTableInOrder(), "the sentence table follows DiagnosticForm");

// The index is checked because an enum can hold a value outside its enumerators. Such a value gets
// the NoMotion row, so callers always receive a valid reference into the constant table.
const FormEntry& EntryOf(DiagnosticForm form) {
  int n = static_cast<int>(form);
  return forms[n >= 0 && n < DiagnosticFormCount ? n : static_cast<int>(NoMotion)];
}

void AppendInteger(TextString& text, int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so 24 leave room for the
  // terminating zero.
  char digits[24];
  int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  AppendText(text, std::string_view(digits, static_cast<size_t>(length)));
}

// At most four decimals, no zeros that carry nothing, no exponent for the
// values a program holds.
void AppendValue(TextString& text, double value) {
  // Below 1e15 the fixed notation needs at most 22 characters (sign, 16 digits, point, four
  // decimals), well within the buffer.
  char digits[64];
  int length;
  // Infinities and NaN have no decimals to trim, and huge values would print as long rows of
  // digits, so both take the short general format and skip the trimming.
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) {
    length = std::snprintf(digits, sizeof digits, "%.6g", value);
  } else {
    // Always prints four decimals, so the zeros stripped next all lie after the point: 100 becomes
    // "100.0000", then "100.", then "100", and its own zeros stay. 2.5 becomes "2.5000", then
    // "2.5".
    length = std::snprintf(digits, sizeof digits, "%.4f", value);
    while (length > 0 && digits[length - 1] == '0') --length;
    if (length > 0 && digits[length - 1] == '.') --length;
    // A tiny negative value rounds to "-0.0000" and is trimmed to "-0"; the sign is dropped so
    // that it reads "0".
    if (length == 2 && digits[0] == '-' && digits[1] == '0') {
      digits[0] = '0';
      length = 1;
    }
  }
  AppendText(text, std::string_view(digits, static_cast<size_t>(length)));
}

// A letter of 0 means the diagnostic has none; skipping it keeps a zero byte out of the sentence.
void AppendLetter(TextString& text, char letter) {
  if (letter != 0) AppendChar(text, static_cast<unsigned char>(letter));
}

}  // namespace

// The view points at a string literal, so it stays valid for the whole run. A value outside the
// enum gives "?", which DiagnosticNameOfText does not turn back into a name.
std::string_view DiagnosticNameText(DiagnosticName name) {
  int n = static_cast<int>(name);
  return n >= 0 && n < DiagnosticNameCount ? nameTexts[n] : std::string_view("?");
}

// The inverse of DiagnosticNameText. The match is exact, case included; when nothing matches, name
// is left as the caller set it.
bool DiagnosticNameOfText(std::string_view text, DiagnosticName& name) {
  for (int n = 0; n < DiagnosticNameCount; ++n) {
    if (nameTexts[n] == text) {
      name = static_cast<DiagnosticName>(n);
      return true;
    }
  }
  return false;
}

std::string_view DiagnosticSeverityText(DiagnosticSeverity severity) {
  return severity == DiagnosticSeverity::Warning ? "warning" : "note";
}

// Goes through EntryOf, so a value outside the enum is named as NoMotion is, "empty".
DiagnosticName NameOfForm(DiagnosticForm form) {
  return EntryOf(form).name;
}

DiagnosticSeverity SeverityOfForm(DiagnosticForm form) {
  return EntryOf(form).severity;
}

// Walks the chosen pattern once, copying plain characters and filling in each marker. Inserted
// text is not scanned again, so a filled-in value can't act as a marker.
TextString DiagnosticSentence(const Diagnostic& diagnostic) {
  const FormEntry& entry = EntryOf(diagnostic.form);
  // The standard text is used only when the diagnostic was made under that reading and the row has
  // one; an empty one means the default text holds for both.
  std::string_view text =
      diagnostic.standard && !entry.standardText.empty() ? entry.standardText : entry.text;
  TextString sentence;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A % as the very last character is copied as it stands, since reading its marker would run
    // past the end of the text.
    if (c != '%' || i + 1 == text.size()) {
      AppendChar(sentence, static_cast<unsigned char>(c));
      continue;
    }
    switch (text[++i]) {
      case 'c':
        AppendLetter(sentence, diagnostic.letter);
        // Codes are held in tenths, so 540 prints as G54 and 541 as G54.1.
        AppendInteger(sentence, diagnostic.code / 10);
        if (diagnostic.code % 10 != 0) {
          AppendChar(sentence, '.');
          // The remainder takes the sign of the code, and the whole part has already printed it:
          // -15 gives "-1" and then ".5", not ".-5".
          AppendInteger(sentence, std::abs(diagnostic.code % 10));
        }
        break;
      case 'l':
        AppendLetter(sentence, diagnostic.letter);
        break;
      case 'h':
        // In tenths G30 is 300, and 300 / 100 is 3, while G28 is 280 and gives 2. Codes with a
        // decimal follow their whole number: 301 also gives 3.
        AppendText(sentence, diagnostic.code / 100 == 3 ? "--home2" : "--home");
        break;
      case 'n':
        AppendInteger(sentence, diagnostic.count);
        break;
      case 's':
        // Zero takes the plural as well: "0 lines", "1 line", "2 lines". The %v marker follows the
        // same rule, so noun and verb agree.
        if (diagnostic.count != 1) AppendChar(sentence, 's');
        break;
      case 'v':
        AppendText(sentence, diagnostic.count == 1 ? "is" : "are");
        break;
      case '1':
        AppendValue(sentence, diagnostic.value1);
        break;
      case '2':
        AppendValue(sentence, diagnostic.value2);
        break;
      default:
        // An unknown marker is written out with its %, so a mistyped one shows in the sentence
        // instead of vanishing.
        AppendChar(sentence, '%');
        AppendChar(sentence, static_cast<unsigned char>(text[i]));
        break;
    }
  }
  return sentence;
}

// Columns start at 1 and count characters, not bytes. In "aé5" the 5 is at byte 3, because é takes
// two bytes, and the result is column 3.
int ColumnOfByte(std::string_view line, int byteOffset) {
  // Offsets outside the line are clamped: a negative one gives column 1, one past the end gives
  // the column just after the last character.
  int end = byteOffset < 0 ? 0 : byteOffset;
  if (end > static_cast<int>(line.size())) end = static_cast<int>(line.size());
  // Plain ASCII first: one byte a character.
  int i = 0;
  while (i < end && static_cast<unsigned char>(line[static_cast<size_t>(i)]) < 0x80) ++i;
  // The ASCII run gave one character a byte, so the count so far equals the offset reached; a line
  // of plain ASCII is finished here and decodes nothing.
  int characters = i;
  // Each step moves on by the decoded length, so the loop relies on that being at least 1. The
  // whole line is passed, not just the part before end, so a character that straddles end is
  // decoded complete and counted as passed.
  for (; i < end; ++characters) i += DecodeUtf8(line, i).length;
  return characters + 1;
}
