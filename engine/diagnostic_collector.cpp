#include "engine/diagnostic_collector.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/block_reader.h"
#include "engine/nci_writer.h"

namespace {

// What a G code is to the diagnostics, by its number in tenths.
enum class CodeKind : uint8_t {
  Silent,
  Incremental,
  Absolute,
  Units,
  WorkOffset,
  ToolLength,
  Rotation,
  Scaling,
  Polar,
  MacroCall,
  ReferenceReturn,
  HomeStore,
  CentreMode,
  OffsetSetting,
  CoordinateShift,
  MachineCoordinates,
  Unknown,
};

bool IsSilentMotionOrMode(int whole) {
  return (whole >= 0 && whole <= 4) || (whole >= 17 && whole <= 19) ||
         (whole >= 40 && whole <= 42) || (whole >= 73 && whole <= 89) || whole == 94 ||
         whole == 98 || whole == 99;
}

CodeKind GCodeKind(int tenths) {
  int whole = tenths / 10;
  bool plain = tenths % 10 == 0;
  if (plain && IsSilentMotionOrMode(whole)) return CodeKind::Silent;
  if (tenths == 900) return CodeKind::Absolute;
  if (tenths == 901 || tenths == 911) return CodeKind::CentreMode;
  if (tenths == 281 || tenths == 301) return CodeKind::HomeStore;
  if (tenths == 910) return CodeKind::Incremental;
  if (tenths == 200 || tenths == 210) return CodeKind::Units;
  if (whole >= 54 && whole <= 59) return CodeKind::WorkOffset;
  if (whole == 43 || whole == 44 || tenths == 490) return CodeKind::ToolLength;
  if (tenths == 680 || tenths == 690) return CodeKind::Rotation;
  if (whole == 50 || whole == 51) return CodeKind::Scaling;
  if (tenths == 150 || tenths == 160) return CodeKind::Polar;
  if (whole == 65 || tenths == 660 || tenths == 670) return CodeKind::MacroCall;
  if (whole == 28 || whole == 30) return CodeKind::ReferenceReturn;
  if (tenths == 100) return CodeKind::OffsetSetting;
  if (whole == 92 || tenths == 520) return CodeKind::CoordinateShift;
  if (tenths == 530) return CodeKind::MachineCoordinates;
  return CodeKind::Unknown;
}

double Hypot(double a, double b) {
  return std::sqrt(a * a + b * b);
}

bool IsMotion(int code) {
  return (code >= 0 && code <= 3) || (code >= 73 && code <= 76) || code == 80 ||
         (code >= 81 && code <= 89);
}

// What the standard reading reads as its programmer meant.
bool StandardReadingGetsRight(const DiagnosticCollector& c, const Diagnostic& diagnostic) {
  switch (diagnostic.form) {
    case DiagnosticForm::IncrementalPositions:
    case DiagnosticForm::AbsoluteAgain:
    case DiagnosticForm::OffsetSettingMove:
    case DiagnosticForm::CoordinateShiftMove:
    case DiagnosticForm::MachineCoordinateMove:
    case DiagnosticForm::SemicolonWords:
    case DiagnosticForm::WordsAfterComment:
    case DiagnosticForm::RapidAfterCycle:
    case DiagnosticForm::RapidWithCancel:
    case DiagnosticForm::ArcCentreMoved:
    case DiagnosticForm::ArcDirectionReversed:
    case DiagnosticForm::HomeStoreMove:
    case DiagnosticForm::AbsoluteCentresIgnored:
      return true;
    case DiagnosticForm::ReferenceReturnMove:
      return diagnostic.code / 10 == 28 ? c.homeGiven : c.home2Given;
    default:
      return false;
  }
}

void Report(DiagnosticCollector& c, Diagnostic diagnostic) {
  if (c.standardReading && StandardReadingGetsRight(c, diagnostic)) return;
  diagnostic.standard = c.standardReading;
  AddDiagnosticToSummary(c.summary, diagnostic);
  if (c.sink.report != nullptr) c.sink.report(c.sink.context, diagnostic);
}

uint16_t ColumnAt(const DiagnosticCollector& c, int offset) {
  return static_cast<uint16_t>(ColumnOfByte(View(*c.line), offset));
}

// The form at the line's byte, with the word's letter and code.
void ReportAt(DiagnosticCollector& c, DiagnosticForm form, int offset, char letter = 0,
              int32_t code = 0) {
  Diagnostic diagnostic;
  diagnostic.line = c.lineNumber;
  diagnostic.column = offset == NoMark ? 0 : ColumnAt(c, offset);
  diagnostic.form = form;
  diagnostic.letter = letter;
  diagnostic.code = code;
  Report(c, diagnostic);
}

// True the first time a G code is noted in the file.
bool FirstNote(DiagnosticCollector& c, int tenths) {
  if (tenths < 0 || tenths >= 1000) return true;
  uint64_t bit = 1ull << (tenths % 64);
  uint64_t& word = c.notedCodes[tenths / 64];
  if (word & bit) return false;
  word |= bit;
  return true;
}

bool HasAxisWord(const LineScan& scan) {
  for (int n = 0; n < scan.wordCount; ++n) {
    char letter = scan.words[n].letter;
    if (letter == 'X' || letter == 'Y' || letter == 'Z') return true;
  }
  return false;
}

void CheckGCode(DiagnosticCollector& c, const ScannedWord& word, int tenths, bool axisWords) {
  int at = word.offset;
  switch (GCodeKind(tenths)) {
    case CodeKind::Silent:
      break;
    case CodeKind::Incremental:
      ReportAt(c, DiagnosticForm::IncrementalPositions, at, 'G', tenths);
      c.incremental = true;
      break;
    case CodeKind::Absolute:
      if (c.incremental) ReportAt(c, DiagnosticForm::AbsoluteAgain, at, 'G', tenths);
      c.incremental = false;
      break;
    case CodeKind::Units:
      if (c.unitsCode != 0 && c.unitsCode != tenths) {
        // The standard reading converts what follows into the starting units.
        DiagnosticForm form = !c.standardReading           ? DiagnosticForm::UnitsSwitched
                              : tenths == c.startUnitsCode ? DiagnosticForm::UnitsStartingAgain
                                                           : DiagnosticForm::UnitsConverted;
        ReportAt(c, form, at, 'G', tenths);
      } else if (FirstNote(c, tenths)) {
        ReportAt(c, DiagnosticForm::UnitsProgrammed, at, 'G', tenths);
      }
      if (c.startUnitsCode == 0) c.startUnitsCode = tenths;
      c.unitsCode = tenths;
      break;
    case CodeKind::WorkOffset:
      if (FirstNote(c, tenths)) ReportAt(c, DiagnosticForm::WorkOffsetProgrammed, at, 'G', tenths);
      break;
    case CodeKind::ToolLength:
      if (FirstNote(c, tenths)) ReportAt(c, DiagnosticForm::ToolLengthProgrammed, at, 'G', tenths);
      break;
    case CodeKind::Rotation:
      if (FirstNote(c, tenths)) ReportAt(c, DiagnosticForm::RotationProgrammed, at, 'G', tenths);
      break;
    case CodeKind::Scaling:
      if (FirstNote(c, tenths)) ReportAt(c, DiagnosticForm::ScalingProgrammed, at, 'G', tenths);
      break;
    case CodeKind::Polar:
      if (FirstNote(c, tenths)) ReportAt(c, DiagnosticForm::PolarProgrammed, at, 'G', tenths);
      break;
    case CodeKind::MacroCall:
      ReportAt(c, DiagnosticForm::MacroCall, at, 'G', tenths);
      break;
    case CodeKind::ReferenceReturn:
      ReportAt(c, DiagnosticForm::ReferenceReturnMove, at, 'G', tenths);
      break;
    case CodeKind::HomeStore:
      if (axisWords) ReportAt(c, DiagnosticForm::HomeStoreMove, at, 'G', tenths);
      break;
    case CodeKind::CentreMode:
      // The standard reading reads both; the default reading ignores them.
      if (!c.standardReading && FirstNote(c, tenths)) {
        ReportAt(c,
                 tenths == 901 ? DiagnosticForm::AbsoluteCentresIgnored
                               : DiagnosticForm::UnknownCodeIgnored,
                 at, 'G', tenths);
      }
      break;
    case CodeKind::OffsetSetting:
      if (axisWords) ReportAt(c, DiagnosticForm::OffsetSettingMove, at, 'G', tenths);
      break;
    case CodeKind::CoordinateShift:
      if (axisWords) ReportAt(c, DiagnosticForm::CoordinateShiftMove, at, 'G', tenths);
      break;
    case CodeKind::MachineCoordinates:
      if (axisWords) ReportAt(c, DiagnosticForm::MachineCoordinateMove, at, 'G', tenths);
      break;
    case CodeKind::Unknown:
      if (FirstNote(c, tenths)) ReportAt(c, DiagnosticForm::UnknownCodeIgnored, at, 'G', tenths);
      break;
  }
}

// A number that cannot be read, unless another diagnostic of the line says
// why: text after ";" read as words (a comment's "SIMPLE" is five words
// without numbers), a parameter or an expression.
void ReportUnreadable(DiagnosticCollector& c, const ScannedWord& word) {
  const LineScan& scan = c.scan;
  if (scan.semicolon != NoMark && word.offset > scan.semicolon) return;
  if (scan.parameter != NoMark || scan.expression != NoMark) return;
  if (scan.subprogramWord != NoMark) return;
  ReportAt(c, DiagnosticForm::NumberUnreadable, word.offset, word.letter);
}

void CheckIntegerWord(DiagnosticCollector& c, const ScannedWord& word, std::string_view text) {
  // The conversion reads the digits alone, as ReadIntegerText does.
  uint64_t value = 0;
  bool anyDigit = false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') continue;
    anyDigit = true;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
    if (value > INT32_MAX) break;
  }
  if (!anyDigit || value > INT32_MAX) {
    ReportUnreadable(c, word);
    return;
  }
  if (value > 32767) {
    Diagnostic diagnostic;
    diagnostic.line = c.lineNumber;
    diagnostic.column = ColumnAt(c, word.offset);
    diagnostic.form = DiagnosticForm::WordWrapped;
    diagnostic.letter = word.letter;
    diagnostic.count = static_cast<int64_t>(value);
    diagnostic.value1 = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
    Report(c, diagnostic);
  }
}

