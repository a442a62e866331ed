// A file read line by line through a TextFile, with the figures the
// changed-file notice and the diagnostics take from it: for the tests that
// compare the ways of reading lines; and text put into a file's sink.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"

namespace testing_support {

struct FileReading {
  std::vector<std::string> lines;
  std::vector<long long> fullLengths;
  long long bytesRead = 0;
  long long bytesAfterEndMark = 0;
  bool readToEnd = false;
  bool operator==(const FileReading&) const = default;
};

// The file is read through ncFile, which may have read another file before
// (the program reads file after file through one TextFile).
template <typename Read>
FileReading ReadEveryLine(TextFile& ncFile, const std::string& path, Read read) {
  BindFile(ncFile, MakeText(path));
  EXPECT_EQ(OpenForReading(ncFile), 0) << path;
  FileReading reading;
  TextString line;
  bool got = false;
  while (read(ncFile, line, got) == 0 && got) {
    reading.lines.push_back(std::string(View(line)));
    reading.fullLengths.push_back(ncFile.lastLineLength);
  }
  reading.bytesRead = ncFile.bytesRead;
  reading.bytesAfterEndMark = BytesAfterEndMark(ncFile);
  reading.readToEnd = ncFile.readToEnd;
  CloseFile(ncFile);
  return reading;
}

// Text into a sink in pieces that fit its buffer.
inline void PutInSink(TextSink& sink, std::string_view text) {
  while (!text.empty()) {
    int piece = text.size() < static_cast<size_t>(sink.capacity) ? static_cast<int>(text.size())
                                                                 : sink.capacity;
    std::memcpy(SinkRoom(sink, piece), text.data(), static_cast<size_t>(piece));
    SinkCommit(sink, piece);
    text.remove_prefix(static_cast<size_t>(piece));
  }
}

}  // namespace testing_support
