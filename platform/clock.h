// The PC's clock tick counter: 1193182 / 65536 ticks a second (about 18.2),
// taken from the monotonic clock. Only the low 16 bits are read.
#pragma once

#include <cstdint>

uint16_t TickCount();
// Gives the processor away for a moment (a millisecond) between two samples
// of a polling wait, so that a wait does not burn a core; a no-op under the
// fake clock, whose time moves only with the reads.
void PauseBetweenSamples();

// Tests: a fake clock that advances one tick every readsPerTick reads of
// TickCount (0 switches back to the real clock).
void UseFakeClock(int readsPerTick);
// Ticks the fake clock has advanced since UseFakeClock.
uint32_t FakeClockTicks();