// The words of a scanned line, in order: codes, integer and real words.
void CheckWords(DiagnosticCollector& c) {
  const LineScan& scan = c.scan;
  bool axisWords = HasAxisWord(scan);
  bool seenLetter[26] = {};
  for (int n = 0; n < scan.wordCount; ++n) {
    const ScannedWord& word = scan.words[n];
    std::string_view text = WordNumberText(scan, word);
    bool first = !seenLetter[word.letter - 'A'];
    seenLetter[word.letter - 'A'] = true;
    switch (word.letter) {
      case 'G': {
        int tenths;
        if (!ReadCodeTenths(text, tenths)) {
          ReportUnreadable(c, word);
          break;
        }
        if (tenths % 10 == 0 && IsMotion(tenths / 10)) c.programmedMotion = tenths / 10;
        CheckGCode(c, word, tenths, axisWords);
        break;
      }
      case 'M': {
        int tenths;
        if (!ReadCodeTenths(text, tenths)) {
          ReportUnreadable(c, word);
          break;
        }
        if (tenths == 980 || tenths == 970) {
          ReportAt(c, DiagnosticForm::SubprogramCall, word.offset, 'M', tenths);
        } else if (tenths == 990) {
          ReportAt(c, DiagnosticForm::SubprogramReturn, word.offset, 'M', tenths);
        } else if ((tenths == 20 || tenths == 300) && c.endCode == 0) {
          c.endCode = tenths;
          c.endLine = c.lineNumber;
        }
        break;
      }
      case 'O':
        // A subprogram keyword or a <name> stands where the number would.
        if (scan.subprogramWord == NoMark && first) CheckIntegerWord(c, word, text);
        break;
      case 'D':
      case 'H':
      case 'S':
      case 'T':
        if (first) CheckIntegerWord(c, word, text);
        break;
      case 'F':
      case 'I':
      case 'J':
      case 'K':
      case 'P':
      case 'Q':
      case 'R':
      case 'X':
      case 'Y':
      case 'Z': {
        if (!first) break;
        double value = 0;
        if (!ReadRealText(text, value)) {
          ReportUnreadable(c, word);
        } else if (word.letter == 'P' && DwellOf(value) != std::trunc(std::round(value) / 1000.0)) {
          Diagnostic diagnostic;
          diagnostic.line = c.lineNumber;
          diagnostic.column = ColumnAt(c, word.offset);
          diagnostic.form = DiagnosticForm::DwellSaturated;
          diagnostic.value1 = value;
          diagnostic.value2 = DwellOf(value);
          Report(c, diagnostic);
        }
        break;
      }
      default:
        break;
    }
  }
}

