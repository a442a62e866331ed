/*
 * Turns diagnostics and conversion figures into text: compiler-style lines, a JSON report, a
 * one-line summary and wrapped rows for a list. DiagnosticLine gives the basic form, which
 * DiagnosticLines limits per name and DiagnosticListRows wraps to a width. ReportJson builds its
 * document in one string that the Append helpers extend in turn. Those helpers put no comma after
 * what they write, so the caller places the separators between members.
 */
#include "app/diagnostic_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/utf8.h"

namespace {

void AppendNumber(std::string& out, uint64_t value) {
  // The largest 64-bit value has 20 digits. to_chars adds no terminator, so the end it returns
  // bounds the text.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// The shortest text that reads back as the same double; null for values
// JSON has no number for.
void AppendReal(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) value = 0;  // no "-0"
  char digits[32];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// The key goes in unescaped, so it must hold no quote, backslash or control character.
void AppendKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\": ";
}

// Writes two members, such as "nc" and "ncEscaped". The second tells a reader whether the name
// holds \xHH sequences that have to be undone to get its bytes back.
void AppendEscapedName(std::string& out, std::string_view key, std::string_view name) {
  bool escaped = false;
  AppendKey(out, key);
  out += JsonString(name, escaped);
  out += ", ";
  AppendKey(out, std::string(key) + "Escaped");
  out += escaped ? "true" : "false";
}

void AppendSummary(std::string& out, const ConversionSummary& summary) {
  out += "{";
  AppendKey(out, "lines");
  AppendNumber(out, summary.linesRead);
  out += ", ";
  AppendKey(out, "records");
  out += "{";
  const std::pair<std::string_view, uint64_t> kinds[] = {
      {"rapid", summary.rapidRecords},
      {"linear", summary.linearRecords},
      {"arc", summary.arcRecords},
      {"cycleStart", summary.cycleStartRecords},
      {"cycleRepeat", summary.cycleRepeatRecords},
      {"cycleCancel", summary.cycleCancelRecords},
      {"toolChange", summary.toolChangeRecords},
      {"end", summary.endRecords},
      {"total", RecordCount(summary)},
  };
  bool first = true;
  for (const auto& [key, count] : kinds) {
    if (!first) out += ", ";
    first = false;
    AppendKey(out, key);
    AppendNumber(out, count);
  }
  out += "}, ";
  AppendKey(out, "tools");
  out += "[";
  for (int n = 0; n < summary.toolCount; ++n) {
    if (n > 0) out += ", ";
    out += std::to_string(summary.tools[n]);
  }
  out += "], ";
  // Tool changes counted beyond those in the tools array, so a reader can tell that the array is
  // not the whole list.
  AppendKey(out, "toolChangesNotListed");
  AppendNumber(out, summary.toolsNotKept);
  out += ", ";
  AppendKey(out, "feedLength");
  AppendReal(out, summary.feedLength);
  out += ", ";
  AppendKey(out, "rapidLength");
  AppendReal(out, summary.rapidLength);
  out += ", ";
  AppendKey(out, "cuttingMinutesEstimate");
  AppendReal(out, summary.cuttingMinutes);
  out += ", ";
  AppendKey(out, "feedLengthBeforeFirstFeed");
  AppendReal(out, summary.feedLengthWithoutFeed);
  out += ", ";
  AppendKey(out, "extents");
  // Without extents the member is null, so that zeros are not taken for a measured range.
  if (summary.hasExtents) {
    const double ranges[3][2] = {
        {summary.minX, summary.maxX}, {summary.minY, summary.maxY}, {summary.minZ, summary.maxZ}};
    const char* axes[3] = {"x", "y", "z"};
    out += "{";
    for (int n = 0; n < 3; ++n) {
      if (n > 0) out += ", ";
      AppendKey(out, axes[n]);
      out += "[";
      AppendReal(out, ranges[n][0]);
      out += ", ";
      AppendReal(out, ranges[n][1]);
      out += "]";
    }
    out += "}";
  } else {
    out += "null";
  }
  out += ", ";
  AppendKey(out, "warnings");
  AppendNumber(out, summary.warnings);
  out += ", ";
  AppendKey(out, "notes");
  AppendNumber(out, summary.notes);
  out += ", ";
  AppendKey(out, "byName");
  out += "{";
  // The loop over the record kinds left this false; without the reset the object would open with a
  // comma.
  first = true;
  for (int n = 0; n < DiagnosticNameCount; ++n) {
    // Names that never occurred are left out, so a missing name means a count of 0.
    if (summary.diagnosticsByName[n] == 0) continue;
    if (!first) out += ", ";
    first = false;
    AppendKey(out, DiagnosticNameText(static_cast<DiagnosticName>(n)));
    AppendNumber(out, summary.diagnosticsByName[n]);
  }
  out += "}, ";
  AppendKey(out, "conversionSeconds");
  AppendReal(out, summary.conversionSeconds);
  out += "}";
}

void AppendDiagnostic(std::string& out, const Diagnostic& diagnostic) {
  out += "{";
  AppendKey(out, "line");
  AppendNumber(out, diagnostic.line);
  out += ", ";
  AppendKey(out, "column");
  AppendNumber(out, diagnostic.column);
  out += ", ";
  AppendKey(out, "severity");
  out += '"';
  out += DiagnosticSeverityText(SeverityOf(diagnostic));
  out += "\", ";
  AppendKey(out, "name");
  out += '"';
  out += DiagnosticNameText(NameOf(diagnostic));
  out += "\", ";
  AppendKey(out, "message");
  // JsonString needs somewhere to put its answer; for a message the flag is not reported.
  bool escaped = false;
  out += JsonString(View(DiagnosticSentence(diagnostic)), escaped);
  out += "}";
}

}  // namespace

