// The diagnostics of a conversion as the user gets them: lines on stderr in
// the form compilers use (file:line:column: severity: sentence [name]), a
// few of each name and then how many more, and the JSON report with the
// summary and every diagnostic of every file converted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_summary.h"
#include "engine/diagnostics.h"

// Lines printed of each name before the one line that tells how many more.
inline constexpr int DiagnosticLinesPerName = 5;

// One conversion's part of the report. The names are byte strings as the
// file system has them.
struct FileReport {
  std::string ncName;
  std::string nciName;
  bool nciWritten = false;
  ConversionSummary summary;
  std::vector<Diagnostic> diagnostics;
};

// "part.nc:12:5: warning: G91 incremental positions ... [incremental]",
// without the line end; a diagnostic about the whole file has no line and
// column, one without a column no column.
std::string DiagnosticLine(std::string_view fileName, const Diagnostic& diagnostic);

// The lines for stderr, each ended by a line feed, in the order given: at
// most perName of each name, then for each name that had more one line
// saying how many were left out.
std::string DiagnosticLines(std::string_view fileName, std::span<const Diagnostic> diagnostics,
                            int perName = DiagnosticLinesPerName);

// A JSON string of the bytes. Text that is not valid UTF-8 is written with
// every byte that is not part of a well-formed sequence as the four
// characters \xHH and every backslash doubled, and escaped is set, so that
// a reader can recover the bytes; valid text is written as it is (escaped
// is then false).
std::string JsonString(std::string_view bytes, bool& escaped);

// The whole report: {"program": "millnci", "files": [...]}.
std::string ReportJson(std::span<const FileReport> files);

// The message line after an interactive conversion (at most width
// characters): what was written, and the key that lists the diagnostics
// when there are any. The NCI file is named by its own name, without the
// folder.
inline constexpr std::string_view DiagnosticListKeyText = "F2 List";
inline constexpr std::string_view BackplotKeyText = "F8 Plot";
// With backplotKey the line names the backplot's key too.
std::string SummaryLineText(const FileReport& file, int width, bool backplotKey = false);

// The rows of the diagnostics list window, each at most width characters:
// "12:5: warning: sentence [name]", a sentence too long for one row going
// on in rows indented by four.
std::vector<std::string> DiagnosticListRows(std::span<const Diagnostic> diagnostics, int width);
