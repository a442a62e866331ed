// Finds the diagnostics of one conversion from what an observer of the
// conversion sees: each line as it was read (before it is converted), each
// record it writes, what the conversion's own pass noticed about the line
// (after it), and at the end what the line source knows of the file. It
// keeps the summary too. Pure: the diagnostics go to a sink it is handed.
//
// The calls for each line: OpenLineDiagnostics, then DiagnoseRecord for each
// of its records, then CloseLineDiagnostics with the line as read. Or, with
// recordsCounted (the default reading, no record wanted in numbers), no
// DiagnoseRecord: the writer's counts of its records tell what the line
// wrote (CloseCountedLineQuickly, NoteCountedRecords).
//
// The cost stays off the conversion: a line is read again (ScanLine) only
// when its hints say it may hold something to report, or when it writes a
// cycle cancel on a marked line; an arc line is checked from the arc words
// and centre the conversion read and used; every other line costs a few
// tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/strings.h"
#include "engine/conversion_summary.h"
#include "engine/diagnostics.h"
#include "engine/line_scan.h"
#include "engine/machine_state.h"
#include "engine/nci_record.h"
#include "engine/nci_writer.h"

// How far an arc's given centre may lie from the centre the conversion uses,
// and its end radius from its start radius, as a part of the radius: 0.5%,
// above the rounding of programs written with three or four decimals, far
// below the shift of an arc mirrored across its chord.
inline constexpr double DefaultArcTolerance = 0.005;

struct DiagnosticSink {
  void (*report)(void* context, const Diagnostic& diagnostic) = nullptr;
  void* context = nullptr;
};

// What the conversion's own pass and the line source tell about a line, so
// that most lines are not read again. LineHints{} reads every line again.
struct LineHints {
  // Read the line again: it may hold a code, a mark or a word to report.
  bool scan = true;
  // The motion code the line programs (0-3, 73-89, 80), -1 when none; only
  // read when scan is false (a scanned line finds its own).
  int motionCode = -1;
  // The bytes of the line before it was cut to 255 (0: not known).
  uint64_t fullLength = 0;
  // The arc words of an arc line as the conversion read them (0 when not
  // given), so that an arc line need not be read again.
  bool arcWordsKnown = false;
  double arcOffsetA = 0, arcOffsetB = 0, arcRadius = 0;
};

// What the line source knows once the input has ended.
struct InputEnd {
  // Bytes after a code 26 that ended the input (0 when none).
  uint64_t bytesAfterEndMark = 0;
};

struct DiagnosticCollector {
  double arcTolerance = DefaultArcTolerance;
  // The conversion reads the program as current controls do (--standard):
  // what that reading gets right is not reported; with a home position,
  // neither are G28 (home) and G30 (home2).
  bool standardReading = false;
  bool homeGiven = false, home2Given = false;
  DiagnosticSink sink;
  ConversionSummary summary;

  // Work out the path figures of the summary (lengths, time, extents).
  bool pathFigures = true;

  // The line being closed, as read, and its hints.
  const TextString* line = nullptr;
  LineHints hints;
  bool lineOpen = false;
  bool scanned = false;
  LineScan scan;
  // The kinds of the line's records that ask for a look (RecordNote bits),
  // whether a cycle cancel or tool change moved, and the line's arc record.
  uint8_t recordNotes = 0;
  bool cancelMoved = false;
  bool toolChangeMoved = false;
  NciRecord arc;

  // With recordsCounted no record comes in numbers: the writer's counts
  // (NciWriter::written, seen here through written) tell what each line
  // wrote, the conversion the rest (see NoteCountedRecords); seen holds the
  // counts when the last line closed, atStart those at the start, and the
  // summary takes the difference at the end.
  bool recordsCounted = false;
  const uint64_t* written = nullptr;
  uint64_t seen[RecordTallyCount] = {};
  uint64_t atStart[RecordTallyCount] = {};

  // Carried from line to line.
  uint32_t lineNumber = 0;
  int programmedMotion = 1;  // as programmed: the conversion's may be reversed
  bool incremental = false;
  int unitsCode = 0;       // 200, 210, or 0 before the first
  int startUnitsCode = 0;  // the first of the file
  int endCode = 0;         // M2 or M30 seen (20 or 300), 0 before
  uint32_t endLine = 0;
  uint32_t firstLineAfterEnd = 0;
  uint64_t linesAfterEnd = 0;
  // G codes already noted once in this file: G0 to G99.9 in tenths.
  uint64_t notedCodes[16] = {};
  bool notedPolarChar[2] = {};
};

// The bits of DiagnosticCollector::recordNotes.
inline constexpr uint8_t LinearRecordNote = 1;
inline constexpr uint8_t ArcRecordNote = 2;
inline constexpr uint8_t CancelRecordNote = 4;
inline constexpr uint8_t ToolChangeRecordNote = 8;

