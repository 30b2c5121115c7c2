#include "engine/timing/ticks.h"

#include "engine/platform/clock.h"

int32_t time_ticks() {
  // 1.024 as a single-precision float is exactly 8589935 / 2^23; multiplying
  // the millisecond count by it exactly and truncating is this shift.
  const uint64_t ms = os_tick_count();
  return static_cast<int32_t>(static_cast<uint32_t>((ms * 8589935u) >> 23));
}
