// Arbitrary bytes as an NC file, converted the way the program converts:
// nothing may crash or hang, and the NCI file must hold only well-formed
// records (known codes, the parameter fields each record type has, numbers
// with a point and never an exponent, inf or nan).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion.h"
#include "platform/text_file.h"

namespace {

// Set once by LLVMFuzzerInitialize, which libFuzzer calls before the first input. The same two
// files are then written afresh for each input.
std::string ncPath;
std::string nciPath;

// The abort is what makes libFuzzer report the input as a crash. As this never returns, the checks
// need no error path: code after a failed check can rely on what was checked.
[[noreturn]] void Malformed(const std::string& what, const std::string& line) {
  std::fprintf(stderr, "malformed NCI: %s: \"%s\"\n", what.c_str(), line.c_str());
  std::abort();
}

// Takes 0, -0 and -12; refuses an empty field, a lone minus, 007 and -05.
bool IsInteger(std::string_view field) {
  size_t i = field.size() > 0 && field[0] == '-' ? 1 : 0;
  if (i == field.size()) return false;
  if (field[i] == '0' && field.size() > i + 1) return false;  // leading zero
  for (; i < field.size(); ++i)
    if (field[i] < '0' || field[i] > '9') return false;
  return true;
}

// -?digits.digits? with one digit at least before the point, no leading zero
// in front of another digit, at most 11 decimals, no trailing zero after it.
bool IsNumber(std::string_view field) {
  // Splits at the first point and checks each side. 12. passes with an empty fraction and -0.5
  // passes; .5 fails for want of a whole part, 1.50 for its trailing zero. Any second point,
  // exponent or letter fails a digit check, and inf or nan has no point at all.
  size_t point = field.find('.');
  if (point == std::string_view::npos) return false;
  std::string_view whole = field.substr(0, point);
  std::string_view fraction = field.substr(point + 1);
  if (!IsInteger(whole) && whole != "-0") return false;
  if (fraction.size() > 11) return false;
  for (char c : fraction)
    if (c < '0' || c > '9') return false;
  if (!fraction.empty() && fraction.back() == '0') return false;
  return true;
}

// The views point into the caller's line, which must outlive them. Two spaces in a row give an
// empty field, which both field checks refuse, so stray spacing is caught too.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t space = line.find(' ', start);
    // For the last field space is npos, and substr cuts the huge count down to the end of the
    // line.
    fields.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return fields;
}

// The parameter line of each code: 'i' integer, 'n' number, or a literal.
void CheckParameters(int code, const std::string& line) {
  const char* pattern = nullptr;
  switch (code) {
    case 0:
    case 1:
      pattern = "innnn";
      break;
    case 2:
    case 3:
      pattern = "iinnnnnn";
      break;
    case 81:
      pattern = "innninnnnnnn";
      break;
    case 100:
      pattern = "innnn";
      break;
    case 1001:
    case 1002:
      pattern = "iiiiiiiininnnnnnii";
      break;
    case 80:
      // The parameter line of an 80 record is empty but still present, which keeps the lines in
      // pairs.
      if (!line.empty()) Malformed("80 with parameters", line);
      return;
    case 1011:
      if (line != "0. 0. 0. 0. 0. 0. 0. 0. 0. 0.") Malformed("1011", line);
      return;
    case 1012:
      if (line != "0 0 0 0 0 0 0 0 0 0") Malformed("1012", line);
      return;
    case 1013:
      if (line != "0 0. 0. 0 0 0. 0. 0. 0 0") Malformed("1013", line);
      return;
    case 1003:
      if (line != "0. 0. 0.") Malformed("1003", line);
      return;
    default:
      Malformed("unknown record code", std::to_string(code));
  }
  std::vector<std::string_view> fields = Fields(line);
  // Must come before the loop and the set checks below, which index the fields up to 17 without
  // looking at the size.
  if (fields.size() != std::strlen(pattern)) Malformed("field count", line);
  for (size_t i = 0; i < fields.size(); ++i) {
    bool ok = pattern[i] == 'i' ? IsInteger(fields[i]) : IsNumber(fields[i]);
    if (!ok) Malformed("field " + std::to_string(i + 1), line);
  }
  // The index counts from 0, but the message counts fields from 1.
  auto in = [&](size_t i, std::initializer_list<std::string_view> allowed) {
    for (auto a : allowed)
      if (fields[i] == a) return;
    Malformed("field " + std::to_string(i + 1) + " out of its set", line);
  };
  if (code <= 1) in(0, {"0", "40", "41", "42"});
  if (code == 2 || code == 3) {
    in(0, {"0", "1", "2"});
    in(1, {"0", "40", "41", "42"});
  }
  if (code == 81) in(0, {"0", "1", "2", "3", "4", "5"});
  if (code == 100) in(0, {"0"});
  if (code == 1001 || code == 1002) {
    in(1, {"1"});
    in(2, {"1"});
    in(6, {"0", "1", "2"});
    in(9, {"0", "1", "2"});
    in(13, {"0."});
    in(14, {"0."});
    in(15, {"0."});
    in(16, {"0"});
    in(17, {"0"});
  }
}

