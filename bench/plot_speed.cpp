// Times the toolpath pictures on their own, fed with the records of a
// CAM-style program like the one millnci_generate writes (the same mix: a
// random walk of G1 moves in a 10 x 8 field at one depth, about 15% arcs of
// up to 0.8 radius, drilled patterns, a tool change every 20,000 lines), so
// that their cost shows beside the conversion's own time.
//
//   millnci_plot_speed RECORDS OUT.svg
//
// Prints the time of the SVG preview (streaming and the finished file), of
// the backplot dots, the SVG's size and the process's peak memory.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/plot_file.h"
#include "bench/random_walk.h"
#include "preview/dot_plot.h"

namespace {

using bench_random::Random;
using bench_random::Round4;

// The records, made one at a time (nothing is kept).
struct RecordMaker {
  double x = 0, y = 0, z = 1;
  int16_t tool = 0;
  int pending = 0;  // holes still to come in a pattern
  double hx = 0, hy = 0;
  NciRecord Next() {
    NciRecord r;
    r.tool = tool;
    r.startX = x, r.startY = y, r.startZ = z;
    if (pending > 0) {
      --pending;
      hx = Round4(hx + 0.5);
      r.kind = NciRecordKind::CycleRepeat;
      r.x = hx, r.y = hy, r.z = -0.5, r.levelR = 0.1, r.initialZ = 1;
      x = hx, y = hy;
      return r;
    }
    if (tool == 0 || Random() < 1.0 / 20000) {
      tool = static_cast<int16_t>(tool % 12 + 1);
      r.kind = tool == 1 ? NciRecordKind::FirstToolChange : NciRecordKind::ToolChange;
      r.tool = tool;
      r.x = x, r.y = y, r.z = z = 1;
      return r;
    }
    double choice = Random();
    if (choice < 0.004) {
      hx = Round4(Random() * 10), hy = Round4(Random() * 8);
      pending = 2 + static_cast<int>(Random() * 6);
      r.kind = NciRecordKind::CycleStart;
      r.x = hx, r.y = hy, r.z = -0.5, r.levelR = 0.1, r.initialZ = 1;
      x = hx, y = hy, z = 1;
      return r;
    }
    if (choice < 0.17) {
      double radius = Round4(0.05 + Random() * 0.75);
      double start = Random() * 2 * M_PI;
      double sweep = (0.2 + Random() * 1.2) * (Random() < 0.5 ? 1 : -1);
      double cx = x - radius * std::cos(start), cy = y - radius * std::sin(start);
      r.kind = sweep > 0 ? NciRecordKind::ArcCounterClockwise : NciRecordKind::ArcClockwise;
      r.x = x = Round4(cx + radius * std::cos(start + sweep));
      r.y = y = Round4(cy + radius * std::sin(start + sweep));
      r.z = z;
      r.centreX = cx, r.centreY = cy, r.centreZ = z;
      return r;
    }
    r.kind = NciRecordKind::Linear;
    if (z > 0) {
      z = Round4(-0.25 + Random() * 0.02);
    } else {
      x = Round4(std::fmod(x + (Random() - 0.3) * 0.4 + 10, 10));
      y = Round4(std::fmod(y + (Random() - 0.5) * 0.2 + 8, 8));
      if (Random() < 0.1) z = Round4(-0.25 + Random() * 0.02);
    }
    r.x = x, r.y = y, r.z = z;
    return r;
  }
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RECORDS OUT.svg\n", argv[0]);
    return 2;
  }
  long count = std::atol(argv[1]);
  auto started = std::chrono::steady_clock::now();
  RecordMaker maker;
  double sink = 0;
  for (long i = 0; i < count; ++i) sink += maker.Next().x;
  double making = Seconds(started);

  SvgPlotFile file;
  if (int error = BeginSvgPlotFile(file, argv[2]); error != 0) {
    std::fprintf(stderr, "%s\n", std::strerror(error));
    return 1;
  }
  bench_random::seed = bench_random::FirstSeed;
  maker = RecordMaker{};
  started = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) AddSvgPlotRecord(file, maker.Next());
  DrainSvgPlotFile(file);  // the drawing's thread done
  double streaming = Seconds(started);
  SvgPlotCounts counts = SvgCounts(file.plot);
  started = std::chrono::steady_clock::now();
  if (int error = FinishSvgPlotFile(file, "generated program"); error != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(error));
    return 1;
  }
  double finishing = Seconds(started);

  bench_random::seed = bench_random::FirstSeed;
  maker = RecordMaker{};
  static DotPlot dots;
  static DotPicture picture;
  DotBegin(dots);
  started = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) DotAddRecord(dots, maker.Next());
  DrawDotPicture(dots, 78, 20, picture);
  double dotting = Seconds(started);

  struct stat info {};
  stat(argv[2], &info);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("records: %ld (making them alone %.3f s, %g)\n", count, making, sink > 0 ? 1.0 : 0.0);
  std::printf(
      "svg: %.3f s streaming + %.3f s finishing (records made inside), %.1f MB, "
      "%lld path commands streamed, %lld moves merged\n",
      streaming, finishing, info.st_size / 1e6, static_cast<long long>(counts.pathCommands),
      static_cast<long long>(counts.mergedMoves));
  std::printf("dots: %.3f s (records made inside)\n", dotting);
  std::printf("peak memory (max RSS): %ld KiB\n", usage.ru_maxrss);
  return 0;
}
