// The real executable, run headless (standard input and output are files):
// conversions of whole files, the exit codes, the messages on stderr and
// what happens to existing files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunMillnci;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string SmallFile =
    "%\r\nT1 M6\r\nG0 X0 Y0 Z.1 S1000 M3\r\nG1 Z-.1 F5.\r\nX1.\r\nG3 X2. Y1. I0 J1.\r\nG0 "
    "Z1.\r\nM30\r\n";
const std::string SmallFileHeader =
    "1011\r\n0. 0. 0. 0. 0. 0. 0. 0. 0. 0.\r\n1012\r\n0 0 0 0 0 0 0 0 0 0\r\n1013\r\n"
    "0 0. 0. 0 0 0. 0. 0. 0 0\r\n1001\r\n0 1 1 1 0 0 0 0 -32000. 0 0. 0. 0. 0. 0. 0. 0 0\r\n";
const std::string SmallFileMoves =
    "0\r\n0 0. 0. 0.1 -1.\r\n1\r\n0 0. 0. -0.1 5.\r\n1\r\n0 1. 0. -0.1 -32000.\r\n"
    "3\r\n0 0 2. 1. 1. 1. -0.1 -1.\r\n0\r\n0 2. 1. 1. -1.\r\n";
const std::string EndRecord = "1003\r\n0. 0. 0.\r\n";

RunResult Batch(const std::string& nc, const std::string& nci, const std::string& keys = "") {
  return RunMillnci(Quote(nc) + " " + Quote(nci) + " 1", keys);
}

// Runs the executable in dir with the arguments and standard input, as an
// ordinary user when the tests run as root (root reads and writes through
// any permission bits); false when that is not possible here.
bool RunAsOrdinaryUser(const TempDir& dir, const std::string& arguments, const std::string& keys,
                       RunResult& result) {
  std::string asUser;
  if (geteuid() == 0) {
    // The ordinary user must also reach the executable (a build inside a
    // folder only root may enter cannot run this way).
    std::string probe =
        std::string("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '") +
        MILLNCI_EXECUTABLE + "' 2>/dev/null";
    if (std::system(probe.c_str()) != 0) return false;
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  chmod(dir.path.c_str(), 0777);
  WriteFileBytes(dir.File("keys.txt"), keys);
  std::string command = "cd '" + dir.path + "' && " + asUser + "timeout 60 '" + MILLNCI_EXECUTABLE +
                        "' " + arguments + " <keys.txt 2>err.txt";
  int status = std::system(command.c_str());
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = ReadFileBytes(dir.File("err.txt"));
  return true;
}

// --- Whole conversions --------------------------------------------------

TEST(ProgramRun, GoldenCasesConvertByteForByteThroughTheExecutable) {
  std::string root = std::string(MILLNCI_SOURCE_DIR) + "/tests/golden";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no golden cases";
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    ++cases;
    TempDir dir;
    RunResult run = Batch(entry.path().string() + "/input.nc", dir.File("out"));
    EXPECT_EQ(run.exitCode, 0) << entry.path() << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")),
              ReadFileBytes(entry.path().string() + "/expected.nci"))
        << entry.path();
  }
  if (cases == 0) GTEST_SKIP() << "no golden cases";
}

TEST(ProgramRun, BatchConvertsOnceWithoutPromptAndExitsZero) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  RunResult run = Batch(dir.File("a.nc"), dir.File("b.nci"));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");  // headless: nothing drawn
  EXPECT_EQ(run.err, "");
  // The NCI extension replaces the one typed, in capitals.
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.nci")));
  EXPECT_EQ(ReadFileBytes(dir.File("b.NCI")), SmallFileHeader + SmallFileMoves + EndRecord);
}

struct FileEdgeCase {
  const char* name;
  std::string input;
  std::string expected;
};

class FileEdgeCases : public testing::TestWithParam<FileEdgeCase> {};

TEST_P(FileEdgeCases, ConvertAsLinesAreRead) {
  TempDir dir;
  WriteFileBytes(dir.File("in.nc"), GetParam().input);
  RunResult run = Batch(dir.File("in.nc"), dir.File("out"));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), GetParam().expected + EndRecord);
}

