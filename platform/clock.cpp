/*
 * Yields a 16-bit tick count, from the monotonic clock or, when readsPerTick is above 0, from
 * counted reads.
 */
#include "platform/clock.h"

#include <time.h>

uint16_t TickCount(Clock& clock) {
  if (clock.readsPerTick > 0) {
    // With readsPerTick 3, the third read is the first to return 1.
    if (++clock.reads >= clock.readsPerTick) {
      clock.reads = 0;
      ++clock.ticks;
    }
    return static_cast<uint16_t>(clock.ticks);
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // ticks = seconds * 1193182 / 65536, in integers so that it stays exact.
  uint64_t pitCycles = static_cast<uint64_t>(now.tv_sec) * 1193182u +
                       static_cast<uint64_t>(now.tv_nsec) * 1193182u / 1000000000u;
  uint64_t ticks = pitCycles / 65536u;
  // Ten seconds give 182 ticks; the count wraps to 0 after about an hour.
  return static_cast<uint16_t>(ticks);
}

void PauseBetweenSamples(const Clock& clock) {
  if (clock.readsPerTick > 0) return;
  timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

void UseFakeClock(Clock& clock, int readsPerTick) {
  clock = {readsPerTick, 0, 0};
}

uint32_t FakeClockTicks(const Clock& clock) {
  return clock.ticks;
}
