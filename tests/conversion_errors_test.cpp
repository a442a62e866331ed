// A failed read or write during the program's conversion comes back from
// the engine as a value; the program run reports it as it always has: the
// file and the system's reason on stderr, the error number as exit code.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "app/diagnostic_run.h"
#include "app/program_run.h"
#include "platform/text_file.h"
#include "tests/test_support.h"

namespace {

using testing_support::TempDir;

TEST(ConversionErrorsDeathTest, FailedReadEndsWithTheErrorNumberAndTheNcFile) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  TempDir dir;
  auto readFolder = [&] {
    DiagnosticRun diagnostics;
    PrepareDiagnosticRun(diagnostics, {});
    ConversionFiles files;
    TextFile& ncFile = files.nc;
    TextFile& nciFile = files.nci;
    // A folder opens for reading; its first read fails.
    BindFile(ncFile, MakeText(dir.path));
    BindFile(nciFile, MakeText(dir.File("out.NCI")));
    if (OpenForReading(ncFile) != 0 || CreateForWriting(nciFile) != 0) std::_Exit(99);
    Conversion conversion;
    Screen screen;
    ConvertOpenFiles(screen, conversion, files, diagnostics);
    std::_Exit(0);
  };
  EXPECT_EXIT(readFolder(), testing::ExitedWithCode(EISDIR), "millnci-test-.*: Is a directory");
}

TEST(ConversionErrorsDeathTest, FailedWriteEndsWithTheErrorNumberAndTheNciFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  TempDir dir;
  testing_support::WriteFileBytes(dir.File("in.nc"), "G0 X1.\n");
  auto writeToFull = [&] {
    DiagnosticRun diagnostics;
    PrepareDiagnosticRun(diagnostics, {});
    ConversionFiles files;
    TextFile& ncFile = files.nc;
    TextFile& nciFile = files.nci;
    BindFile(ncFile, MakeText(dir.File("in.nc")));
    BindFile(nciFile, MakeText("/dev/full"));
    if (OpenForReading(ncFile) != 0 || CreateForWriting(nciFile) != 0) std::_Exit(99);
    Conversion conversion;
    Screen screen;
    ConvertOpenFiles(screen, conversion, files, diagnostics);  // the final drain is a write too
    std::_Exit(0);
  };
  EXPECT_EXIT(writeToFull(), testing::ExitedWithCode(ENOSPC), "/dev/full: No space left");
}

}  // namespace
