// Helpers shared by the unit tests: filling the screen with a sentinel, key
// scripts, temporary directories on the real file system and
// running the real executable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/video.h"

namespace testing_support {

// A fresh directory under the system's temporary directory; removed by the
// destructor together with everything in it.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
};

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

// Queues a key script: characters stand for themselves, braces name keys
// ("{Enter}", "{Up}", "{CEnd}"; the names are listed in test_support.cpp).
// An unknown name fails the test.
void QueueKeyScript(Input& input, std::string_view script);

// Every screen cell to one character and attribute, so that a test can see
// which cells were written and which were left alone.
void FillScreen(Screen& screen, unsigned char character, unsigned char attribute);

// The lines the conversion loop sees in a file of the bytes: read, then test
// the end (an empty file still gives one empty line).
std::vector<std::string> LinesOf(const std::string& bytes);

// What count cells from (column, row) show, as UTF-8: outside text as its
// bytes, a wide character once, a character byte as its code page glyph.
std::string ShownText(const Screen& screen, int column, int row, int count);

// The folder of real G-code programs beside the project.
std::string CorpusRoot();
// Every program under root (each file but the corpus's notes, .md and
// .tsv), in name order.
std::vector<std::string> CorpusPrograms(const std::string& root);

// The path in single quotes, for a shell command line (the tests' paths hold
// no quote).
std::string Quote(const std::string& path);

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built millnci with the arguments, feeding stdinBytes on standard
// input (standard input and output are pipes, so the program is headless).
RunResult RunMillnci(const std::string& arguments, const std::string& stdinBytes,
                     const std::string& workDir = "");

}  // namespace testing_support
