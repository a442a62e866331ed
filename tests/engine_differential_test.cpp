// Random programs (tests/differential/cases/*.nc, written by
// tests/differential/generate_programs.cpp) and the NCI files the converter
// gave for them before its engine became a library: each is converted here in
// one process, from a fresh start, and must give the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/differential_cases.h"
#include "tests/engine_convert.h"
#include "tests/test_support.h"

namespace {

using testing_support::ConvertFile;
using testing_support::DifferentialCaseInputs;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

TEST(Differential, EveryRandomProgramGivesTheRecordedBytes) {
  std::vector<std::string> inputs = DifferentialCaseInputs();
  ASSERT_FALSE(inputs.empty());
  TempDir dir;
  for (const std::string& input : inputs) {
    ConvertFile(input, dir.File("out.nci"));
    std::string expected = input.substr(0, input.size() - 3) + ".nci";
    EXPECT_EQ(ReadFileBytes(dir.File("out.nci")), ReadFileBytes(expected))
        << std::filesystem::path(input).filename().string();
  }
}

}  // namespace
