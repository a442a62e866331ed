// Writes a CAM-style mill program of a given number of lines: N numbers,
// mostly G1 moves with 4 decimals, about 15% G2/G3 arcs (I J or R), tool
// changes, drilling cycles and comments. The same arguments always give the
// same file, so measurements can be repeated.
//
//   millnci_generate LINES OUT.NC
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/random_walk.h"

namespace {

using bench_random::Random;
using bench_random::Round4;

struct Writer {
  FILE* out;
  long lines = 0;
  long number = 0;
  void Line(const char* text) {
    std::fputs(text, out);
    std::fputc('\n', out);
    ++lines;
  }
  // A block with its N number.
  template <typename... Args>
  void Block(const char* format, Args... args) {
    number += 10;
    std::fprintf(out, "N%ld ", number);
    std::fprintf(out, format, args...);
    std::fputc('\n', out);
    ++lines;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LINES OUT.NC\n", argv[0]);
    return 2;
  }
  long target = std::atol(argv[1]);
  FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  Writer w{out};
  w.Line("%");
  w.Line("O2000 (GENERATED SURFACING AND DRILLING PROGRAM)");
  w.Line("(POST: GENERIC 3-AXIS MILL, INCH)");
  w.Block("G20 G17 G40 G49 G80 G90");
  double x = 0, y = 0, z = 1;
  int tool = 0;
  while (w.lines < target - 4) {
    // A tool change about every 20,000 lines.
    if (tool == 0 || Random() < 1.0 / 20000) {
      tool = tool % 12 + 1;
      w.Line("(TOOL CHANGE)");
      w.Block("M9");
      w.Block("G91 G28 Z0.");
      w.Block("T%d M6", tool);
      w.Block("G0 G90 G54 X%.4f Y%.4f S%d M3", x, y, 2000 + tool * 250);
      w.Block("G43 H%d Z1.", tool);
      w.Block("M8");
      z = 1;
    }
    double r = Random();
    if (r < 0.004) {
      // A drilled pattern: a cycle, a few more holes, the cancel.
      bool peck = Random() < 0.5;
      double hx = Round4(Random() * 10), hy = Round4(Random() * 8);
      if (peck) {
        w.Block("G83 X%.4f Y%.4f Z-.75 R.1 Q.125 F8.", hx, hy);
      } else {
        w.Block("G81 X%.4f Y%.4f Z-.3 R.1 F10.", hx, hy);
      }
      int holes = 2 + static_cast<int>(Random() * 6);
      for (int i = 0; i < holes; ++i) {
        hx = Round4(hx + 0.5);
        w.Block("X%.4f Y%.4f", hx, hy);
      }
      w.Block("G80");
      w.Block("G0 Z1.");
      z = 1;
      x = hx;
      y = hy;
    } else if (r < 0.02) {
      w.Line("(SURFACE PASS - STEPOVER 0.05)");
    } else if (r < 0.17) {
      // An arc from the current point, either with its centre or its radius.
      double radius = Round4(0.05 + Random() * 0.75);
      double start = Random() * 2 * M_PI;
      double sweep = (0.2 + Random() * 1.2) * (Random() < 0.5 ? 1 : -1);
      double cx = x - radius * std::cos(start), cy = y - radius * std::sin(start);
      double ex = Round4(cx + radius * std::cos(start + sweep));
      double ey = Round4(cy + radius * std::sin(start + sweep));
      int code = sweep > 0 ? 3 : 2;
      if (Random() < 0.6) {
        w.Block("G%d X%.4f Y%.4f I%.4f J%.4f", code, ex, ey, Round4(cx - x), Round4(cy - y));
      } else {
        w.Block("G%d X%.4f Y%.4f R%.4f", code, ex, ey, radius);
      }
      x = ex;
      y = ey;
    } else {
      x = Round4(std::fmod(x + (Random() - 0.3) * 0.4 + 10, 10));
      y = Round4(std::fmod(y + (Random() - 0.5) * 0.2 + 8, 8));
      double nz = Round4(-0.25 + Random() * 0.02);
      if (z > 0) {
        w.Block("G1 Z%.4f F15.", nz);
        z = nz;
      } else if (Random() < 0.1) {
        w.Block("G1 X%.4f Y%.4f Z%.4f F%.1f", x, y, nz, 20 + Random() * 40);
        z = nz;
      } else {
        w.Block("G1 X%.4f Y%.4f", x, y);
      }
    }
  }
  w.Block("M9");
  w.Block("M5");
  w.Block("M30");
  w.Line("%");
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
