// Reading a directory of 8,192 entries into the picker's list, the sorted
// insertion included (it must stay well under 200 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/dir_list.h"
#include "platform/dir_search.h"

namespace {

struct BenchDirectory {
  std::string path;
  BenchDirectory(int files, int directories) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "millnci-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
    // CAM output names in a shuffled creation order, so the search order
    // says nothing about the sorted order.
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "PART%05d.NC", (i * 7919) % 100000);
      names.emplace_back(name);
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(42));
    for (const std::string& name : names) {
      int fd = open((path + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) close(fd);
    }
    for (int i = 0; i < directories; ++i) {
      std::filesystem::create_directory(path + "/JOB" + std::to_string(i));
    }
  }
  ~BenchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

void ReadLargeDirectory(benchmark::State& state) {
  // 8,190 files and 1 directory: with ".." the list holds 8,192 entries.
  BenchDirectory directory(8190, 1);
  Ui ui;
  std::unique_ptr<DirList> storage = std::make_unique<DirList>();
  DirList& list = *storage;
  list.window = {5, 10, 75, 19};
  int entries = 0;
  for (auto _ : state) {
    list.listMask = MakeText(directory.path + "/*.*");
    CreateList(list);
    ReadDirectory(list, ui);
    entries = list.entryCount;
    FreeList(list);
  }
  state.counters["entries"] = entries;
}
BENCHMARK(ReadLargeDirectory)->Unit(benchmark::kMillisecond);

// The insertion alone, fed from memory in the order a file system gives.
void InsertLargeList(benchmark::State& state) {
  std::vector<SearchResult> results(8192);
  for (int i = 0; i < 8192; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "PART%05d.NC", (i * 7919) % 100000);
    results[static_cast<size_t>(i)] = {ArchiveAttr, 0, 0, MakeText(name)};
  }
  std::shuffle(results.begin(), results.end(), std::mt19937(7));
  std::unique_ptr<DirList> storage = std::make_unique<DirList>();
  DirList& list = *storage;
  for (auto _ : state) {
    CreateList(list);
    for (const SearchResult& result : results) AddEntry(list, result);
    FreeList(list);
  }
}
BENCHMARK(InsertLargeList)->Unit(benchmark::kMillisecond);

}  // namespace
