// Every folder under tests/golden holds a small NC program (input.nc) and the
// hand-checked NCI file it must give (expected.nci); each is converted here in
// one process, through the real files, and compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine_convert.h"
#include "tests/test_support.h"

namespace {

using testing_support::ConvertFile;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::vector<std::string> GoldenCases() {
  std::vector<std::string> cases;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(MILLNCI_SOURCE_DIR) + "/tests/golden")) {
    if (entry.is_directory()) cases.push_back(entry.path().filename().string());
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

class GoldenTest : public testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, ConvertsToTheExpectedBytes) {
  std::string folder = std::string(MILLNCI_SOURCE_DIR) + "/tests/golden/" + GetParam();
  TempDir dir;
  ConvertFile(folder + "/input.nc", dir.File("out.nci"));
  EXPECT_EQ(ReadFileBytes(dir.File("out.nci")), ReadFileBytes(folder + "/expected.nci"));
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenTest, testing::ValuesIn(GoldenCases()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST(ConversionRun, SecondFileContinuesFromTheFirstOnesState) {
  TempDir dir;
  Conversion conversion;
  testing_support::WriteFileBytes(dir.File("a.nc"), "T3\nG0 X1. Y1. Z1.\n");
  testing_support::WriteFileBytes(dir.File("b.nc"), "T3\nX2.\nT4\n");
  ConvertFile(conversion, dir.File("a.nc"), dir.File("a.nci"));
  ConvertFile(conversion, dir.File("b.nc"), dir.File("b.nci"));
  // The same tool writes no header; the next one is a 1002; the rapid goes on
  // from the first file's position and memory.
  EXPECT_EQ(ReadFileBytes(dir.File("b.nci")),
            "0\r\n0 2. 1. 1. -1.\r\n"
            "1011\r\n0. 0. 0. 0. 0. 0. 0. 0. 0. 0.\r\n1012\r\n0 0 0 0 0 0 0 0 0 0\r\n"
            "1013\r\n0 0. 0. 0 0 0. 0. 0. 0 0\r\n1002\r\n"
            "0 1 1 4 0 0 0 0 -32000. 0 2. 1. 1. 0. 0. 0. 0 0\r\n"
            "1003\r\n0. 0. 0.\r\n");
}

}  // namespace