const std::string MoveX1 = "0\r\n0 1. 0. 0. -1.\r\n";
const std::string MoveY2 = "0\r\n0 1. 2. 0. -1.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Part, FileEdgeCases,
    testing::Values(FileEdgeCase{"ZeroBytes", "", ""},
                    FileEdgeCase{"CrLf", "G0 X1.\r\nY2.\r\n", MoveX1 + MoveY2},
                    FileEdgeCase{"CrOnly", "G0 X1.\rY2.\r", MoveX1 + MoveY2},
                    FileEdgeCase{"LfOnly", "G0 X1.\nY2.\n", MoveX1 + MoveY2},
                    FileEdgeCase{"NoFinalLineEnd", "G0 X1.\nY2.", MoveX1 + MoveY2},
                    FileEdgeCase{"EndMarkInTheMiddle", "G0 X1.\n\x1aY2.\n", MoveX1},
                    // Only the first 255 characters count; the tail is skipped,
                    // not read as a line of its own.
                    FileEdgeCase{"LongLine", "G0 X1." + std::string(249, ' ') + "Y7.\nY2.\n",
                                 MoveX1 + MoveY2}),
    [](const testing::TestParamInfo<FileEdgeCase>& info) { return std::string(info.param.name); });

TEST(ProgramRun, SecondConversionInOneRunKeepsTheMachineState) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  // Pass 1: Enter in both prompts. Pass 2: Enter, Enter, y to overwrite.
  // Then Esc in the NC prompt ends the run.
  RunResult run = RunMillnci(Quote(dir.File("a.nc")) + " " + Quote(dir.File("b")), "\r\r\r\ry\033");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The tool is still the last one: no header the second time.
  EXPECT_EQ(ReadFileBytes(dir.File("b.NCI")), SmallFileMoves + EndRecord);
}

TEST(ProgramRun, PipedKeysConvertOnceThenEscEnds) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  RunResult run = RunMillnci("a.nc out", "\r\r\033", dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), SmallFileHeader + SmallFileMoves + EndRecord);
}

TEST(ProgramRun, OnlyExactlyOneAsThirdArgumentIsBatch) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  for (const char* third : {"01", "11", "1 "}) {
    RunResult run = RunMillnci("a.nc b '" + std::string(third) + "'", "", dir.path);
    // Interactive: the prompt waits for a key and the input has ended.
    EXPECT_EQ(run.exitCode, 1) << third;
    EXPECT_NE(run.err.find("Input ended"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.NCI"))) << third;
  }
}

// A batch run that must stop at a prompt (an empty name, or a folder where
// a file was meant) says which name it stopped at, not only that the input
// ended: a script's empty variable is then found at once.
TEST(ProgramRun, BatchStoppedAtAPromptNamesIt) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  RunResult run = RunMillnci("'' b 1", "", dir.path);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("NC Filename: " + dir.File("*") + "\n"), std::string::npos) << run.err;
  run = RunMillnci("a.nc '' 1", "", dir.path);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("NCI Filename: " + dir.File("*.NCI") + "\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Input ended"), std::string::npos) << run.err;
}

// --- Missing and existing files ----------------------------------------

TEST(ProgramRun, MissingNcFileInBatchExitsOneWithNotice) {
  TempDir dir;
  RunResult run = Batch(dir.File("none.nc"), dir.File("b"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Can Not Find " + dir.File("none.nc") + " Press <ESC>..."),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.NCI")));
}

TEST(ProgramRun, ExistingNciFileIsAskedAbout) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  const std::string question = dir.File("b.NCI") + " Exists, OverWrite ? <y,n> ";
  struct Answer {
    std::string keys;
    int exitCode;
    bool overwritten;
  };
  for (const Answer& answer :
       {Answer{"", 1, false}, Answer{"n", 1, false}, Answer{"x\033", 1, false},
        Answer{"y", 0, true}, Answer{"Y", 0, true}, Answer{"q\r", 0, true}}) {
    WriteFileBytes(dir.File("b.NCI"), "keep me");
    RunResult run = Batch(dir.File("a.nc"), dir.File("b"), answer.keys);
    EXPECT_EQ(run.exitCode, answer.exitCode) << answer.keys;
    EXPECT_NE(run.err.find(question), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("b.NCI")) != "keep me", answer.overwritten) << answer.keys;
  }
}