void ScanIfNeeded(DiagnosticCollector& c) {
  if (c.scanned) return;
  ScanLine(View(*c.line), c.scan, c.standardReading);
  c.scanned = true;
}

bool LineHasCode(const LineScan& scan, char letter, int tenths) {
  for (int n = 0; n < scan.wordCount; ++n) {
    int read;
    if (scan.words[n].letter == letter &&
        ReadCodeTenths(WordNumberText(scan, scan.words[n]), read) && read == tenths) {
      return true;
    }
  }
  return false;
}

// The words of the line read as the conversion reads them.
bool FindRealWord(const LineScan& scan, char letter, double& value) {
  for (int n = 0; n < scan.wordCount; ++n) {
    if (scan.words[n].letter != letter) continue;
    double read = 0;
    if (!ReadRealText(WordNumberText(scan, scan.words[n]), read)) return false;
    value = read;
    return true;
  }
  return false;
}

struct PlaneAxes {
  char first, second;  // the offset letters
};

PlaneAxes AxesOf(NciPlane plane) {
  switch (plane) {
    case NciPlane::XZ:
      return {'I', 'K'};
    case NciPlane::YZ:
      return {'J', 'K'};
    default:
      return {'I', 'J'};
  }
}

void InPlane(NciPlane plane, double x, double y, double z, double& a, double& b) {
  switch (plane) {
    case NciPlane::XZ:
      a = x, b = z;
      break;
    case NciPlane::YZ:
      a = y, b = z;
      break;
    default:
      a = x, b = y;
      break;
  }
}