std::string DiagnosticLine(std::string_view fileName, const Diagnostic& diagnostic) {
  std::string line(fileName);
  if (diagnostic.line > 0) {
    line += ':';
    AppendNumber(line, diagnostic.line);
    if (diagnostic.column > 0) {
      line += ':';
      AppendNumber(line, diagnostic.column);
    }
  }
  line += ": ";
  line += DiagnosticSeverityText(SeverityOf(diagnostic));
  line += ": ";
  line += View(DiagnosticSentence(diagnostic));
  line += " [";
  line += DiagnosticNameText(NameOf(diagnostic));
  line += ']';
  return line;
}

// Shows at most perName diagnostics of each name, in their own order, then one note per name that
// went over. With perName 2 and five of one name, two lines appear and the note says "3 more". A
// perName of 0 leaves only the notes, and a negative one becomes a huge unsigned limit, so
// everything is shown.
std::string DiagnosticLines(std::string_view fileName, std::span<const Diagnostic> diagnostics,
                            int perName) {
  std::string out;
  uint64_t seen[DiagnosticNameCount] = {};
  for (const Diagnostic& diagnostic : diagnostics) {
    int name = static_cast<int>(NameOf(diagnostic));
    // The count goes up even for a skipped diagnostic, because the notes below are worked out from
    // the full number.
    if (seen[name]++ >= static_cast<uint64_t>(perName)) continue;
    out += DiagnosticLine(fileName, diagnostic);
    out += '\n';
  }
  for (int name = 0; name < DiagnosticNameCount; ++name) {
    if (seen[name] <= static_cast<uint64_t>(perName)) continue;
    std::string_view text = DiagnosticNameText(static_cast<DiagnosticName>(name));
    out += fileName;
    out += ": note: ";
    AppendNumber(out, seen[name] - static_cast<uint64_t>(perName));
    out += " more ";
    out += text;
    out += " diagnostics not shown (--report lists every one) [";
    out += text;
    out += "]\n";
  }
  return out;
}