TEST(ProgramRun, NciFileThatIsTheNcFileIsRefusedBeforeAnyQuestion) {
  TempDir dir;
  WriteFileBytes(dir.File("a.NCI"), SmallFile);
  WriteFileBytes(dir.File("c.nc"), SmallFile);
  ASSERT_EQ(symlink(dir.File("c.nc").c_str(), dir.File("link.NCI").c_str()), 0);
  ASSERT_EQ(link(dir.File("c.nc").c_str(), dir.File("hard.NCI").c_str()), 0);
  struct Case {
    std::string nc, nci, refused;
  };
  for (const Case& c : {Case{"a.NCI", "a", "a.NCI"}, Case{"c.nc", "link", "link.NCI"},
                        Case{"c.nc", "hard", "hard.NCI"}}) {
    // A "y" ready on input must not be taken as consent to empty the input.
    RunResult run = Batch(dir.File(c.nc), dir.File(c.nci), "y");
    EXPECT_EQ(run.exitCode, 1) << c.nci;
    EXPECT_NE(run.err.find("NCI File Is The NC File: " + dir.File(c.refused)), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("OverWrite"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File(c.nc)), SmallFile);
  }
}

TEST(ProgramRun, NamesLongerThan255CharactersAreRefused) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  std::string longName = dir.File(std::string(250, 'n'));
  for (const auto& [nc, nci] :
       {std::pair{longName + ".nc", dir.File("b")}, std::pair{dir.File("a.nc"), longName}}) {
    RunResult run = Batch(nc, nci);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Name Longer Than 255 Characters:"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.NCI")));
  }
}

// An existing NCI file that cannot be read is asked about like any other.
TEST(ProgramRun, WriteOnlyNciFileIsAskedAboutToo) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  WriteFileBytes(dir.File("wo.NCI"), "keep me");
  chmod(dir.File("a.nc").c_str(), 0644);
  chmod(dir.File("wo.NCI").c_str(), 0666 & ~0444);
  RunResult run;
  if (!RunAsOrdinaryUser(dir, "a.nc wo 1", "", run)) GTEST_SKIP() << "root without setpriv";
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("wo.NCI Exists, OverWrite ? <y,n>"), std::string::npos) << run.err;
  chmod(dir.File("wo.NCI").c_str(), 0644);
  EXPECT_EQ(ReadFileBytes(dir.File("wo.NCI")), "keep me");
}

TEST(ProgramRun, FilesThatCannotBeOpenedAreFatal) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallFile);
  RunResult run = Batch(dir.File("a.nc"), dir.File("nodir/b"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("ERROR Opening " + dir.File("nodir/b.NCI") + " Press <ESC>..."),
            std::string::npos)
      << run.err;
  // Headless, the system's reason is told too: a missing folder, a folder in
  // the NCI file's place and a write-protected file look alike otherwise.
  EXPECT_NE(run.err.find("millnci: " + dir.File("nodir/b.NCI") + ": No such file or directory"),
            std::string::npos)
      << run.err;
  mkdir(dir.File("d.NCI").c_str(), 0755);
  run = Batch(dir.File("a.nc"), dir.File("d"), "y");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("millnci: " + dir.File("d.NCI") + ": Is a directory"), std::string::npos)
      << run.err;
  // Esc after the error still ends with 1.
  EXPECT_EQ(Batch(dir.File("a.nc"), dir.File("nodir/b"), "\033").exitCode, 1);
  // A write-protected NCI file: asked about, yes, then it cannot be created.
  WriteFileBytes(dir.File("ro.NCI"), "old");
  chmod(dir.File("ro.NCI").c_str(), 0444);
  chmod(dir.File("a.nc").c_str(), 0644);
  if (!RunAsOrdinaryUser(dir, "a.nc ro 1", "y\033", run)) GTEST_SKIP() << "root without setpriv";
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("ERROR Opening " + dir.File("ro.NCI")), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ro.NCI: Permission denied"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("ro.NCI")), "old");
}

TEST(ProgramRun, FailedWriteExitsWithTheErrorNumberAndNamesTheFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  // Enough lines that the records pass any buffer, and a tiny file whose
  // whole output only reaches the disk at the final flush.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "G1 X" + std::to_string(i) + ". F10.\n";
  WriteFileBytes(dir.File("big.nc"), big);
  WriteFileBytes(dir.File("small.nc"), SmallFile);
  ASSERT_EQ(symlink("/dev/full", dir.File("full.NCI").c_str()), 0);
  for (const char* input : {"big.nc", "small.nc"}) {
    RunResult run = Batch(dir.File(input), dir.File("full"), "y");
    EXPECT_EQ(run.exitCode, 28) << input << run.err;  // ENOSPC
    EXPECT_NE(run.err.find(dir.File("full.NCI")), std::string::npos) << run.err;
  }
}

// --- Every real program converts into well-formed records ---------------

bool IsInteger(std::string_view field) {
  if (!field.empty() && field[0] == '-') field.remove_prefix(1);
  return !field.empty() && std::all_of(field.begin(), field.end(), ::isdigit);
}

