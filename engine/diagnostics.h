// What a conversion tells about the lines it did not read the way their
// programmer meant: the names of the diagnostics (short and stable, for
// editors, scripts and the report), their severity, the record of one
// diagnostic, and its sentence.
//
// A diagnostic keeps the numbers its sentence is made from, never the
// sentence itself, so collecting one costs a few words and no allocation; the
// sentence is put together only when it is shown or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/strings.h"

enum class DiagnosticName : uint8_t {
  Incremental,
  Units,
  WorkOffset,
  ToolLength,
  Rotation,
  Polar,
  Subprogram,
  Macro,
  Semicolon,
  UnknownCode,
  ArcCentre,
  ArcRadius,
  ArcLinear,
  CycleRapid,
  ReferenceReturn,
  OffsetSetting,
  AfterEnd,
  CommentWords,
  ToolChangeMove,
  Wrapped,
  Saturated,
  UnreadableNumber,
  LineCut,
  EndMark,
  NotText,
  Empty,
};
inline constexpr int DiagnosticNameCount = static_cast<int>(DiagnosticName::Empty) + 1;

// Warnings are the diagnostics that can change the toolpath; notes tell of
// something programmed that the NCI file has no place for.
enum class DiagnosticSeverity : uint8_t { Warning, Note };

// Every sentence a diagnostic can have. Each belongs to one name and has one
// severity (see the table in diagnostics.cpp).
enum class DiagnosticForm : uint8_t {
  IncrementalPositions,    // G91
  AbsoluteAgain,           // G90 after G91
  UnitsProgrammed,         // G20/G21, the first of the file
  UnitsSwitched,           // G20/G21 changing the units in mid-program
  UnitsConverted,          // the same under --standard, which converts the values
  UnitsStartingAgain,      // --standard: back to the units the program started in
  WorkOffsetProgrammed,    // G54-G59
  ToolLengthProgrammed,    // G43/G44/G49
  RotationProgrammed,      // G68/G69
  ScalingProgrammed,       // G50/G51
  PolarProgrammed,         // G15/G16
  PolarWord,               // ^ or @
  SubprogramCall,          // M98, M97
  SubprogramReturn,        // M99
  MacroCall,               // G65
  SubprogramWord,          // O-word call, sub/endsub
  MacroParameter,          // #
  MacroExpression,         // [ ]
  SemicolonWords,          // text after ; read as words
  UnknownCodeIgnored,      // a G code the conversion ignores
  AbsoluteCentresIgnored,  // G90.1, which --standard reads
  ArcCentreMoved,          // the given centre is not the one used
  ArcDirectionReversed,    // the arc runs the other way than programmed
  ArcRadiiDiffer,          // start and end radius of an I/J/K arc differ
  ArcRadiusShort,          // R shorter than half the chord
  ArcWithoutRadius,        // written as a linear move
  RapidAfterCycle,         // G0 after a cycle: a cancel without the move
  RapidWithCancel,         // G0 and G80 in one block
  ReferenceReturnMove,     // G28/G30
  HomeStoreMove,           // G28.1/G30.1
  OffsetSettingMove,       // G10
  CoordinateShiftMove,     // G92, G52
  MachineCoordinateMove,   // G53
  LinesAfterEnd,           // lines after M2/M30
  LinesSkippedAfterEnd,    // the same under --standard, which skips them
  WordsAfterComment,       // words after ")" dropped
  ToolChangeWithMove,      // the move written only with the next record
  WordWrapped,             // S/T/D/H/O beyond 16 bits
  DwellSaturated,          // P beyond the record's range
  NumberUnreadable,        // a number text that cannot be read
  LineTooLong,             // more than 255 characters
  TextAfterEndMark,        // code 26 with more text after it
  ByteNotText,             // NUL or another byte plain text does not hold
  NoMotion,                // the file gives no motion record
};
inline constexpr int DiagnosticFormCount = static_cast<int>(DiagnosticForm::NoMotion) + 1;

// One diagnostic. The line is 1-based as an editor counts (CR LF, CR and LF
// each end a line), 0 for one about the whole file; the column is 1-based,
// 0 where none helps. letter and code name the word the sentence is about
// (G and 911 for G91.1: the code is held in tenths); count and the two
// values are the sentence's numbers. standard: raised under --standard,
// whose sentence tells what that reading did.
struct Diagnostic {
  uint32_t line = 0;
  uint16_t column = 0;
  DiagnosticForm form = DiagnosticForm::NoMotion;
  char letter = 0;
  int32_t code = 0;
  bool standard = false;
  int64_t count = 0;
  double value1 = 0;
  double value2 = 0;
};

// The short name as it is shown and written: "incremental", "arc-centre".
std::string_view DiagnosticNameText(DiagnosticName name);
// The name of a text, false when there is none of that name.
bool DiagnosticNameOfText(std::string_view text, DiagnosticName& name);
std::string_view DiagnosticSeverityText(DiagnosticSeverity severity);

DiagnosticName NameOfForm(DiagnosticForm form);
DiagnosticSeverity SeverityOfForm(DiagnosticForm form);
inline DiagnosticName NameOf(const Diagnostic& diagnostic) {
  return NameOfForm(diagnostic.form);
}
inline DiagnosticSeverity SeverityOf(const Diagnostic& diagnostic) {
  return SeverityOfForm(diagnostic.form);
}

// The one sentence of the diagnostic (without a full stop): in the default
// reading it says where --standard reads the line differently; under
// --standard (diagnostic.standard) it tells what that reading did.
TextString DiagnosticSentence(const Diagnostic& diagnostic);

// The 1-based column of the byte at byteOffset in the line as it was read:
// one more than the characters before it, where a well-formed UTF-8 sequence
// is one character and every other byte is one (so a line in a single-byte
// code page counts bytes). An offset past the line counts to its end.
int ColumnOfByte(std::string_view line, int byteOffset);