// Returns the bytes as a quoted JSON string. The first pass only finds out whether any byte is
// invalid UTF-8, since that decides how every backslash is written, including those before the bad
// byte.
std::string JsonString(std::string_view bytes, bool& escaped) {
  escaped = false;
  for (size_t i = 0; i < bytes.size();) {
    Utf8Char c = DecodeUtf8(bytes, static_cast<int>(i));
    if (!c.valid) {
      escaped = true;
      break;
    }
    i += static_cast<size_t>(c.length);
  }
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    Utf8Char decoded = DecodeUtf8(bytes, static_cast<int>(i));
    int length = decoded.valid ? decoded.length : 0;
    char hex[8];
    if (length == 0) {
      // The JSON text \\xHH: a backslash, x and two hex digits.
      std::snprintf(hex, sizeof hex, "\\\\x%02X", c);
      out += hex;
      // Only one byte is passed over, so a valid character right after a bad byte is still
      // recognised.
      ++i;
      continue;
    }
    // Valid characters of several bytes go out unchanged; JSON text may hold them as UTF-8.
    if (length > 1) {
      out.append(bytes.substr(i, static_cast<size_t>(length)));
      i += static_cast<size_t>(length);
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        // When \xHH sequences are present, a real backslash must not look like the start of one,
        // so it is doubled once for that scheme and once more for JSON. After JSON decoding, a
        // real backslash reads as two and a bad byte FF as \xFF. Without bad bytes, ordinary JSON
        // escaping is enough.
        out += escaped ? "\\\\\\\\" : "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // JSON requires control characters below 0x20 to be escaped; DEL is escaped along with
        // them.
        if (c < 0x20 || c == 0x7F) {
          std::snprintf(hex, sizeof hex, "\\u%04X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
        break;
    }
  }
  out += '"';
  return out;
}

std::string ReportJson(std::span<const FileReport> files) {
  std::string out = "{\n  \"program\": \"millnci\",\n  \"files\": [";
  bool firstFile = true;
  for (const FileReport& file : files) {
    out += firstFile ? "\n    {" : ",\n    {";
    firstFile = false;
    AppendEscapedName(out, "nc", file.ncName);
    out += ", ";
    AppendEscapedName(out, "nci", file.nciName);
    out += ", ";
    AppendKey(out, "nciWritten");
    out += file.nciWritten ? "true" : "false";
    out += ",\n      ";
    AppendKey(out, "summary");
    AppendSummary(out, file.summary);
    out += ",\n      ";
    AppendKey(out, "diagnostics");
    out += "[";
    bool first = true;
    for (const Diagnostic& diagnostic : file.diagnostics) {
      out += first ? "\n        " : ",\n        ";
      first = false;
      AppendDiagnostic(out, diagnostic);
    }
    // If first is still true there were no diagnostics, and the array closes on the same line as
    // []. The file list below ends the same way.
    out += first ? "]" : "\n      ]";
    out += "}";
  }
  out += firstFile ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

namespace {

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
  return text;
}

// The part after the last slash, or the whole path without one; a path ending in a slash gives an
// empty name.
std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Builds the line from three parts, name, tail and key hints, and shortens it only when it is
// wider than width. The key hints and the warning counts are never cut.
std::string SummaryLineText(const FileReport& file, int width, bool backplotKey) {
  const ConversionSummary& summary = file.summary;
  std::string tail;
  if (!file.nciWritten) {
    tail = " not written (--strict): ";
  } else {
    tail = ": " + Plural(RecordCount(summary), "record", "records") + ", ";
    // The sum counts listed and unlisted tools together, so the wording stays right when not all
    // of them are kept; " ..." then marks the rest.
    if (summary.toolCount + summary.toolsNotKept == 0) {
      tail += "no tool change";
    } else {
      tail += summary.toolCount + summary.toolsNotKept == 1 ? "tool" : "tools";
      for (int n = 0; n < summary.toolCount; ++n) tail += " " + std::to_string(summary.tools[n]);
      if (summary.toolsNotKept > 0) tail += " ...";
    }
    tail += ", ";
  }
  if (summary.standardReading) tail += "--standard, ";
  tail += Plural(summary.warnings, "warning", "warnings");
  if (summary.notes > 0) tail += ", " + Plural(summary.notes, "note", "notes");
  std::string key = file.diagnostics.empty() ? "" : "  " + std::string(DiagnosticListKeyText);
  if (backplotKey) key += "  " + std::string(BackplotKeyText);
  // The tools give way first, then the name's head. Widths are cells: a
  // name is shown as its characters.
  std::string name(BaseName(file.nciName));
  auto cells = [](const std::string& text) { return static_cast<size_t>(TextCells(text)); };
  // The name is measured in cells, but the tail and key in bytes, which agree only while those two
  // are ASCII.
  auto fits = [&] { return cells(name) + tail.size() + key.size() <= static_cast<size_t>(width); };
  if (!fits()) {
    // Replaces the list with its count: "tools 1 2 3" becomes "3 tools". The numbers are parted by
    // spaces alone, so the next ", " is the end of the list. A single tool reads "tool 5", does
    // not match, and stays.
    size_t tools = tail.find("tools ");
    size_t end = tail.find(", ", tools);
    if (tools != std::string::npos && end != std::string::npos) {
      tail.replace(tools, end - tools,
                   Plural(summary.toolCount + summary.toolsNotKept, "tool", "tools"));
    }
  }
  if (!fits()) {
    // The 3 is for the dots put before the name. With width 60 and 45 taken by tail and key, the
    // last 12 cells of the name remain. If no room is left the name stays whole, so width is a
    // goal and not a guarantee.
    int room = width - static_cast<int>(tail.size() + key.size()) - 3;
    if (room > 0) {
      CellCut end = TailInCells(name, room);
      name = "..." + name.substr(name.size() - static_cast<size_t>(end.bytes));
    }
  }
  return name + tail + key;
}

std::vector<std::string> DiagnosticListRows(std::span<const Diagnostic> diagnostics, int width) {
  constexpr size_t Indent = 4;
  std::vector<std::string> rows;
  // At least 12, which leaves continuation rows 8 after their indent, so each pass of the loop
  // below removes some text.
  const size_t room =
      width > static_cast<int>(Indent) + 8 ? static_cast<size_t>(width) : Indent + 8;
  for (const Diagnostic& diagnostic : diagnostics) {
    // The compiler form without the file's name.
    std::string text = DiagnosticLine("", diagnostic);
    // An empty file name leaves ":12:5: ..." or, without a position, ": ...". Removing the colon
    // and then a space makes both start with their first real word or number.
    if (text.starts_with(":")) text.erase(0, 1);
    if (text.starts_with(" ")) text.erase(0, 1);
    size_t limit = room;
    bool first = true;
    while (!text.empty()) {
      std::string row = first ? "" : std::string(Indent, ' ');
      size_t take = text.size();
      if (take > limit) {
        // The search includes the position limit itself, so a word ending exactly there stays
        // whole. If there is no space, or only one at the very start, the text is cut at limit; a
        // cut of 0 would never end the loop.
        take = text.rfind(' ', limit);
        if (take == std::string::npos || take == 0) take = limit;
      }
      row += text.substr(0, take);
      rows.push_back(row);
      text.erase(0, take);
      while (text.starts_with(" ")) text.erase(0, 1);
      first = false;
      // Continuation rows give up the width of their indent, so indent and text together stay
      // within room.
      limit = room - Indent;
    }
  }
  return rows;
}
