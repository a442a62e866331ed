// Two conversions on two threads at once give what they give one after the
// other: the engine holds no program-wide state. Each thread converts its
// own list of programs with one Conversion (so the state carried from file
// to file is exercised too), through its own files. Built on its own under
// ThreadSanitizer by tests/tsan/run_tsan.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/conversion.h"
#include "platform/text_file.h"
#include "tests/differential_cases.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

struct RecordCount {
  long records = 0;
};

// Converts every program in turn with one Conversion; the NCI texts and the
// number of records the observer saw.
struct Converted {
  std::vector<std::string> outputs;
  long records = 0;
};

Converted ConvertAll(const std::vector<std::string>& inputs, const std::string& folder) {
  Converted run;
  // The files of this run alone (each holds a 64 KiB buffer).
  auto nc = std::make_unique<TextFile>();
  auto nci = std::make_unique<TextFile>();
  RecordCount count;
  ConversionObserver observer;
  observer.context = &count;
  observer.onRecord = [](void* context, const NciRecord&) {
    ++static_cast<RecordCount*>(context)->records;
  };
  Conversion conversion;
  std::string output = folder + "/out.nci";
  for (const std::string& input : inputs) {
    BindFile(*nc, MakeText(input));
    BindFile(*nci, MakeText(output));
    if (OpenForReading(*nc) != 0 || CreateForWriting(*nci) != 0) std::abort();
    ConversionOutcome outcome =
        ConvertLines(conversion, FileLineSource(*nc), FileSink(*nci), &observer);
    CloseFile(*nc);
    if (CloseFile(*nci) != 0 || outcome.stop != ConversionStop::Finished) std::abort();
    run.outputs.push_back(ReadBytes(output));
  }
  run.records = count.records;
  return run;
}

struct Folder {
  std::string path;
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "millnci-threads-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

TEST(ConversionThreads, TwoAtOnceGiveWhatTheyGiveOneAfterTheOther) {
  std::vector<std::string> programs = testing_support::DifferentialCaseInputs();
  ASSERT_GT(programs.size(), 10u);
  // One list forwards, the other backwards: the threads convert different
  // programs at any moment.
  std::vector<std::string> forwards = programs;
  std::vector<std::string> backwards(programs.rbegin(), programs.rend());

  Folder a, b;
  Converted firstAlone = ConvertAll(forwards, a.path);
  Converted secondAlone = ConvertAll(backwards, b.path);

  Converted first, second;
  std::thread one([&] { first = ConvertAll(forwards, a.path); });
  std::thread two([&] { second = ConvertAll(backwards, b.path); });
  one.join();
  two.join();

  EXPECT_EQ(first.outputs, firstAlone.outputs);
  EXPECT_EQ(second.outputs, secondAlone.outputs);
  EXPECT_EQ(first.records, firstAlone.records);
  EXPECT_EQ(second.records, secondAlone.records);
  EXPECT_GT(first.records, 1000);
}

}  // namespace