// The column of the first word with one of the letters, worked out only
// now that a diagnostic is reported; 0 when the line has none. Every letter
// before a comment starts a word, as the block reader reads it, so the
// line's bytes are looked at directly. (The arcs' centre and direction, a
// warning on as many as one arc in six of some CAM programs, go without:
// their column would cost the usual conversion about a part in a hundred.)
uint16_t ColumnOfWord(DiagnosticCollector& c, std::string_view letters) {
  uint32_t wanted = 0;
  for (char letter : letters) wanted |= 1u << (letter - 'A');
  const char* chars = c.line->chars;
  for (int i = 0; i < c.line->length; ++i) {
    unsigned upper = static_cast<unsigned char>(chars[i]) & ~0x20u;  // a-z to A-Z
    unsigned char byte = static_cast<unsigned char>(chars[i]);
    if (byte == '(' || byte == '!') break;
    if (upper - 'A' < 26 && (wanted >> (upper - 'A') & 1u)) return ColumnAt(c, i);
  }
  return 0;
}

// An arc in its plane: where it starts and ends, the centre the
// conversion used, and the arc words as given (has: the offset word given).
struct PlaneArc {
  NciPlane plane;
  bool clockwise;  // as written
  double startA, startB, endA, endB, usedA, usedB;
  double offsetA, offsetB, radius;
  bool hasA, hasB;
};

// The larger of two, as std::fmax (a NaN gives the other one).
double Larger(double a, double b) {
  if (b != b) return a;
  return a > b ? a : b;
}

// Whether a or b is other than zero (a NaN is), as a != 0 || b != 0 tells,
// from their bits: shifted left, only a zero of either sign leaves none.
bool NotZero(double a, double b) {
  return ((std::bit_cast<uint64_t>(a) | std::bit_cast<uint64_t>(b)) << 1) != 0;
}

// An arc's figures reported, out of the checks' way.
[[gnu::noinline]] void ReportArc(DiagnosticCollector& c, DiagnosticForm form, double value1,
                                 double value2) {
  Diagnostic diagnostic;
  diagnostic.line = c.lineNumber;
  diagnostic.form = form;
  if (form == DiagnosticForm::ArcRadiusShort) diagnostic.column = ColumnOfWord(c, "R");
  diagnostic.value1 = value1;
  diagnostic.value2 = value2;
  Report(c, diagnostic);
}

[[gnu::noinline]] void ReportArcReversed(DiagnosticCollector& c, int programmed) {
  Diagnostic diagnostic;
  diagnostic.line = c.lineNumber;
  diagnostic.form = DiagnosticForm::ArcDirectionReversed;
  diagnostic.letter = 'G';
  diagnostic.code = programmed * 10;
  Report(c, diagnostic);
}

