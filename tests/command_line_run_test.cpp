// The command line through the real executable: help, version and usage
// errors answered without a prompt, -y and -n meeting an existing NCI file,
// -o, and standard input and output as the files of a conversion, in pipes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunMillnci;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr int UsageErrorCode = 193;
constexpr int NciKeptCode = 195;

const std::string GoldenDir = std::string(MILLNCI_SOURCE_DIR) + "/tests/golden/small_file";
const std::string GoldenInput = GoldenDir + "/input.nc";
const std::string GoldenOutput = GoldenDir + "/expected.nci";
const std::string OldNci = "old contents\r\n";

// A shell command line in dir; its exit code.
int Shell(const TempDir& dir, const std::string& command) {
  std::string line = "cd " + Quote(dir.path) + " && " + command;
  int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Millnci() {
  return std::string("timeout 60 ") + Quote(MILLNCI_EXECUTABLE);
}

TEST(CommandLineRun, HelpAndVersionGoToStandardOutput) {
  RunResult help = RunMillnci("--help", "");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: millnci", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--no-clobber"), std::string::npos);
  EXPECT_EQ(help.err, "");

  for (const char* option : {"-V", "--version", "-V a.nc b 1"}) {
    RunResult version = RunMillnci(option, "");
    EXPECT_EQ(version.exitCode, 0) << option;
    EXPECT_EQ(version.out, std::string("millnci ") + MILLNCI_VERSION + "\n") << option;
  }
}

TEST(CommandLineRun, UsageErrorsExitWithTheirCodeAndNeverPrompt) {
  for (const char* arguments : {"--frobnicate", "-x a.nc", "a b c d", "-j 0 a.nc", "-y -n a.nc"}) {
    TempDir dir;
    // Keys that would answer prompts if any were shown.
    RunResult run = RunMillnci(arguments, "\r\r\r", dir.path);
    EXPECT_EQ(run.exitCode, UsageErrorCode) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_EQ(run.err.rfind("millnci: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Try 'millnci --help'"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Filename"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << arguments;
  }
}

// --standard reads the program as current controls do; --home gives G28
// its position.
TEST(CommandLineRun, StandardReadingAndHomeReachTheConversion) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), "G0 X1 ; Y5\nG91 G0 X1\nG28 Z1\n");
  // The warnings on stderr are those of the reading used: what --standard
  // reads as meant is not reported, G28 only without a home position.
  struct Case {
    const char* arguments;
    std::string nci;
    const char* warnings;
  };
  const Case cases[] = {
      {"a.nc out 1", "0\r\n0 1. 5. 0. -1.\r\n0\r\n0 1. 5. 1. -1.\r\n",
       "[semicolon] [incremental] [reference-return]"},
      {"--standard a.nc out 1", "0\r\n0 1. 0. 0. -1.\r\n0\r\n0 2. 0. 0. -1.\r\n",
       "[reference-return]"},
      {"--standard --home=7,8,9 a.nc out 1",
       "0\r\n0 1. 0. 0. -1.\r\n0\r\n0 2. 0. 0. -1.\r\n0\r\n0 2. 0. 1. -1.\r\n"
       "0\r\n0 2. 0. 9. -1.\r\n",
       ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.File("out.NCI"));
    RunResult run = RunMillnci(c.arguments, "", dir.path);
    EXPECT_EQ(run.exitCode, 0) << c.arguments << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), c.nci + "1003\r\n0. 0. 0.\r\n") << c.arguments;
    std::string names;
    for (size_t at = run.err.find(" ["); at != std::string::npos; at = run.err.find(" [", at + 1)) {
      names += (names.empty() ? "" : " ") + run.err.substr(at + 1, run.err.find(']', at) - at);
    }
    EXPECT_EQ(names, c.warnings) << c.arguments << "\n" << run.err;
  }
}

TEST(CommandLineRun, AnExistingNciFileMeetsTheAnswerOfTheCommandLine) {
  struct Case {
    const char* arguments;
    int exitCode;
    bool replaced;
    bool reported;
  };
  const Case cases[] = {
      // No key is given: without -y the question has no answer, as always.
      {"a.nc out 1", 1, false, true},
      {"-y a.nc out 1", 0, true, false},
      {"a.nc out 1 --yes", 0, true, false},
      {"-n a.nc out 1", NciKeptCode, false, true},
      {"-nq a.nc out 1", NciKeptCode, false, false},
      {"-y -o out a.nc", 0, true, false},
      {"-n -o out.nci a.nc", NciKeptCode, false, true},
      {"-- a.nc out 1", 1, false, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFileBytes(dir.File("a.nc"), ReadFileBytes(GoldenInput));
    WriteFileBytes(dir.File("out.NCI"), OldNci);
    RunResult run = RunMillnci(c.arguments, "", dir.path);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), c.replaced ? ReadFileBytes(GoldenOutput) : OldNci)
        << c.arguments;
    EXPECT_EQ(!run.err.empty(), c.reported) << c.arguments << "\n" << run.err;
  }
}

