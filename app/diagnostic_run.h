// The diagnostics of the program's conversions: the observer that finds
// them while a conversion runs (beside the echo), and what the run does with
// them afterwards: the compiler-style lines on stderr (headless and
// unattended; -q prints none), the message-line summary and the list window
// of the interface, --strict, and the --report file with an entry for every
// conversion of the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostic_output.h"
#include "engine/conversion.h"
#include "engine/diagnostic_collector.h"
#include "platform/text_file.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui.h"

struct DiagnosticSettings {
  bool quiet = false;
  // Warnings fail the conversion: its NCI file is removed and the run ends
  // with ExitStrictWarnings.
  bool strict = false;
  std::string reportFile;  // empty: no report
  double arcTolerance = DefaultArcTolerance;
  // Every record checked in numbers, also where the writer's counts tell
  // what each line wrote (see StartDiagnosedConversion): the tests compare
  // the two.
  bool recordsInNumbers = false;
};

// At most this many diagnostics of one conversion are kept for the report
// and the list (the summary counts every one); a binary file read as NC text
// would otherwise fill memory.
inline constexpr size_t KeptDiagnosticsLimit = 100000;

// One conversion being watched.
struct DiagnosedConversion {
  DiagnosticCollector collector;
  const Conversion* conversion = nullptr;
  // The NC file the lines come from, for the length of each line before it
  // was cut (taken when the line arrives, or, through DiagnosingSource, when
  // it is closed: the file still holds it); null for another source.
  const TextFile* source = nullptr;
  uint64_t lineFullLength = 0;
  // The line, for an observer that sees it only before it is converted.
  TextString lineCopy;
  // The observer the diagnostics wrap (the echo); its calls come first.
  ConversionObserver inner;
  // The diagnostics as they are found, in room reserved once
  // (PrepareDiagnosticRoom), so the conversion allocates nothing for them.
  std::vector<Diagnostic> kept;
  FileReport file;
  uint64_t notKept = 0;
  double startSeconds = 0;
  bool lineOpen = false;
  bool strict = false;  // --strict, as StartDiagnosedConversion was told
};

// Reserves the room for the kept diagnostics (before the first conversion).
void PrepareDiagnosticRoom(DiagnosedConversion& run);
// Starts watching with the run's settings; the observer it returns calls
// inner's functions too. The record must stay where it is until
// EndDiagnosedConversion. Allocates nothing once the room is prepared.
ConversionObserver StartDiagnosedConversion(DiagnosedConversion& run, const Conversion& conversion,
                                            const ConversionObserver& inner, const TextFile* source,
                                            const DiagnosticSettings& settings = {});
// A line as it arrives, before it is converted: the observer's onLine (for
// ConvertLines) does this after the inner observer's, with a copy of the
// line.
void DiagnoseArrivingLine(DiagnosedConversion& run, const TextString& line);
// The same for a source that holds its line until the next read (see
// DiagnosingSource): the line is closed before the read (CloseDiagnosedLine,
// its usual cases inline), the next one opened after it.
void CloseDiagnosedLineSlowly(DiagnosedConversion& run, const TextString& line);
[[gnu::always_inline]] inline void CloseDiagnosedLine(DiagnosedConversion& run,
                                                      const TextString& line) {
  run.lineOpen = false;
  DiagnosticCollector& c = run.collector;
  const LineResult& result = run.conversion->line;
  if (c.recordsCounted) {
    // A line cut to 255 bytes is as long: only such a line can have been cut.
    if (line.length < MaxTextLength) {
      switch (CloseCountedLineQuickly(c, result.marked, result.motionCode)) {
        case CountedClose::Closed:
          return;
        case CountedClose::ArcLine:
          CloseArcLineFrom(c, line, run.conversion->modal, result);
          return;
        case CountedClose::Full:
          break;
      }
    }
  } else {
    // The records come in numbers.
    uint64_t fullLength =
        run.source != nullptr ? static_cast<uint64_t>(run.source->lastLineLength) : 0;
    if (CloseLineQuickly(c, result.marked, result.motionCode, fullLength)) {
      c.recordNotes = 0;
      return;
    }
  }
  CloseDiagnosedLineSlowly(run, line);
}
// Every close leaves the line's notes clear, so the open only counts.
inline void OpenDiagnosedLine(DiagnosedConversion& run) {
  ++run.collector.lineNumber;
  run.lineOpen = true;
}

// The line source of ConvertLinesWith for a conversion with diagnostics:
// the line just converted is looked at in the buffer that still holds it,
// just before the next one is read into it, so no line is copied.
template <typename Inner>
struct DiagnosingSource {
  Inner& inner;
  DiagnosedConversion& run;
  int Read(TextString& line, bool& got) {
    if (run.lineOpen) CloseDiagnosedLine(run, line);
    int error = inner.Read(line, got);
    if (error == 0 && got) OpenDiagnosedLine(run);
    return error;
  }
};

// After ConvertLines: the last line's checks, the whole file's, the summary.
void EndDiagnosedConversion(DiagnosedConversion& run, InputEnd end);

// True when --strict fails the conversion.
bool StrictFails(const DiagnosedConversion& run);

// The diagnostics of one program run (a single file or the interface's
// file after file), owned by the run: its settings, the conversion being
// watched (one at a time), what each conversion left for the report, the
// stderr lines held while a terminal shows the screen, and the list of the
// last interactive conversion.
struct DiagnosticRun {
  DiagnosticSettings settings;
  DiagnosedConversion watched;
  std::vector<FileReport> reports;
  std::string heldLines;
  bool strictFailed = false;
  std::vector<std::string> listRows;
};

// A run with its settings and the room of its watched conversion prepared.
void PrepareDiagnosticRun(DiagnosticRun& run, const DiagnosticSettings& settings);
// Starts watching a conversion of the run (StartDiagnosedConversion with
// its settings).
ConversionObserver StartWatching(DiagnosticRun& run, const Conversion& conversion,
                                 const ConversionObserver& inner, const TextFile* source);

// What the run does after each conversion: headless, the lines on stderr at
// once; unattended with a terminal, kept for PrintHeldDiagnostics; in the
// interface, the message line and the list. The report keeps every entry.
// The NC file's name as the diagnostic lines show it: relative to the
// current folder when it lies inside it ("part.nc"), else the full path.
std::string DiagnosticFileName(const TextFile& file);
// After the run's watched conversion: the names are those of the NC and NCI
// files; ui is the interface's (null without one); with backplotKey the
// message line's summary names the backplot's key too.
void ReportConversion(DiagnosticRun& run, std::string_view ncName, std::string_view nciName,
                      bool unattended, Ui* ui, bool backplotKey = false);
// The lines kept while a terminal showed the screen (call once it is
// restored).
void PrintHeldDiagnostics(DiagnosticRun& run);
// The --report file, when one was asked for; 0 or the system's error number.
int WriteDiagnosticReport(const DiagnosticRun& run);
// True when a conversion of the run failed by --strict.
inline bool AnyStrictFailure(const DiagnosticRun& run) {
  return run.strictFailed;
}
// The interface's key for the list: opens it when the last conversion
// left diagnostics. True when the key was the list key (handled); false
// with inputEnded set when the input ended in the list.
bool HandleDiagnosticListKey(Ui& ui, const DiagnosticRun& run, KeyCode key, bool& inputEnded);
