/*
 * Helpers shared by tests: they feed scripted keys into an input queue, fill and read back a
 * screen, split bytes into lines through the program's own reader, and run the built executable
 * from a shell script. The line splitter and the runner each put their files in a local TempDir,
 * whose destructor removes them, so results are copied into strings before the helper returns. The
 * byte-level read and write helpers carry data in and out of those files.
 */
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/code_page.h"
#include "platform/keyboard.h"
#include "platform/text_file.h"
#include "platform/video.h"
#include "tui/keys.h"

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable string. The pointer
  // it returns points into that buffer, which dies with the constructor.
  std::string pattern = (std::filesystem::temp_directory_path() / "millnci-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path = made ? made : "";
}

TempDir::~TempDir() {
  // An empty path means no directory was made, so there is nothing to remove.
  if (path.empty()) return;
  std::error_code ignored;
  // Write-protected files and directories made by a test must not stop the clean-up.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

// Text outside braces is queued byte by byte, and a braced name becomes one key: "G1{Left}" queues
// G, 1, then ScanLeft as an extended key.
void QueueKeyScript(Input& input, std::string_view script) {
  struct Named {
    std::string_view name;
    bool extended;
    unsigned char code;
    // Passed on with the code; it is what separates CtrlM (4) from Enter (0), as both use
    // KeyEnter.
    unsigned char shift;
  };
  static constexpr Named names[] = {
      {"Enter", false, KeyEnter, 0},
      {"Esc", false, KeyEsc, 0},
      {"BS", false, KeyBackspace, 0},
      {"CBS", false, KeyCtrlBackspace, 0},
      {"CEnt", false, KeyCtrlEnter, 0},
      {"CtrlM", false, KeyEnter, 4},
      {"Tab", false, 9, 0},
      {"Home", true, ScanHome, 0},
      {"End", true, ScanEnd, 0},
      {"Left", true, ScanLeft, 0},
      {"Right", true, ScanRight, 0},
      {"Ins", true, ScanIns, 0},
      {"Del", true, ScanDel, 0},
      {"CLeft", true, ScanCtrlLeft, 0},
      {"CRight", true, ScanCtrlRight, 0},
      {"CEnd", true, ScanCtrlEnd, 0},
      {"Up", true, ScanUp, 0},
      {"Down", true, ScanDown, 0},
      {"F1", true, ScanF1, 0},
      {"PgDn", true, ScanPgDn, 0},
      {"AltX", true, ScanAltX, 0},
      {"SF8", true, ScanShiftF8, 0},
      {"CPgUp", true, ScanCtrlPgUp, 0},
      {"AltF10", true, ScanAltF10, 0},
  };
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      QueueKey(input, static_cast<unsigned char>(script[i]));
      continue;
    }
    size_t close = script.find('}', i);
    // For "{Esc}" at i = 0, close is 4 and substr(1, 3) gives "Esc".
    std::string_view name = script.substr(i + 1, close - i - 1);
    bool found = false;
    for (const Named& n : names) {
      // The search does not stop at a match, so a name listed twice would queue two keys.
      if (n.name != name) continue;
      found = true;
      if (n.extended) {
        QueueExtendedKey(input, n.code, n.shift);
      } else {
        QueueKey(input, n.code, n.shift);
      }
    }
    // An unknown name fails the test but lets it run on, with no key queued for it.
    EXPECT_TRUE(found) << "unknown key name " << name;
    i = close;
  }
}

void FillScreen(Screen& screen, unsigned char character, unsigned char attribute) {
  for (int i = 0; i < ScreenCellCount; ++i) {
    CellChar(screen, i) = character;
    CellAttribute(screen, i) = attribute;
  }
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  // A file that is empty or cannot be opened gives an empty string, as the stream state is not
  // checked.
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  TextFile ncFile;
  TempDir dir;
  WriteFileBytes(dir.File("in.nc"), bytes);
  BindFile(ncFile, MakeText(dir.File("in.nc")));
  EXPECT_EQ(OpenForReading(ncFile), 0);
  std::vector<std::string> lines;
  LineSource source = FileLineSource(ncFile);
  TextString line;
  bool got = false;
  // Reading ends on a nonzero status or when got is false; the lines collected so far are returned
  // either way.
  while (source.read(source.context, line, got) == 0 && got) {
    lines.push_back(std::string(View(line)));
  }
  CloseFile(ncFile);
  return lines;
}

// Counts screen cells, not bytes: the result can be longer than count through multi-byte UTF-8, or
// hold fewer characters where wide ones take two cells.
std::string ShownText(const Screen& screen, int column, int row, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) {
    int index = CellIndex(c, row);
    const CellText& cell = screen.text[index];
    if (cell.kind == CellWideRight) continue;
    if (cell.kind == CellByte) {
      char utf8[3];
      // The returned length bounds the append, so the buffer needs no terminator.
      text.append(utf8, static_cast<size_t>(CodePageUtf8(CellChar(screen, index), utf8)));
    } else {
      text.append(cell.bytes, cell.length);
    }
  }
  return text;
}

std::string CorpusRoot() {
  return std::string(MILLNCI_SOURCE_DIR) + "/../shared/corpus";
}

std::vector<std::string> CorpusPrograms(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    // The comparison is case-sensitive, and files without an extension are kept.
    if (ext == ".md" || ext == ".tsv") continue;
    files.push_back(entry.path().string());
  }
  // Directory iteration order is unspecified; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

// The arguments go into the script unquoted, so the shell splits and expands them; callers quote
// what must stay whole.
RunResult RunMillnci(const std::string& arguments, const std::string& stdinBytes,
                     const std::string& workDir) {
  TempDir scratch;
  WriteFileBytes(scratch.File("stdin"), stdinBytes);
  std::string script;
  // A failed cd ends the script with 125 before the program starts.
  if (!workDir.empty()) script += "cd " + Quote(workDir) + " || exit 125\n";
  // Standard input and output are files, so the program runs headless; the
  // timeout keeps a hang from stalling the suite (it then exits 124).
  script += "exec timeout 60 " + Quote(MILLNCI_EXECUTABLE) + " " + arguments + " <" +
            Quote(scratch.File("stdin")) + " >" + Quote(scratch.File("stdout")) + " 2>" +
            Quote(scratch.File("stderr")) + "\n";
  WriteFileBytes(scratch.File("run.sh"), script);
  int status = std::system(("sh " + Quote(scratch.File("run.sh"))).c_str());
  RunResult result;
  // std::system returns a wait status, not an exit code, so it has to be decoded; -1 means the
  // shell did not exit normally.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFileBytes(scratch.File("stdout"));
  result.err = ReadFileBytes(scratch.File("stderr"));
  return result;
}

}  // namespace testing_support