// Starts a file: everything back to its start, the reading kept.
void StartDiagnostics(DiagnosticCollector& collector, DiagnosticSink sink,
                      double arcTolerance = DefaultArcTolerance, bool pathFigures = true);
// Before the line is converted.
inline void OpenLineDiagnostics(DiagnosticCollector& c) {
  ++c.lineNumber;
  c.lineOpen = true;
  c.scanned = false;
  c.recordNotes = 0;
  c.toolChangeMoved = false;
}
// Every record the conversion writes, in order (the usual moves inline).
void DiagnoseRecordFully(DiagnosticCollector& collector, const NciRecord& record);
inline void DiagnoseRecord(DiagnosticCollector& c, const NciRecord& record) {
  if (!c.pathFigures) {
    if (record.kind == NciRecordKind::Linear) {
      ++c.summary.linearRecords;
      c.recordNotes |= LinearRecordNote;
      return;
    }
    if (record.kind == NciRecordKind::Rapid) {
      ++c.summary.rapidRecords;
      return;
    }
  }
  DiagnoseRecordFully(c, record);
}
// With recordsCounted, before a line's full close: notes the linear, arc,
// cycle cancel and tool-change records the line wrote, from the counts,
// with what the checks read of them from the conversion's state.
void NoteCountedRecords(DiagnosticCollector& collector, const ModalState& modal,
                        const LineResult& result);
// With recordsCounted, the close of the usual line, inline: nothing marked
// (so no tool change) and the program not ended (the caller sees that the
// line was not cut). Closed: nothing to report; ArcLine: its one record is
// an arc (CloseArcLineFrom checks it); Full: CloseLineDiagnostics, after
// NoteCountedRecords.
enum class CountedClose : uint8_t { Closed, ArcLine, Full };
inline CountedClose CloseCountedLineQuickly(DiagnosticCollector& c, bool marked, int motionCode) {
  if (marked | (c.endCode != 0)) return CountedClose::Full;
  int programmed = motionCode >= 0 ? motionCode : c.programmedMotion;
  c.programmedMotion = programmed;
  constexpr int arc = static_cast<int>(RecordTally::Arc);
  constexpr int linear = static_cast<int>(RecordTally::Linear);
  constexpr int cancel = static_cast<int>(RecordTally::CycleCancel);
  const uint64_t* written = c.written;
  // One record at most: an arc, a cancel, or a move.
  if (written[arc] != c.seen[arc]) {
    c.seen[arc] = written[arc];
    return CountedClose::ArcLine;
  }
  if (written[cancel] != c.seen[cancel]) return CountedClose::Full;
  // A linear record where an arc is programmed: the arc without radius data.
  uint64_t linears = written[linear];
  if ((programmed == 2 || programmed == 3) && linears != c.seen[linear]) {
    return CountedClose::Full;
  }
  c.seen[linear] = linears;
  return CountedClose::Closed;
}
// The close of the usual line, inline: nothing marked, no record but a
// move, no arc in force, the line not cut and the program not ended. True
// when it closed the line; otherwise CloseLineDiagnostics does.
inline bool CloseLineQuickly(DiagnosticCollector& c, bool marked, int motionCode,
                             uint64_t fullLength) {
  if (marked || c.endCode != 0 || fullLength > 255 || (c.recordNotes & ~LinearRecordNote) != 0) {
    return false;
  }
  if (motionCode >= 0) c.programmedMotion = motionCode;
  if (c.recordNotes != 0 && (c.programmedMotion == 2 || c.programmedMotion == 3)) return false;
  c.lineOpen = false;
  return true;
}
// The close of a line whose one record is an arc and which is not marked,
// with the arc words the conversion read (0 when not given).
void CloseArcLine(DiagnosticCollector& collector, const TextString& line, int motionCode,
                  double offsetA, double offsetB, double radius);
// The same from the arc as the conversion left it, in the default reading
// with the moves counted (CloseCountedLineQuickly gave ArcLine).
void CloseArcLineFrom(DiagnosticCollector& collector, const TextString& line,
                      const ModalState& modal, const LineResult& result);
// The close of a line that is a comment from its first byte and not cut,
// in the default reading, before the program's end and with no record:
// of all the checks only the comment's own can find something (a byte
// that is not text, words after its closing parenthesis). False, having
// done nothing, for any other line.
bool CloseCommentLine(DiagnosticCollector& collector, const TextString& line);
// After the line is converted, with the line as it was read (still the
// same text: the conversion does not change it).
void CloseLineDiagnostics(DiagnosticCollector& collector, const TextString& line,
                          const LineHints& hints = {});
// A diagnostic the conversion itself reports.
void AddConversionDiagnostic(DiagnosticCollector& collector, const Diagnostic& diagnostic);
// After the last line's CloseLineDiagnostics: the diagnostics about the
// whole file.
void FinishDiagnostics(DiagnosticCollector& collector, InputEnd end = {});