// Inline in both callers, so the arc's figures stay in registers.
[[gnu::always_inline]] inline void CheckPlaneArc(DiagnosticCollector& c, const PlaneArc& arc) {
  double tolerance = c.arcTolerance;
  bool centreReported = false;
  if (NotZero(arc.hasA ? arc.offsetA : 0.0, arc.hasB ? arc.offsetB : 0.0)) {
    double givenA = arc.startA + arc.offsetA;
    double givenB = arc.startB + arc.offsetB;
    double startRadius = Hypot(arc.startA - givenA, arc.startB - givenB);
    double endRadius = Hypot(arc.endA - givenA, arc.endB - givenB);
    double difference = std::fabs(endRadius - startRadius);
    if (difference > tolerance * Larger(startRadius, endRadius)) {
      ReportArc(c, DiagnosticForm::ArcRadiiDiffer, difference, startRadius);
    }
    double moved = Hypot(arc.usedA - givenA, arc.usedB - givenB);
    if (moved > tolerance * startRadius) {
      ReportArc(c, DiagnosticForm::ArcCentreMoved, moved, startRadius);
      centreReported = true;
    }
  } else if (arc.radius != 0) {
    double halfChord = Hypot(arc.endA - arc.startA, arc.endB - arc.startB) / 2;
    if (std::fabs(arc.radius) < halfChord * (1 - tolerance)) {
      ReportArc(c, DiagnosticForm::ArcRadiusShort, arc.radius, halfChord);
    }
  }
  // The XZ plane's record code is exchanged on every arc: that is the NCI
  // file's convention, not a reversal.
  int programmed = c.programmedMotion;
  int written = arc.clockwise ? 2 : 3;
  int expected = arc.plane == NciPlane::XZ ? 5 - programmed : programmed;
  if (!centreReported && (programmed == 2 || programmed == 3) && written != expected) {
    ReportArcReversed(c, programmed);
  }
}

void CheckArc(DiagnosticCollector& c, const NciRecord& record) {
  PlaneArc arc;
  arc.plane = record.plane;
  arc.clockwise = record.kind == NciRecordKind::ArcClockwise;
  arc.offsetA = arc.offsetB = arc.radius = 0;
  // The standard reading's arc words are offsets in the starting units, as
  // the record's positions are (its scale, G90.1 and shifts applied).
  if ((!c.scanned || c.standardReading) && c.hints.arcWordsKnown) {
    arc.offsetA = c.hints.arcOffsetA;
    arc.offsetB = c.hints.arcOffsetB;
    arc.radius = c.hints.arcRadius;
    arc.hasA = arc.hasB = true;
  } else {
    ScanIfNeeded(c);
    PlaneAxes planeAxes = AxesOf(record.plane);
    arc.hasA = FindRealWord(c.scan, planeAxes.first, arc.offsetA);
    arc.hasB = FindRealWord(c.scan, planeAxes.second, arc.offsetB);
    FindRealWord(c.scan, 'R', arc.radius);
  }
  InPlane(record.plane, record.startX, record.startY, record.startZ, arc.startA, arc.startB);
  InPlane(record.plane, record.x, record.y, record.z, arc.endA, arc.endB);
  InPlane(record.plane, record.centreX, record.centreY, record.centreZ, arc.usedA, arc.usedB);
  CheckPlaneArc(c, arc);
}

void CheckScannedLine(DiagnosticCollector& c) {
  const LineScan& scan = c.scan;
  if (c.endCode != 0 && scan.wordCount > 0) {
    if (c.linesAfterEnd++ == 0) c.firstLineAfterEnd = c.lineNumber;
  }
  // The standard reading skips the lines after the end: they are counted only.
  if (c.standardReading && c.endCode != 0) return;
  if (scan.notText != NoMark) {
    Diagnostic diagnostic;
    diagnostic.line = c.lineNumber;
    diagnostic.column = ColumnAt(c, scan.notText);
    diagnostic.form = DiagnosticForm::ByteNotText;
    diagnostic.count = scan.notTextByte;
    Report(c, diagnostic);
  }
  if (scan.semicolon != NoMark) ReportAt(c, DiagnosticForm::SemicolonWords, scan.semicolon);
  if (scan.parameter != NoMark) ReportAt(c, DiagnosticForm::MacroParameter, scan.parameter);
  if (scan.expression != NoMark) ReportAt(c, DiagnosticForm::MacroExpression, scan.expression);
  if (scan.polar != NoMark) {
    int which = scan.polarChar == '@' ? 1 : 0;
    if (!c.notedPolarChar[which]) {
      c.notedPolarChar[which] = true;
      ReportAt(c, DiagnosticForm::PolarWord, scan.polar, scan.polarChar);
    }
  }
  if (scan.subprogramWord != NoMark)
    ReportAt(c, DiagnosticForm::SubprogramWord, scan.subprogramWord);
  if (scan.commentWords != NoMark)
    ReportAt(c, DiagnosticForm::WordsAfterComment, scan.commentWords);
  CheckWords(c);
}

