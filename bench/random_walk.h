// The random numbers of the generated programs: millnci_generate writes its
// program from them and millnci_plot_speed makes the same kind of toolpath,
// so both draw from one generator with one fixed seed.
#pragma once

#include <cmath>
#include <cstdint>

namespace bench_random {

// The state of the generator; FirstSeed starts it again.
inline constexpr uint64_t FirstSeed = 0x2545F4914F6CDD1DULL;
inline uint64_t seed = FirstSeed;

// xorshift64*: fast, portable and deterministic; in [0, 1).
inline double Random() {
  seed ^= seed >> 12;
  seed ^= seed << 25;
  seed ^= seed >> 27;
  return static_cast<double>((seed * 0x2545F4914F6CDD1DULL) >> 11) / 9007199254740992.0;
}

// The value rounded to 4 decimals, as the programs write their coordinates.
inline double Round4(double value) {
  return std::round(value * 10000.0) / 10000.0;
}

}  // namespace bench_random
