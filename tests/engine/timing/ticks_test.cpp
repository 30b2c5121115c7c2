#include <gtest/gtest.h>

#include "engine/platform/clock.h"
#include "engine/timing/ticks.h"

namespace {
TEST(TimeTicks, MillisecondsTimesTheSinglePrecisionConstant) {
  struct Case {
    uint32_t ms;
    uint32_t ticks;
  };
  // 1.024 as a float is a little above 1.024: the excess shows from 10^8 ms.
  // The product is truncated and its low 32 bits kept, so the tick count
  // wraps once before the millisecond count does and then jumps back.
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {41, 41},
      {42, 43},
      {125, 128},
      {1000, 1024},
      {1000000, 1024000},
      {100000000, 102400004},
      {4194304000u, 204},
      {0xFFFFFFFFu, 103079422},
  };
  os_clock_set_manual(true);
  for (const Case& c : cases) {
    os_clock_set(c.ms);
    EXPECT_EQ(static_cast<uint32_t>(time_ticks()), c.ticks) << c.ms << " ms";
  }
  os_clock_set_manual(false);
}

TEST(TimeTicks, DifferencesWrapAround) {
  EXPECT_EQ(tick_diff(INT32_MIN, INT32_MAX), 1);
  EXPECT_EQ(tick_diff(5, -3), 8);
  EXPECT_EQ(tick_diff(-3, 5), -8);
}
}  // namespace