// Splits the text into lines, takes them in pairs of code and parameters, and follows the header's
// order with one variable.
void CheckNci(const std::string& nci) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < nci.size()) {
    size_t end = nci.find("\r\n", start);
    if (end == std::string::npos) Malformed("line without CR LF", nci.substr(start));
    std::string line = nci.substr(start, end - start);
    // The split is at the first CR LF, so a text such as CR CR LF leaves a CR inside the line and
    // is caught here.
    if (line.find_first_of("\r\n") != std::string::npos) Malformed("lone line end", line);
    lines.push_back(line);
    start = end + 2;
  }
  // An even count is what makes lines[i + 1] below valid.
  if (lines.size() % 2 != 0) Malformed("odd line count", "");
  // After 1011 this is 1012, then 1013, then 1000, which is no record code but stands for either
  // 1001 or 1002. Outside a header it is -1, and then a header part other than 1011 is an error.
  int expectNext = -1;  // the header's next code, or -1
  for (size_t i = 0; i < lines.size(); i += 2) {
    if (!IsInteger(lines[i])) Malformed("code line", lines[i]);
    int code = std::atoi(lines[i].c_str());
    if (expectNext == 1012 && code != 1012) Malformed("header order", lines[i]);
    if (expectNext == 1013 && code != 1013) Malformed("header order", lines[i]);
    if (expectNext == 1000 && code != 1001 && code != 1002) Malformed("header order", lines[i]);
    if (expectNext < 0 && (code == 1012 || code == 1013 || code == 1001 || code == 1002)) {
      Malformed("header part alone", lines[i]);
    }
    expectNext = code == 1011 ? 1012 : code == 1012 ? 1013 : code == 1013 ? 1000 : -1;
    CheckParameters(code, lines[i + 1]);
    if (code == 1003 && i + 2 != lines.size()) Malformed("end record not last", lines[i]);
  }
  // With the check in the loop this demands exactly one 1003, as the last record; an empty output
  // fails on the size.
  if (lines.size() < 2 || lines[lines.size() - 2] != "1003") Malformed("no end record", "");
}

std::string ReadAll(const std::string& path) {
  std::string all;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) std::abort();
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) all.append(chunk, got);
  std::fclose(file);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // An array rather than a pointer to a literal, because mkdtemp writes the folder's real name
  // over the X characters.
  char pattern[] = "/tmp/millnci-fuzz-XXXXXX";
  char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  ncPath = std::string(dir) + "/in.nc";
  nciPath = std::string(dir) + "/out.nci";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    FILE* file = std::fopen(ncPath.c_str(), "wb");
    if (!file) std::abort();
    // An empty input may come with a null pointer, which fwrite must not be given.
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  // Both readings: the default and the standard one (with home positions,
  // so that G28 and G30 move).
  for (bool standard : {false, true}) {
    ConversionFiles files;
    TextFile& ncFile = files.nc;
    TextFile& nciFile = files.nci;
    BindFile(ncFile, MakeText(ncPath));
    BindFile(nciFile, MakeText(nciPath));
    if (OpenForReading(ncFile) != 0 || CreateForWriting(nciFile) != 0) std::abort();
    // New for each reading, so that no modal state passes from one to the next and a failure
    // depends on this input alone.
    Conversion conversion;
    conversion.options.standard = standard;
    conversion.options.standardOptions.home = {true, 1, 2, 3};
    conversion.options.standardOptions.home2 = {true, -1, -2, -3};
    ConversionOutcome outcome = ConvertLines(conversion, FileLineSource(ncFile), FileSink(nciFile));
    // Whatever the bytes are, the conversion has to reach the end: a stop for any other reason
    // counts as a failure.
    if (outcome.stop != ConversionStop::Finished) std::abort();
    CloseFile(ncFile);
    // Closed before it is read back, so that output still buffered is in the file when CheckNci
    // sees it.
    if (CloseFile(nciFile) != 0) std::abort();
    CheckNci(ReadAll(nciPath));
  }
  return 0;
}
