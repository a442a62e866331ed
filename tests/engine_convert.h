// Runs NC text through the engine in this process, through real files, the
// way the program's conversion loop does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/interpreter.h"
#include "engine/nci_writer.h"
#include "platform/text_file.h"
#include "tests/test_support.h"

namespace testing_support {

// Reads until the input is at its end (an empty file still runs once),
// writes the end record and closes both files.
inline void ConvertFile(const std::string& input, const std::string& output) {
  BindFile(ncFile, MakeText(input));
  BindFile(nciFile, MakeText(output));
  ASSERT_EQ(OpenForReading(ncFile), 0);
  ASSERT_EQ(CreateForWriting(nciFile), 0);
  do {
    TextString line = ReadLine(ncFile);
    InterpretBlock(line);
    WriteBlockRecords();
  } while (!AtEnd(ncFile));
  WriteEndRecord();
  CloseFile(ncFile);
  CloseFile(nciFile);
}

// The NCI bytes that the NC text gives, from the machine state as it stands
// (call ResetEverything first for a fresh run), without the end record.
inline std::string ConvertText(const std::string& nc) {
  TempDir dir;
  WriteFileBytes(dir.File("in.nc"), nc);
  ConvertFile(dir.File("in.nc"), dir.File("out.nci"));
  std::string nci = ReadFileBytes(dir.File("out.nci"));
  const std::string end = "1003\r\n0. 0. 0.\r\n";
  if (nci.size() >= end.size() && nci.compare(nci.size() - end.size(), end.size(), end) == 0) {
    nci.resize(nci.size() - end.size());
  }
  return nci;
}

}  // namespace testing_support
