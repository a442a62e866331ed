// The conversion loop in process (read, echo, interpret, write) over a CAM-
// style program on the real file system, and the console echo alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/diagnostic_run.h"
#include "app/program_run.h"
#include "engine/conversion.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

// Times whole conversions of a generated program and, separately, the echo of one repeated line to
// a held screen. The program is written to a temporary file on first use and its path is kept, so
// repeated runs of the benchmark read the same text; the output goes beside it, with .NCI added to
// the name. ProgramLines has to stay a multiple of 10, since the text is built in groups of ten
// lines.
constexpr int ProgramLines = 20000;

const std::string& ProgramFile() {
  static const std::string path = [] {
    char name[] = "/tmp/millnci-bench-XXXXXX";
    int fd = mkstemp(name);
    std::string text;
    for (int i = 0; i < ProgramLines / 10; ++i) {
      int n = i * 100;
      // For i = 3, n is 300 and this line reads N310 G1 X1.2345 Y-0.5321; the group ends at N390,
      // as its comment line takes no number.
      text += "N" + std::to_string(n + 10) + " G1 X1.2345 Y-0.5" + std::to_string(i % 10) + "21\n";
      text += "N" + std::to_string(n + 20) + " X1.3345 Y-0.6021 Z-0.25 F40.\n";
      text += "N" + std::to_string(n + 30) + " G2 X1.4345 Y-0.7021 I0.1 J-0.0001\n";
      text += "N" + std::to_string(n + 40) + " G1 X1.5345 Y-0.7021\n";
      text += "N" + std::to_string(n + 50) + " G3 X1.6345 Y-0.6021 R0.1\n";
      text += "N" + std::to_string(n + 60) + " G1 X1.7345 Y-0.5021\n";
      text += "(FINISH PASS)\n";
      text += "N" + std::to_string(n + 70) + " G1 X1.8345 Y-0.4021\n";
      text += "N" + std::to_string(n + 80) + " X1.9345 Y-0.3021\n";
      text += "N" + std::to_string(n + 90) + " X2.0345 Y-0.2021 Z-0.2612\n";
    }
    if (fd >= 0) {
      ssize_t ignored = write(fd, text.data(), text.size());
      (void)ignored;
      close(fd);
    }
    return std::string(name);
  }();
  return path;
}

void BM_ConvertOpenFiles(benchmark::State& state) {
  const std::string& input = ProgramFile();
  std::string output = input + ".NCI";
  Conversion conversion;
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  std::unique_ptr<ConversionFiles> files = std::make_unique<ConversionFiles>();
  std::unique_ptr<DiagnosticRun> diagnostics = std::make_unique<DiagnosticRun>();
  PrepareDiagnosticRun(*diagnostics, {});
  TextFile& ncFile = files->nc;
  TextFile& nciFile = files->nci;
  for (auto _ : state) {
    BindFile(ncFile, MakeText(input));
    BindFile(nciFile, MakeText(output));
    // Binding and opening sit inside the timed loop, so their cost counts in the result.
    // SkipWithError does not leave a range-for loop by itself, hence the break.
    if (OpenForReading(ncFile) != 0 || CreateForWriting(nciFile) != 0) {
      state.SkipWithError("cannot open the bench files");
      break;
    }
    ConvertOpenFiles(*screen, conversion, *files, *diagnostics);
  }
  // Items are program lines, comments included, so the reported rate is lines per second.
  state.SetItemsProcessed(state.iterations() * ProgramLines);
  std::remove(output.c_str());
}
BENCHMARK(BM_ConvertOpenFiles)->Unit(benchmark::kMillisecond);

// As the conversion echoes: held, synced every 256 lines.
void BM_WriteConsoleLine(benchmark::State& state) {
  std::unique_ptr<Screen> storage = std::make_unique<Screen>();
  Screen& screen = *storage;
  SetOutputWindow(screen, 2, 10, 79, 22);
  ClearOutputWindow(screen);
  HoldConsoleEcho(screen);
  unsigned lines = 0;
  TextString line = MakeText("N1230 G1 X1.2345 Y-0.5021 Z-0.25 F40.");
  for (auto _ : state) {
    WriteConsoleLine(screen, line);
    if (++lines % 256 == 0) SyncConsoleCells(screen);
    benchmark::ClobberMemory();
  }
  ReleaseConsoleEcho(screen);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteConsoleLine);

}  // namespace
