#include "platform/clock.h"

#include <time.h>

namespace {

struct FakeClock {
  int readsPerTick;
  int reads;
  uint32_t ticks;
};
FakeClock fake = {0, 0, 0};

}  // namespace

uint16_t TickCount() {
  if (fake.readsPerTick > 0) {
    if (++fake.reads >= fake.readsPerTick) {
      fake.reads = 0;
      ++fake.ticks;
    }
    return static_cast<uint16_t>(fake.ticks);
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // ticks = seconds * 1193182 / 65536, in integers so that it stays exact.
  uint64_t pitCycles = static_cast<uint64_t>(now.tv_sec) * 1193182u +
                       static_cast<uint64_t>(now.tv_nsec) * 1193182u / 1000000000u;
  uint64_t ticks = pitCycles / 65536u;
  return static_cast<uint16_t>(ticks);
}

void PauseBetweenSamples() {
  if (fake.readsPerTick > 0) return;
  timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

void UseFakeClock(int readsPerTick) {
  fake = {readsPerTick, 0, 0};
}

uint32_t FakeClockTicks() {
  return fake.ticks;
}
