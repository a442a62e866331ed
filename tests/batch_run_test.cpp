// Many files at once: the NCI names and the collisions refused before
// anything is converted, the progress text, and the real executable on the
// corpus with -j 8 against single runs of each file, with failures that do
// not stop the others.
#include "app/batch_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/json_reader.h"
#include "tests/test_support.h"

namespace {

using testing_support::JsonReader;
using testing_support::JsonValue;
using testing_support::Quote;
using testing_support::ReadFileBytes;
using testing_support::RunMillnci;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr int UsageErrorCode = 193;
constexpr int SomeFilesFailedCode = 196;

const std::string GoldenDir = std::string(MILLNCI_SOURCE_DIR) + "/tests/golden/small_file";

TEST(BatchPlan, NciNamesFollowTheExtensionRule) {
  struct Case {
    const char* nc;
    const char* folder;
    const char* nci;
  };
  const Case cases[] = {
      {"/w/p.nc", "", "/w/p.NCI"},
      {"/w/p.NC", "", "/w/p.NCI"},
      {"/w/p", "", "/w/p.NCI"},
      {"/w/p.x.gcode", "", "/w/p.x.NCI"},
      {"/w/sub.d/p", "", "/w/sub.d/p.NCI"},
      {"/w/p.nc", "/out/", "/out/p.NCI"},
      {"/w/a/p.nc", "/out/", "/out/p.NCI"},
      // No name part: no NCI name (the single run refuses it too).
      {"/w/.nc", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NciPathFor(c.nc, c.folder), c.nci) << c.nc << " " << c.folder;
  }
}

TEST(BatchPlan, CollisionsAreFoundBeforeAnythingIsConverted) {
  struct Case {
    std::vector<std::string> paths;
    const char* folder;
    std::vector<std::string> conflicts;  // parts of each conflict line
  };
  const Case cases[] = {
      {{"/w/a.nc", "/w/b.nc"}, "", {}},
      {{"/w/a/p.nc", "/w/b/p.nc"}, "", {}},
      {{"/w/a/p.nc", "/w/b/p.nc"},
       "/out/",
       {"/w/a/p.nc and /w/b/p.nc would both write /out/p.NCI"}},
      {{"/w/p.nc", "/w/p.NC"}, "", {"/w/p.nc and /w/p.NC would both write /w/p.NCI"}},
      {{"/w/p.nc", "/w/p.nc"}, "", {"/w/p.nc is named twice"}},
      // p.NCI as an NC file would also write itself.
      {{"/w/p.nc", "/w/p.NCI"},
       "",
       {"/w/p.nc would write /w/p.NCI, which is the NC file /w/p.NCI",
        "/w/p.nc and /w/p.NCI would both write /w/p.NCI",
        "/w/p.NCI would write /w/p.NCI, which is the NC file /w/p.NCI"}},
      {{"/w/a.nc", "/w/a.tap", "/w/a.ngc"},
       "",
       {"/w/a.nc and /w/a.tap would both", "/w/a.nc and /w/a.ngc would both"}},
  };
  for (const Case& c : cases) {
    BatchPlan plan = PlanBatch(c.paths, c.paths, c.folder);
    ASSERT_EQ(plan.items.size(), c.paths.size());
    ASSERT_EQ(plan.conflicts.size(), c.conflicts.size()) << c.paths[0] << " " << c.paths[1];
    for (size_t i = 0; i < c.conflicts.size(); ++i) {
      EXPECT_NE(plan.conflicts[i].find(c.conflicts[i]), std::string::npos) << plan.conflicts[i];
    }
  }
}

TEST(BatchPlan, ProgressTextTellsFilesBytesRateAndTimeLeft) {
  EXPECT_EQ(ProgressText(0, 64, 0, 192e6, 0), "0 of 64 files, 0.0 of 192.0 MB");
  EXPECT_EQ(ProgressText(16, 64, 48e6, 192e6, 0.5),
            "16 of 64 files, 48.0 of 192.0 MB, 96.0 MB/s, 0:02 left");
  EXPECT_EQ(ProgressText(1, 2, 1e6, 601e6, 1),
            "1 of 2 files, 1.0 of 601.0 MB, 1.0 MB/s, 10:00 left");
}

TEST(BatchPlan, ManyThreadsTakeTheLargestFilesFirstOneThreadTheNamedOrder) {
  struct Case {
    std::vector<int64_t> sizes;
    int threads;
    std::vector<int> order;
  };
  const Case cases[] = {
      // One thread: the diagnostics come in the order the files were named.
      {{10, 30, 20}, 1, {0, 1, 2}},
      // A large file named last would run alone at the end.
      {{10, 10, 10, 90}, 2, {3, 0, 1, 2}},
      // Equal sizes keep the named order; an unreadable file (0) goes last.
      {{5, 0, 7, 5, 7}, 4, {2, 4, 0, 3, 1}},
      {{}, 8, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HandOutOrder(c.sizes, c.threads), c.order) << c.threads << " threads";
  }
}

// --- The executable -------------------------------------------------------

TEST(BatchRun, CorpusOnEightThreadsWritesWhatSingleRunsWrite) {
  std::string corpus = testing_support::CorpusRoot();
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  TempDir dir;
  std::filesystem::copy(corpus, dir.File("corpus"), std::filesystem::copy_options::recursive);
  std::vector<std::string> files = testing_support::CorpusPrograms(dir.File("corpus"));
  ASSERT_GT(files.size(), 8u);
  std::string names;
  for (const std::string& file : files) names += " " + Quote(file);

  RunResult batch = RunMillnci("-b -j 8" + names, "", dir.path);
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  // The summary is the last line; no progress line without a terminal.
  std::string summary =
      "millnci: " + std::to_string(files.size()) + " converted, 0 failed, 0 skipped; ";
  size_t last = batch.err.rfind('\n', batch.err.size() - 2);
  last = last == std::string::npos ? 0 : last + 1;
  EXPECT_EQ(batch.err.compare(last, summary.size(), summary), 0) << batch.err.substr(last);
  EXPECT_EQ(batch.err.find('\r'), std::string::npos);
  for (const std::string& file : files) {
    RunResult single = RunMillnci("-o - " + Quote(file), "", dir.path);
    ASSERT_EQ(single.exitCode, 0) << file << single.err;
    std::string nci = NciPathFor(file, "");
    EXPECT_EQ(ReadFileBytes(nci), single.out) << file;
    // The file's diagnostics as a single run prints them, in one piece.
    EXPECT_NE(batch.err.find(single.err), std::string::npos) << file << "\n" << single.err;
  }
  // No temporary file is left anywhere.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST(BatchRun, FailuresAreReportedAndDoNotStopTheOthers) {
  TempDir dir;
  const std::string program = ReadFileBytes(GoldenDir + "/input.nc");
  const std::string expected = ReadFileBytes(GoldenDir + "/expected.nci");
  for (const char* name : {"a.nc", "c.nc", "e.nc", "g.nc"}) WriteFileBytes(dir.File(name), program);
  std::filesystem::create_directory(dir.File("folder.nc"));
  WriteFileBytes(dir.File("e.NCI"), "old\r\n");
  std::filesystem::create_directory(dir.File("out"));
  // A folder where an NCI file is to go: it cannot be written.
  std::filesystem::create_directory(dir.File("out/c.NCI"));

  RunResult run = RunMillnci("-j 2 -o out a.nc missing.nc c.nc folder.nc e.nc g.nc", "", dir.path);
  EXPECT_EQ(run.exitCode, SomeFilesFailedCode) << run.err;
  EXPECT_NE(run.err.find("millnci: missing.nc: No such file or directory"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("millnci: folder.nc: Is a directory"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("millnci: c.nc: " + dir.File("out/c.NCI") + ": Is a directory"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("3 converted, 3 failed, 0 skipped"), std::string::npos) << run.err;
  for (const char* nci : {"out/a.NCI", "out/e.NCI", "out/g.NCI"}) {
    EXPECT_EQ(ReadFileBytes(dir.File(nci)), expected) << nci;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/folder.NCI")));

  // Beside the NC files: the existing e.NCI is skipped without -y, never
  // asked about (the keys would answer yes), and replaced with -y.
  RunResult beside = RunMillnci("-b a.nc e.nc", "yyy\r\r", dir.path);
  EXPECT_EQ(beside.exitCode, SomeFilesFailedCode) << beside.err;
  EXPECT_NE(beside.err.find("e.nc: " + dir.File("e.NCI") + " exists, skipped (-y replaces it)"),
            std::string::npos)
      << beside.err;
  EXPECT_NE(beside.err.find("1 converted, 0 failed, 1 skipped"), std::string::npos) << beside.err;
  EXPECT_EQ(ReadFileBytes(dir.File("e.NCI")), "old\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("a.NCI")), expected);
  RunResult kept = RunMillnci("-b -n -q a.nc", "", dir.path);
  EXPECT_EQ(kept.exitCode, SomeFilesFailedCode);
  EXPECT_EQ(kept.err, "");
  RunResult replaced = RunMillnci("-b -y e.nc", "", dir.path);
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(ReadFileBytes(dir.File("e.NCI")), expected);
}

TEST(BatchRun, CollidingNamesAndAnOutputThatIsNoFolderAreRefusedFirst) {
  TempDir dir;
  const std::string program = ReadFileBytes(GoldenDir + "/input.nc");
  std::filesystem::create_directories(dir.File("a"));
  std::filesystem::create_directories(dir.File("b"));
  WriteFileBytes(dir.File("a/p.nc"), program);
  WriteFileBytes(dir.File("b/p.nc"), program);
  WriteFileBytes(dir.File("file"), "");
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"-o out/ a/p.nc b/p.nc", "a/p.nc and b/p.nc would both write"},
      {"-b a/p.nc a/p.nc", "a/p.nc is named twice"},
      {"-o file a/p.nc b/p.nc", "many NC files need a folder"},
      {"-o missing a/p.nc b/p.nc", "many NC files need a folder"},
      {"-b --plot=plots/ a/p.nc b/p.nc", "a/p.nc and b/p.nc would both draw"},
  };
  for (const Case& c : cases) {
    RunResult run = RunMillnci(c.arguments, "", dir.path);
    EXPECT_EQ(run.exitCode, UsageErrorCode) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("a/p.NCI"))) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/p.NCI"))) << c.arguments;
  }
  // Into a new folder named with a final "/", which is made.
  RunResult run = RunMillnci("-o made/ a/p.nc", "", dir.path);
  RunResult many = RunMillnci("-o made/ -b a/p.nc", "", dir.path);
  EXPECT_EQ(many.exitCode, SomeFilesFailedCode) << many.err;  // made/p.NCI exists now
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("made/p.NCI")), ReadFileBytes(GoldenDir + "/expected.nci"));
}

