// The battle's own pseudo-random generator: results 0 to 32767, seeded at
// the start of every fight from the tick source (which tests set). Monster
// placement, action-point start values, drops, particle directions and
// behaviour choice draw from it; nothing in the battle calls rand().
#pragma once
#include <cstdint>

void battle_srand(uint32_t seed);
// 0 to 32767.
int32_t battle_rand();