constexpr uint8_t LinearNote = LinearRecordNote;
constexpr uint8_t ArcNote = ArcRecordNote;
constexpr uint8_t CancelNote = CancelRecordNote;
constexpr uint8_t ToolChangeNote = ToolChangeRecordNote;

bool IsArcMotion(int motion) {
  return motion == 2 || motion == 3;
}

void ReportAtWord(DiagnosticCollector& c, DiagnosticForm form, std::string_view letters,
                  char letter = 0, int32_t code = 0) {
  Diagnostic diagnostic;
  diagnostic.line = c.lineNumber;
  diagnostic.column = ColumnOfWord(c, letters);
  diagnostic.form = form;
  diagnostic.letter = letter;
  diagnostic.code = code;
  Report(c, diagnostic);
}

void CheckRecords(DiagnosticCollector& c) {
  if ((c.recordNotes & LinearNote) && IsArcMotion(c.programmedMotion)) {
    ReportAtWord(c, DiagnosticForm::ArcWithoutRadius, "G", 'G', c.programmedMotion * 10);
  }
  if (c.recordNotes & ArcNote) CheckArc(c, c.arc);
  if (c.recordNotes & CancelNote) {
    // A line of the default reading that is not marked holds no G word but
    // the one motion code it programs (noted in programmedMotion), so no G80
    // beside a G0: only a G0 in force is reported, and the line need not be
    // read again.
    if (!c.standardReading && !c.hints.scan && !c.scanned) {
      if (c.programmedMotion == 0) ReportAtWord(c, DiagnosticForm::RapidAfterCycle, "G");
    } else {
      // A cancel written for a line in G80 is the ordinary one.
      ScanIfNeeded(c);
      if (!LineHasCode(c.scan, 'G', 800)) {
        if (c.programmedMotion == 0) ReportAtWord(c, DiagnosticForm::RapidAfterCycle, "G");
      } else if (c.cancelMoved && LineHasCode(c.scan, 'G', 0)) {
        ReportAtWord(c, DiagnosticForm::RapidWithCancel, "G");
      }
    }
  }
  if ((c.recordNotes & ToolChangeNote) && c.toolChangeMoved) {
    ReportAtWord(c, DiagnosticForm::ToolChangeWithMove, "XYZ");
  }
}

}  // namespace

void StartDiagnostics(DiagnosticCollector& collector, DiagnosticSink sink, double arcTolerance,
                      bool pathFigures) {
  bool standard = collector.standardReading;
  bool home = collector.homeGiven, home2 = collector.home2Given;
  collector = DiagnosticCollector{};
  collector.standardReading = standard;
  collector.homeGiven = home;
  collector.home2Given = home2;
  collector.summary.standardReading = standard;
  collector.sink = sink;
  collector.arcTolerance = arcTolerance > 0 ? arcTolerance : DefaultArcTolerance;
  collector.pathFigures = pathFigures;
}

void DiagnoseRecordFully(DiagnosticCollector& c, const NciRecord& record) {
  if (c.pathFigures) AddRecordPath(c.summary, record);
  ConversionSummary& summary = c.summary;
  auto moved = [&] {
    return record.x != record.startX || record.y != record.startY || record.z != record.startZ;
  };
  // The counts of the summary, and what the line's close looks at.
  switch (record.kind) {
    case NciRecordKind::Linear:
      ++summary.linearRecords;
      c.recordNotes |= LinearNote;
      return;
    case NciRecordKind::Rapid:
      ++summary.rapidRecords;
      return;
    case NciRecordKind::ArcClockwise:
    case NciRecordKind::ArcCounterClockwise:
      ++summary.arcRecords;
      c.recordNotes |= ArcNote;
      c.arc.kind = record.kind;
      c.arc.plane = record.plane;
      c.arc.startX = record.startX, c.arc.startY = record.startY, c.arc.startZ = record.startZ;
      c.arc.x = record.x, c.arc.y = record.y, c.arc.z = record.z;
      c.arc.centreX = record.centreX, c.arc.centreY = record.centreY;
      c.arc.centreZ = record.centreZ;
      return;
    case NciRecordKind::CycleCancel:
      ++summary.cycleCancelRecords;
      c.recordNotes |= CancelNote;
      c.cancelMoved = moved();
      return;
    case NciRecordKind::FirstToolChange:
    case NciRecordKind::ToolChange:
      c.recordNotes |= ToolChangeNote;
      c.toolChangeMoved |= moved();
      break;
    default:
      break;
  }
  CountRecord(summary, record);
}