TEST(CommandLineRun, NoClobberInThePromptsShowsTheNoticeAndPromptsAgain) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), ReadFileBytes(GoldenInput));
  WriteFileBytes(dir.File("out.NCI"), OldNci);
  // Enter, Enter: the notice; Esc leaves it, Esc at the NC prompt ends.
  RunResult run = RunMillnci("-n a.nc out", "\r\r\033\033", dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Exists, Not Replaced (-n): " + dir.File("out.NCI")), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), OldNci);
}

TEST(CommandLineRun, YesInThePromptsReplacesWithoutTheQuestion) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), ReadFileBytes(GoldenInput));
  WriteFileBytes(dir.File("out.NCI"), OldNci);
  // Enter, Enter: converted at once (an "n" would have answered a question);
  // then the prompts again, and Esc ends.
  RunResult run = RunMillnci("-y a.nc out", "\r\rn\033", dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("OverWrite"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), ReadFileBytes(GoldenOutput));
}

TEST(CommandLineRun, OutputNamesTheNciFileOrAFolder) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), ReadFileBytes(GoldenInput));
  std::filesystem::create_directory(dir.File("existing"));
  struct Case {
    const char* arguments;
    const char* written;
  };
  const Case cases[] = {
      {"-o out.nci a.nc", "out.NCI"},
      {"a.nc --output=sub", "sub.NCI"},
      {"-o existing a.nc", "existing/a.NCI"},
      {"-o new/ a.nc", "new/a.NCI"},
  };
  for (const Case& c : cases) {
    RunResult run = RunMillnci(c.arguments, "", dir.path);
    EXPECT_EQ(run.exitCode, 0) << c.arguments << "\n" << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File(c.written)), ReadFileBytes(GoldenOutput)) << c.arguments;
  }
  // A folder that cannot be made is named with the system's reason.
  RunResult run = RunMillnci("-o missing/deeper/ a.nc", "", dir.path);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("missing/deeper/: No such file or directory"), std::string::npos)
      << run.err;
}

TEST(CommandLineRun, StandardInputAndOutputInPipes) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), ReadFileBytes(GoldenInput));
  const std::string expected = ReadFileBytes(GoldenOutput);
  const std::string program = Millnci();
  struct Case {
    std::string command;
    const char* written;
  };
  const Case cases[] = {
      {"cat a.nc | " + program + " - | cat >piped.nci", "piped.nci"},
      {"cat a.nc | " + program + " - -o - | cat >dash.nci", "dash.nci"},
      {program + " a.nc -o - | cat >named.nci", "named.nci"},
      {"cat a.nc | " + program + " - made", "made.NCI"},
      {"cat a.nc | " + program + " -o given -", "given.NCI"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell(dir, c.command + " 2>err.txt"), 0)
        << c.command << ReadFileBytes(dir.File("err.txt"));
    EXPECT_EQ(ReadFileBytes(dir.File(c.written)), expected) << c.command;
    EXPECT_EQ(ReadFileBytes(dir.File("err.txt")), "") << c.command;
  }
}

TEST(CommandLineRun, StandardInputNeverAsksAboutAnExistingNciFile) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), ReadFileBytes(GoldenInput));
  WriteFileBytes(dir.File("out.NCI"), OldNci);
  const std::string program = Millnci();
  // The NC text holds CRs that would answer a question.
  EXPECT_EQ(Shell(dir, "cat a.nc | " + program + " - out 2>err.txt"), NciKeptCode);
  EXPECT_NE(ReadFileBytes(dir.File("err.txt")).find("-y replaces it"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), OldNci);
  EXPECT_EQ(Shell(dir, "cat a.nc | " + program + " -n - out 2>err.txt"), NciKeptCode);
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), OldNci);
  EXPECT_EQ(Shell(dir, "cat a.nc | " + program + " -y - out 2>err.txt"), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), ReadFileBytes(GoldenOutput));
  // Standard input redirected from the NCI file itself is refused, even
  // with -y: writing would empty what is being read.
  EXPECT_EQ(Shell(dir, program + " -y - out <out.NCI 2>err.txt"), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err.txt")).find("the NCI file is the NC file"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), ReadFileBytes(GoldenOutput));
}

TEST(CommandLineRun, AMissingNcFileForStandardOutputIsNamedWithTheReason) {
  TempDir dir;
  EXPECT_EQ(Shell(dir, Millnci() + " gone.nc -o - >out.txt 2>err.txt </dev/null"), 1);
  EXPECT_EQ(ReadFileBytes(dir.File("out.txt")), "");
  EXPECT_NE(ReadFileBytes(dir.File("err.txt")).find("gone.nc: No such file or directory"),
            std::string::npos);
}

}  // namespace
