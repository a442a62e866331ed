/*
 * Watches a conversion as it runs and turns what is found into output. StartDiagnosedConversion
 * returns an observer whose callbacks feed one DiagnosticCollector, and the collector's finds come
 * back through KeepDiagnostic into run.kept. A line can be judged only once it is converted, so it
 * is closed when the next one arrives or is about to be read, and EndDiagnosedConversion closes
 * one still open. ReportConversion reads the finished summary, so it comes after that call; it
 * leaves held lines, list rows and report entries in the DiagnosticRun for the functions below it.
 */
#include "app/diagnostic_run.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/diagnostic_list.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/whole_file.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace {

// The message line of the title screen, and the key that opens the list.
constexpr int MessageRow = 8;
// Counts on the function keys having consecutive codes. The key has to agree with
// DiagnosticListKeyText, which names F2 to the user.
constexpr ScanCode ScanF2 = ScanF1 + 1;
constexpr int MessageStart = 2;
// The last column is part of the field, so its width is 79 - 2 + 1 = 78 characters.
constexpr int MessageEnd = 79;

// The sink given to StartDiagnostics. Once the room is reserved, push_back never reallocates,
// because the limit tested here is the size reserved.
void KeepDiagnostic(void* context, const Diagnostic& diagnostic) {
  DiagnosedConversion& run = *static_cast<DiagnosedConversion*>(context);
  if (run.kept.size() < KeptDiagnosticsLimit) {
    run.kept.push_back(diagnostic);
  } else {
    ++run.notKept;
  }
}

// What the conversion's own pass tells about the line it just converted.
LineHints HintsOf(const DiagnosedConversion& run) {
  // This is the result of the line converted last, so the hints must be taken before the next line
  // is converted.
  const LineResult& line = run.conversion->line;
  LineHints hints;
  hints.scan = line.marked;
  hints.motionCode = line.motionCode;
  hints.fullLength = run.lineFullLength;
  hints.arcWordsKnown = true;
  hints.arcOffsetA = line.arcOffsetA;
  hints.arcOffsetB = line.arcOffsetB;
  hints.arcRadius = line.arcRadius;
  return hints;
}

// The records the writer counted for the line (see
// DiagnosticCollector::recordsCounted), before a full close.
void NoteLineRecords(DiagnosedConversion& run) {
  DiagnosticCollector& c = run.collector;
  // Without recordsCounted the records have already reached the collector one by one through
  // DiagnoseRecord.
  if (c.recordsCounted) NoteCountedRecords(c, run.conversion->modal, run.conversion->line);
}

void OnLine(void* context, const TextString& line, uint32_t lineNumber) {
  DiagnosedConversion& run = *static_cast<DiagnosedConversion*>(context);
  if (run.inner.onLine != nullptr) run.inner.onLine(run.inner.context, line, lineNumber);
  DiagnoseArrivingLine(run, line);
}

}  // namespace

void DiagnoseArrivingLine(DiagnosedConversion& run, const TextString& line) {
  // The line before has been converted by now, and its result, copy and full length are still in
  // place. It must be closed before the steps below overwrite the copy and the length.
  if (run.lineOpen) {
    NoteLineRecords(run);
    CloseLineDiagnostics(run.collector, run.lineCopy, HintsOf(run));
  }
  run.lineCopy.length = line.length;
  std::memcpy(run.lineCopy.chars, line.chars, static_cast<size_t>(line.length));
  OpenLineDiagnostics(run.collector);
  run.lineOpen = true;
  // The source has just read this line, so lastLineLength is its length before any cut; the value
  // is kept because the close comes only after a later read.
  run.lineFullLength =
      run.source != nullptr ? static_cast<uint64_t>(run.source->lastLineLength) : 0;
}

void CloseDiagnosedLineSlowly(DiagnosedConversion& run, const TextString& line) {
  DiagnosticCollector& c = run.collector;
  const LineResult& result = run.conversion->line;
  // The source still holds the line.
  uint64_t fullLength =
      run.source != nullptr ? static_cast<uint64_t>(run.source->lastLineLength) : 0;
  run.lineFullLength = fullLength;
  // OpenDiagnosedLine sets only the run's flag, so the collector's own is set here before the
  // closes below.
  c.lineOpen = true;
  // With the records in numbers, the usual line was closed inline.
  if (!c.recordsCounted && c.recordNotes == ArcRecordNote && !result.marked && c.endCode == 0 &&
      fullLength <= 255) {
    // Reached when an arc record is the line's only note, nothing was marked, no end code is set
    // and the line was not cut (at most 255 bytes).
    CloseArcLine(c, line, result.motionCode, result.arcOffsetA, result.arcOffsetB,
                 result.arcRadius);
    c.recordNotes = 0;
    return;
  }
  if (CloseCommentLine(c, line)) {
    c.scanned = false;
    return;
  }
  // The writer's counts have to be noted first, since the close judges the line by its records.
  NoteLineRecords(run);
  CloseLineDiagnostics(c, line, HintsOf(run));
  c.recordNotes = 0;
  c.toolChangeMoved = false;
  c.scanned = false;
}

