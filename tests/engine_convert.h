// Runs NC text through the engine in this process, through real files and
// the one conversion loop the program uses.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/conversion.h"
#include "platform/text_file.h"
#include "tests/test_support.h"

namespace testing_support {

// Converts the input file into the output file with the conversion (which
// goes on from the state it holds), end record included, and closes both.
inline void ConvertFile(Conversion& conversion, const std::string& input, const std::string& output,
                        const ConversionObserver* observer = nullptr) {
  ConversionFiles files;
  TextFile& in = files.nc;
  TextFile& out = files.nci;
  BindFile(in, MakeText(input));
  BindFile(out, MakeText(output));
  ASSERT_EQ(OpenForReading(in), 0);
  ASSERT_EQ(CreateForWriting(out), 0);
  ConversionOutcome outcome = ConvertLines(conversion, FileLineSource(in), FileSink(out), observer);
  EXPECT_EQ(outcome.stop, ConversionStop::Finished);
  CloseFile(in);
  EXPECT_EQ(CloseFile(out), 0);
}

// The same from a fresh start.
inline void ConvertFile(const std::string& input, const std::string& output) {
  Conversion conversion;
  ConvertFile(conversion, input, output);
}

// The NCI bytes that the NC text gives, from the conversion's state, without
// the end record.
inline std::string ConvertText(Conversion& conversion, const std::string& nc) {
  TempDir dir;
  WriteFileBytes(dir.File("in.nc"), nc);
  ConvertFile(conversion, dir.File("in.nc"), dir.File("out.nci"));
  std::string nci = ReadFileBytes(dir.File("out.nci"));
  const std::string end = "1003\r\n0. 0. 0.\r\n";
  if (nci.size() >= end.size() && nci.compare(nci.size() - end.size(), end.size(), end) == 0) {
    nci.resize(nci.size() - end.size());
  }
  return nci;
}

// The same from a fresh start.
inline std::string ConvertText(const std::string& nc) {
  Conversion conversion;
  return ConvertText(conversion, nc);
}

}  // namespace testing_support