void CloseLineDiagnostics(DiagnosticCollector& c, const TextString& line, const LineHints& hints) {
  if (!c.lineOpen) return;
  c.lineOpen = false;
  c.line = &line;
  // Most lines: nothing marked, no record but a move, the arc in force
  // known from the hints.
  if (!hints.scan && c.endCode == 0 && hints.fullLength <= 255 &&
      (c.recordNotes & ~LinearNote) == 0) {
    if (hints.motionCode >= 0) c.programmedMotion = hints.motionCode;
    if (c.recordNotes != 0 && IsArcMotion(c.programmedMotion)) CheckRecords(c);
    return;
  }
  c.hints = hints;
  if (hints.fullLength > 255 && !(c.standardReading && c.endCode != 0)) {
    Diagnostic diagnostic;
    diagnostic.line = c.lineNumber;
    diagnostic.column = ColumnAt(c, 255);
    diagnostic.form = DiagnosticForm::LineTooLong;
    diagnostic.count = static_cast<int64_t>(hints.fullLength);
    Report(c, diagnostic);
  }
  // Lines after the end are counted, so each is read.
  if (hints.scan || c.endCode != 0) {
    ScanIfNeeded(c);
    CheckScannedLine(c);
  } else if (hints.motionCode >= 0) {
    c.programmedMotion = hints.motionCode;
  }
  CheckRecords(c);
}

bool CloseCommentLine(DiagnosticCollector& c, const TextString& line) {
  if (c.standardReading || c.endCode != 0 || c.recordNotes != 0 || line.length == 0 ||
      line.chars[0] != '(' || line.length >= MaxTextLength) {
    return false;
  }
  c.lineOpen = false;
  c.line = &line;
  ScanIfNeeded(c);
  // As CheckScannedLine finds them: the scan stops at the first byte, so
  // no word and no other mark.
  const LineScan& scan = c.scan;
  if (scan.notText != NoMark) {
    Diagnostic diagnostic;
    diagnostic.line = c.lineNumber;
    diagnostic.column = ColumnAt(c, scan.notText);
    diagnostic.form = DiagnosticForm::ByteNotText;
    diagnostic.count = scan.notTextByte;
    Report(c, diagnostic);
  }
  if (scan.commentWords != NoMark) {
    ReportAt(c, DiagnosticForm::WordsAfterComment, scan.commentWords);
  }
  return true;
}

void CloseArcLine(DiagnosticCollector& c, const TextString& line, int motionCode, double offsetA,
                  double offsetB, double radius) {
  c.lineOpen = false;
  c.line = &line;
  if (motionCode >= 0) c.programmedMotion = motionCode;
  c.hints.arcWordsKnown = true;
  c.hints.arcOffsetA = offsetA;
  c.hints.arcOffsetB = offsetB;
  c.hints.arcRadius = radius;
  CheckArc(c, c.arc);
}

