// Measuring NC lines in cells, as the echo does for every line of a
// conversion: plain ASCII lines, and lines with UTF-8 comments.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace {

std::vector<std::string> Lines(bool accented) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) {
    std::string line = "N" + std::to_string(i * 10) + " G01 X" + std::to_string(i % 97) +
                       ".125 Y-" + std::to_string(i % 31) + ".5 F250.";
    if (accented)
      line +=
          " (Pi\xC3\xA8"
          "ce num\xC3\xA9ro 1 \xE2\x80\x93 5\xC2\xB0)";
    lines.push_back(line);
  }
  return lines;
}

void CutLinesToEchoRows(benchmark::State& state) {
  const std::vector<std::string> lines = Lines(state.range(0) != 0);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      CellCut cut = CutToCells(line, 78);
      benchmark::DoNotOptimize(cut);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(CutLinesToEchoRows)->Arg(0)->Arg(1);

}  // namespace
