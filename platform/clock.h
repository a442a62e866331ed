// The PC's clock tick counter: 1193182 / 65536 ticks a second (about 18.2),
// taken from the monotonic clock. Only the low 16 bits are read.
#pragma once

#include <cstdint>

// The clock a wait reads: the real one, or for tests a fake one that
// advances one tick every readsPerTick reads of TickCount.
struct Clock {
  int readsPerTick = 0;  // 0: the real clock
  int reads = 0;
  uint32_t ticks = 0;  // ticks the fake clock has advanced
};

uint16_t TickCount(Clock& clock);
// Gives the processor away for a moment (a millisecond) between two samples
// of a polling wait, so that a wait does not burn a core; a no-op under the
// fake clock, whose time moves only with the reads.
void PauseBetweenSamples(const Clock& clock);

// Tests: the fake clock (0 switches back to the real clock).
void UseFakeClock(Clock& clock, int readsPerTick);
// Ticks the fake clock has advanced since UseFakeClock.
uint32_t FakeClockTicks(const Clock& clock);