void NoteCountedRecords(DiagnosticCollector& c, const ModalState& modal, const LineResult& result) {
  // A line writes one record, or none (the default reading).
  auto wrote = [&](RecordTally kind) {
    int n = static_cast<int>(kind);
    if (c.written[n] == c.seen[n]) return false;
    c.seen[n] = c.written[n];
    return true;
  };
  bool moved = modal.x != result.startX || modal.y != result.startY || modal.z != result.startZ;
  if (wrote(RecordTally::Linear)) c.recordNotes |= LinearNote;
  if (wrote(RecordTally::Arc)) {
    c.recordNotes |= ArcNote;
    NciRecord& arc = c.arc;
    arc.kind = static_cast<NciRecordKind>(modal.motion);
    arc.plane = static_cast<NciPlane>(modal.plane);
    arc.startX = result.startX, arc.startY = result.startY, arc.startZ = result.startZ;
    arc.x = modal.x, arc.y = modal.y, arc.z = modal.z;
    // The centre as the writer puts it in numbers: the plane's first and
    // second axes, and its normal.
    double* centre[3] = {&arc.centreX, &arc.centreY, &arc.centreZ};
    int first = modal.plane == Plane::YZ ? 1 : 0;
    int second = modal.plane == Plane::XY ? 1 : 2;
    *centre[first] = result.arcCentre1;
    *centre[second] = result.arcCentre2;
    *centre[3 - first - second] = result.arcNormalStart;
  }
  if (wrote(RecordTally::CycleCancel)) {
    c.recordNotes |= CancelNote;
    c.cancelMoved = moved;
  }
  if (wrote(RecordTally::ToolChange)) {
    c.recordNotes |= ToolChangeNote;
    c.toolChangeMoved |= moved;
    NciRecord change;
    change.kind = NciRecordKind::ToolChange;
    change.tool = modal.toolNumber;
    CountRecord(c.summary, change);
  }
}

void CloseArcLineFrom(DiagnosticCollector& c, const TextString& line, const ModalState& modal,
                      const LineResult& result) {
  c.lineOpen = false;
  c.line = &line;
  PlaneArc arc;
  arc.plane = static_cast<NciPlane>(modal.plane);
  arc.clockwise = modal.motion == Motion::ArcClockwise;
  // The centre the conversion used is on the plane's two axes already.
  switch (modal.plane) {
    case Plane::XZ:
      arc.startA = result.startX, arc.startB = result.startZ;
      arc.endA = modal.x, arc.endB = modal.z;
      break;
    case Plane::YZ:
      arc.startA = result.startY, arc.startB = result.startZ;
      arc.endA = modal.y, arc.endB = modal.z;
      break;
    default:
      arc.startA = result.startX, arc.startB = result.startY;
      arc.endA = modal.x, arc.endB = modal.y;
      break;
  }
  arc.usedA = result.arcCentre1;
  arc.usedB = result.arcCentre2;
  arc.offsetA = result.arcOffsetA;
  arc.offsetB = result.arcOffsetB;
  arc.radius = result.arcRadius;
  arc.hasA = arc.hasB = true;
  CheckPlaneArc(c, arc);
}

void AddConversionDiagnostic(DiagnosticCollector& c, const Diagnostic& diagnostic) {
  Report(c, diagnostic);
}

void FinishDiagnostics(DiagnosticCollector& c, InputEnd end) {
  if (c.recordsCounted) {
    // The tool changes were counted as their lines closed, with their tools.
    auto count = [&](RecordTally kind) {
      return c.written[static_cast<int>(kind)] - c.atStart[static_cast<int>(kind)];
    };
    ConversionSummary& summary = c.summary;
    summary.rapidRecords += count(RecordTally::Rapid);
    summary.linearRecords += count(RecordTally::Linear);
    summary.arcRecords += count(RecordTally::Arc);
    summary.cycleStartRecords += count(RecordTally::CycleStart);
    summary.cycleRepeatRecords += count(RecordTally::CycleRepeat);
    summary.cycleCancelRecords += count(RecordTally::CycleCancel);
    summary.endRecords += count(RecordTally::End);
  }
  c.summary.linesRead = c.lineNumber;
  if (c.linesAfterEnd > 0) {
    Diagnostic diagnostic;
    diagnostic.line = c.firstLineAfterEnd;
    diagnostic.form =
        c.standardReading ? DiagnosticForm::LinesSkippedAfterEnd : DiagnosticForm::LinesAfterEnd;
    diagnostic.letter = 'M';
    diagnostic.code = c.endCode;
    diagnostic.count = static_cast<int64_t>(c.linesAfterEnd);
    Report(c, diagnostic);
  }
  if (end.bytesAfterEndMark > 0) {
    Diagnostic diagnostic;
    diagnostic.line = c.lineNumber;
    diagnostic.form = DiagnosticForm::TextAfterEndMark;
    diagnostic.count = static_cast<int64_t>(end.bytesAfterEndMark);
    Report(c, diagnostic);
  }
  if (MotionRecordCount(c.summary) == 0) {
    Diagnostic diagnostic;
    diagnostic.form = DiagnosticForm::NoMotion;
    Report(c, diagnostic);
  }
}