TEST(BatchRun, EachFilesDiagnosticsComeTogetherAndGoIntoOneReport) {
  TempDir dir;
  WriteFileBytes(dir.File("clean.nc"), ReadFileBytes(GoldenDir + "/input.nc"));
  // G91 is a warning, G90 after it a note.
  for (const char* name : {"w1.nc", "w2.nc", "w3.nc"}) {
    WriteFileBytes(dir.File(name), "G91 G1 X1 F10\nG90\n");
  }
  RunResult run = RunMillnci("-j 3 -b w1.nc clean.nc w2.nc w3.nc", "", dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Each file's two lines stand next to each other, in its own order.
  for (const char* name : {"w1.nc", "w2.nc", "w3.nc"}) {
    std::string first = std::string(name) + ":1:1: warning: G91";
    std::string second = std::string(name) + ":2:1: note: G90";
    size_t at = run.err.find(first);
    ASSERT_NE(at, std::string::npos) << run.err;
    size_t next = run.err.find('\n', at) + 1;
    EXPECT_EQ(run.err.compare(next, second.size(), second), 0) << run.err;
  }
  EXPECT_EQ(run.err.find("clean.nc:"), std::string::npos) << run.err;
  EXPECT_EQ(RunMillnci("-q -y -j 3 -b w1.nc clean.nc w2.nc", "", dir.path).err, "");

  // --strict: the files with warnings fail and keep no NCI file; the clean
  // one is converted; the report has an entry for each, in the order named.
  for (const char* nci : {"w1.NCI", "w2.NCI", "w3.NCI", "clean.NCI"}) {
    std::filesystem::remove(dir.File(nci));
  }
  RunResult strict = RunMillnci("--strict --report=r.json -b w1.nc clean.nc w2.nc", "", dir.path);
  EXPECT_EQ(strict.exitCode, SomeFilesFailedCode) << strict.err;
  EXPECT_NE(strict.err.find("w1.nc: error: 1 warning with --strict"), std::string::npos)
      << strict.err;
  EXPECT_NE(strict.err.find("1 converted, 2 failed, 0 skipped"), std::string::npos) << strict.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("w1.NCI")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("w2.NCI")));
  EXPECT_EQ(ReadFileBytes(dir.File("clean.NCI")), ReadFileBytes(GoldenDir + "/expected.nci"));
  std::optional<JsonValue> report = JsonReader(ReadFileBytes(dir.File("r.json"))).ReadDocument();
  ASSERT_TRUE(report.has_value());
  const JsonValue& files = (*report)["files"];
  ASSERT_EQ(files.items.size(), 3u);
  EXPECT_EQ(files[0]["nc"].text, "w1.nc");
  EXPECT_FALSE(files[0]["nciWritten"].boolean);
  EXPECT_EQ(files[1]["nc"].text, "clean.nc");
  EXPECT_TRUE(files[1]["nciWritten"].boolean);
  EXPECT_EQ(files[2]["nc"].text, "w2.nc");
}

}  // namespace