namespace {

void OnRecord(void* context, const NciRecord& record) {
  DiagnosedConversion& run = *static_cast<DiagnosedConversion*>(context);
  if (run.inner.onRecord != nullptr) run.inner.onRecord(run.inner.context, record);
  DiagnoseRecord(run.collector, record);
}

// Without an inner observer.
void OnRecordAlone(void* context, const NciRecord& record) {
  DiagnoseRecord(static_cast<DiagnosedConversion*>(context)->collector, record);
}

// The records counted by the writer: they only pass to the inner observer.
void OnRecordBeside(void* context, const NciRecord& record) {
  // Needs no null check: StartDiagnosedConversion installs this function only when inner.onRecord
  // is set.
  const ConversionObserver& inner = static_cast<DiagnosedConversion*>(context)->inner;
  inner.onRecord(inner.context, record);
}

void OnDiagnostic(void* context, const Diagnostic& diagnostic) {
  DiagnosedConversion& run = *static_cast<DiagnosedConversion*>(context);
  if (run.inner.onDiagnostic != nullptr) run.inner.onDiagnostic(run.inner.context, diagnostic);
  AddConversionDiagnostic(run.collector, diagnostic);
}

void PrintToStderr(const std::string& text) {
  if (text.empty()) return;
  // Written by length and not as a format, so a % in a file name comes out unchanged.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string DiagnosticFileName(const TextFile& file) {
  std::string full(View(file.name));
  std::string folder = ExpandPathUncut(".");
  // The slash makes the match end at a folder name: with /work/jobs as the current folder,
  // /work/jobs/part.nc becomes part.nc, but /work/jobs2/part.nc stays whole.
  if (!folder.ends_with('/')) folder += '/';
  if (full.size() > folder.size() && full.starts_with(folder)) return full.substr(folder.size());
  return full;
}

void PrepareDiagnosticRoom(DiagnosedConversion& run) {
  run.kept.reserve(KeptDiagnosticsLimit);
}

ConversionObserver StartDiagnosedConversion(DiagnosedConversion& run, const Conversion& conversion,
                                            const ConversionObserver& inner, const TextFile* source,
                                            const DiagnosticSettings& settings) {
  run.conversion = &conversion;
  run.source = source;
  run.lineFullLength = 0;
  run.inner = inner;
  // Clearing keeps the capacity, so the room reserved once serves every later conversion.
  run.kept.clear();
  run.notKept = 0;
  run.lineOpen = false;
  run.strict = settings.strict;
  run.collector.standardReading = conversion.options.standard;
  run.collector.homeGiven = conversion.options.standardOptions.home.given;
  run.collector.home2Given = conversion.options.standardOptions.home2.given;
  // The path figures are the report's (they cost more than the rest).
  StartDiagnostics(run.collector, DiagnosticSink{KeepDiagnostic, &run}, settings.arcTolerance,
                   !settings.reportFile.empty());
  run.startSeconds = MonotonicSeconds();
  ConversionObserver observer;
  observer.context = &run;
  observer.onLine = OnLine;
  observer.onRecord = inner.onRecord != nullptr ? OnRecord : OnRecordAlone;
  observer.onDiagnostic = OnDiagnostic;
  // Without the path figures, in the default reading (one record a line),
  // the diagnostics take no record in numbers: the writer's counts tell
  // what each line wrote, and the checks find the rest in the conversion
  // (an inner observer, the preview's, still gets every record). Otherwise
  // every record comes in numbers.
  if (!run.collector.pathFigures && !conversion.options.standard && !settings.recordsInNumbers) {
    DiagnosticCollector& c = run.collector;
    c.recordsCounted = true;
    c.written = conversion.writer.written;
    // c.written points at the writer's own counts, which go on changing. Both copies start from
    // their present values, so nothing counted earlier is put down to the first line.
    std::memcpy(c.seen, c.written, sizeof c.seen);
    std::memcpy(c.atStart, c.written, sizeof c.atStart);
    observer.onRecord = inner.onRecord != nullptr ? OnRecordBeside : nullptr;
  }
  return observer;
}

void EndDiagnosedConversion(DiagnosedConversion& run, InputEnd end) {
  // No further line arrives to close the last one. With DiagnosingSource the read that finds the
  // end has already closed it, and this is passed over.
  if (run.lineOpen) {
    NoteLineRecords(run);
    CloseLineDiagnostics(run.collector, run.lineCopy, HintsOf(run));
  }
  run.lineOpen = false;
  FinishDiagnostics(run.collector, end);
  // Taken after FinishDiagnostics, so the time includes the checks of the whole file.
  run.collector.summary.conversionSeconds = MonotonicSeconds() - run.startSeconds;
}

bool StrictFails(const DiagnosedConversion& run) {
  // Judged by the summary's count, not by the kept list, which stops at its limit. One warning is
  // enough.
  return run.strict && run.collector.summary.warnings > 0;
}

void PrepareDiagnosticRun(DiagnosticRun& run, const DiagnosticSettings& settings) {
  run.settings = settings;
  PrepareDiagnosticRoom(run.watched);
}

ConversionObserver StartWatching(DiagnosticRun& run, const Conversion& conversion,
                                 const ConversionObserver& inner, const TextFile* source) {
  return StartDiagnosedConversion(run.watched, conversion, inner, source, run.settings);
}

void ReportConversion(DiagnosticRun& diagnostics, std::string_view ncName, std::string_view nciName,
                      bool unattended, Ui* ui, bool backplotKey) {
  DiagnosedConversion& run = diagnostics.watched;
  const DiagnosticSettings& settings = diagnostics.settings;
  run.file.ncName = std::string(ncName);
  run.file.nciName = std::string(nciName);
  run.file.summary = run.collector.summary;
  run.file.nciWritten = !StrictFails(run);
  // A copy, not a move: moving would give away the room reserved for the next conversion.
  run.file.diagnostics = run.kept;
  const FileReport& file = run.file;
  // Set here and not cleared for a later conversion, so one failure marks the whole run.
  if (StrictFails(run)) diagnostics.strictFailed = true;
  std::string lines;
  if (!settings.quiet) {
    lines = DiagnosticLines(file.ncName, file.diagnostics);
    // With 100003 diagnostics found, 100000 are kept and this line tells of 3 more.
    if (run.notKept > 0) {
      lines += file.ncName + ": note: " + std::to_string(run.notKept) +
               " more diagnostics were not kept\n";
    }
    if (StrictFails(run)) {
      lines += file.ncName + ": error: " + std::to_string(file.summary.warnings) +
               (file.summary.warnings == 1 ? " warning" : " warnings") +
               " with --strict: " + file.nciName + " is not written\n";
    }
  }
  if (!TerminalAttached()) {
    PrintToStderr(lines);
  } else if (unattended || ui == nullptr) {
    diagnostics.heldLines += lines;
  } else {
    // Replaced even when there are no diagnostics, so the key cannot open the list of an earlier
    // conversion. quiet has no effect on the list or the message line.
    diagnostics.listRows = DiagnosticListRows(file.diagnostics, DiagnosticListWidth);
    WriteTextAt(ui->screen, MessageStart, MessageRow, ui->colors.message,
                MessageEnd - MessageStart + 1,
                SummaryLineText(file, MessageEnd - MessageStart + 1, backplotKey));
  }
  if (!settings.reportFile.empty()) diagnostics.reports.push_back(file);
}

void PrintHeldDiagnostics(DiagnosticRun& run) {
  PrintToStderr(run.heldLines);
  // Emptied once printed, so a second call repeats nothing.
  run.heldLines.clear();
}

int WriteDiagnosticReport(const DiagnosticRun& run) {
  // The same test decides in ReportConversion whether entries are collected, so reports is filled
  // whenever a file is to be written.
  if (run.settings.reportFile.empty()) return 0;
  return WriteWholeFile(run.settings.reportFile, ReportJson(run.reports));
}

bool HandleDiagnosticListKey(Ui& ui, const DiagnosticRun& run, KeyCode key, bool& inputEnded) {
  inputEnded = false;
  // With no rows the key counts as not handled, and the caller may use it otherwise.
  if (key != ScanF2 || run.listRows.empty()) return false;
  // The result is true even when the input ended inside the list, so a caller has to look at
  // inputEnded after a handled key.
  inputEnded = !ShowDiagnosticList(ui, run.listRows);
  return true;
}
