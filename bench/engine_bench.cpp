// The per-line cost of the conversion core on typical CAM lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "engine/block_reader.h"
#include "engine/conversion.h"
#include "engine/interpreter.h"
#include "engine/nci_number.h"

namespace {

// A mix like a CAM post's output: mostly G1 moves with four decimals and N
// numbers, some arcs, a few comments and cycles.
std::vector<TextString> TypicalLines() {
  std::vector<TextString> lines;
  char text[128];
  for (int n = 0; n < 1000; ++n) {
    double x = 1.2345 + n * 0.0137;
    double y = 2.3456 - n * 0.0071;
    // The first test that fits wins, so the order shapes the mix: n = 51 starts a G81 cycle, but n
    // = 52 leaves 3 when divided by 7 and becomes a G2 arc instead of the G80.
    if (n % 7 == 3) {
      std::snprintf(text, sizeof text, "N%d G%d X%.4f Y%.4f I%.4f J%.4f", n * 10, 2 + n % 2, x, y,
                    0.25, -0.125);
    } else if (n % 97 == 0) {
      std::snprintf(text, sizeof text, "(PASS %d)", n);
    } else if (n % 50 == 1) {
      std::snprintf(text, sizeof text, "N%d G81 X%.4f Y%.4f Z-.5 R.1 F5.", n * 10, x, y);
    } else if (n % 50 == 2) {
      std::snprintf(text, sizeof text, "N%d G80", n * 10);
    } else if (n % 3 == 0) {
      std::snprintf(text, sizeof text, "N%d G1 X%.4f Y%.4f F%d.", n * 10, x, y, 20 + n % 5);
    } else {
      // No G word, so the motion comes from the modal state: n = 4 gives N40 X1.2893 Y2.3172 right
      // after the G3 of n = 3, and without I, J or R, a case ArcGeometry answers with a linear
      // move.
      std::snprintf(text, sizeof text, "N%d X%.4f Y%.4f", n * 10, x, y);
    }
    lines.push_back(MakeText(text));
  }
  return lines;
}

void BM_IndexBlock(benchmark::State& state) {
  TextString line = MakeText("N1230 g1 X1.2345 Y-2.3456 Z-.1 F20. (FINISH PASS)");
  TextString block;
  BlockWords words;
  for (auto _ : state) {
    IndexBlock(line, block, words);
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_IndexBlock);

void BM_InterpretLine(benchmark::State& state) {
  std::vector<TextString> lines = TypicalLines();
  Conversion conversion;
  size_t i = 0;
  for (auto _ : state) {
    InterpretLine(lines[i], conversion.modal, conversion.line);
    // The lines start again with the modal state the last one left, as conversion is not renewed.
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterpretLine);

// A sink that drops what it is given.
TextSink DroppingSink() {
  // Static because the returned sink still points at it; every sink made here shares this one
  // buffer, so two must not be filled at once.
  static char buffer[64 * 1024];
  TextSink sink;
  sink.buffer = buffer;
  sink.capacity = sizeof buffer;
  sink.drain = [](void*, const char*, int) { return 0; };
  return sink;
}

// Without an observer of the records, and with one (which builds each
// record in numbers): the difference is what observing costs.
void ConvertTypicalLines(benchmark::State& state, const ConversionObserver* observer) {
  std::vector<TextString> lines = TypicalLines();
  Conversion conversion;
  TextSink sink = DroppingSink();
  size_t i = 0;
  for (auto _ : state) {
    ConvertLine(conversion, lines[i], sink, observer);
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ConvertLine(benchmark::State& state) {
  ConvertTypicalLines(state, nullptr);
}
BENCHMARK(BM_ConvertLine);

void BM_ConvertLineObserved(benchmark::State& state) {
  long records = 0;
  ConversionObserver observer;
  observer.context = &records;
  // The count is reached through context, which must point at a long that outlives the run.
  // DoNotOptimize keeps the compiler from dropping the work of building a record nobody reads.
  observer.onRecord = [](void* context, const NciRecord& record) {
    benchmark::DoNotOptimize(record);
    ++*static_cast<long*>(context);
  };
  ConvertTypicalLines(state, &observer);
  benchmark::DoNotOptimize(records);
}
BENCHMARK(BM_ConvertLineObserved);

void BM_NciNumberText(benchmark::State& state) {
  const double values[] = {1.2345, -2.3456, 0.1, 20.0, -32000.0, 1.0 / 3.0, 123.4567, 0.0};
  char out[NciNumberMaxLength];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NciNumberChars(values[i], out));
    // The mask steps 0 to 7 and back to 0, which fits only a table of exactly eight values;
    // another size needs another wrap.
    i = (i + 1) & 7;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NciNumberText);

void BM_NciNumberTextFourDecimals(benchmark::State& state) {
  char out[NciNumberMaxLength];
  double value = 1.2345;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NciNumberChars(value, out));
    // A new number each round, 1.2345 then about 1.2346, so no call repeats the one before. The
    // sums pick up binary rounding errors and need not be the doubles nearest to four-decimal
    // values.
    value += 0.0001;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NciNumberTextFourDecimals);

}  // namespace