bool IsNumber(std::string_view field) {
  if (!field.empty() && field[0] == '-') field.remove_prefix(1);
  size_t point = field.find('.');
  if (point == std::string_view::npos || field.size() < 2) return false;
  for (size_t i = 0; i < field.size(); ++i) {
    if (i != point && !::isdigit(static_cast<unsigned char>(field[i]))) return false;
  }
  return true;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t space = line.find(' ', start);
    if (space == std::string::npos) space = line.size();
    fields.push_back(line.substr(start, space - start));
    start = space + 1;
  }
  return fields;
}

// Returns an empty text when every record is well formed, else what is wrong.
std::string CheckRecords(const std::string& nci) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < nci.size()) {
    size_t end = nci.find("\r\n", start);
    if (end == std::string::npos) return "last line without CR LF";
    lines.push_back(nci.substr(start, end - start));
    start = end + 2;
  }
  if (lines.size() % 2 != 0) return "odd number of lines";
  if (lines.size() < 2 || lines[lines.size() - 2] != "1003" || lines.back() != "0. 0. 0.") {
    return "no end record at the end";
  }
  // Per code: the kind of every parameter field ('i' integer, 'n' number).
  auto shape = [](const std::string& code) -> std::string {
    if (code == "0" || code == "1") return "innnn";
    if (code == "2" || code == "3") return "iinnnnnn";
    if (code == "80") return "";
    if (code == "81") return "innninnnnnnn";
    if (code == "100") return "innnn";
    if (code == "1001" || code == "1002") return "iiiiiiiininnnnnnii";
    return "?";
  };
  for (size_t i = 0; i < lines.size(); i += 2) {
    const std::string& code = lines[i];
    const std::string& params = lines[i + 1];
    std::string where = "record " + std::to_string(i / 2) + " (" + code + " / " + params + ")";
    if (code == "1011") {
      if (params != "0. 0. 0. 0. 0. 0. 0. 0. 0. 0.") return where;
      continue;
    }
    if (code == "1012") {
      if (params != "0 0 0 0 0 0 0 0 0 0") return where;
      continue;
    }
    if (code == "1013") {
      if (params != "0 0. 0. 0 0 0. 0. 0. 0 0") return where;
      if (i + 2 >= lines.size() || (lines[i + 2] != "1001" && lines[i + 2] != "1002")) {
        return where + ": header not followed by 1001 or 1002";
      }
      continue;
    }
    if (code == "1003") {
      if (i + 2 != lines.size()) return where + ": end record before the end";
      continue;
    }
    std::string kinds = shape(code);
    if (kinds == "?") return where + ": unknown code";
    if (kinds.empty()) {
      if (!params.empty()) return where;
      continue;
    }
    std::vector<std::string> fields = Split(params);
    if (fields.size() != kinds.size()) return where + ": field count";
    for (size_t f = 0; f < fields.size(); ++f) {
      bool good = kinds[f] == 'i' ? IsInteger(fields[f]) : IsNumber(fields[f]);
      if (!good) return where + ": field " + std::to_string(f + 1);
    }
  }
  return "";
}

TEST(ProgramRun, RecordCheckerCatchesMalformedRecords) {
  EXPECT_EQ(CheckRecords(SmallFileHeader + SmallFileMoves + EndRecord), "");
  EXPECT_NE(CheckRecords("0\r\n0 1. 2. 3.  -1.\r\n" + EndRecord), "");
  EXPECT_NE(CheckRecords("0\r\n0 1. 2. inf -1.\r\n" + EndRecord), "");
  EXPECT_NE(CheckRecords("1\r\n0 1 2. 3. -1.\r\n" + EndRecord), "");
  EXPECT_NE(CheckRecords("80\r\n\r\n"), "");
}

TEST(ProgramRun, EveryCorpusProgramConvertsIntoWellFormedRecords) {
  std::string root = testing_support::CorpusRoot();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  TempDir dir;
  std::vector<std::string> files = testing_support::CorpusPrograms(root);
  for (const std::string& path : files) {
    std::filesystem::remove(dir.File("out.NCI"));
    RunResult run = Batch(path, dir.File("out"));
    ASSERT_EQ(run.exitCode, 0) << path << "\n" << run.err;
    EXPECT_EQ(CheckRecords(ReadFileBytes(dir.File("out.NCI"))), "") << path;
  }
  EXPECT_GT(files.size(), 0u);
}

}  // namespace
