// The time base of the whole program: ticks of 1/1024 second.
#pragma once
#include <cstdint>

// The millisecond clock times 1.024. Ticks are signed 32-bit values whose
// differences are taken with wrap-around (see tick_diff).
int32_t time_ticks();

// later - earlier, with 32-bit wrap-around.
inline int32_t tick_diff(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) -
                              static_cast<uint32_t>(earlier));
}
