#include "battle/core/battle_random.h"

namespace {
uint32_t g_state = 1;
}

void battle_srand(uint32_t seed) { g_state = seed; }

// A linear congruential generator whose upper bits give 15-bit results, the
// classic form of a C runtime's rand(); the arithmetic wraps in 32 bits.
int32_t battle_rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int32_t>((g_state >> 16) & 0x7FFF);
}
