// The engine's one random-number generator. Its seeds are fixed, so every run
// of the game draws the same sequence from start-up.
#pragma once
#include <cstdint>

uint32_t rand_next();
// 0 to n - 1; 0 without advancing the generator when n is 0.
uint32_t rand_range(uint32_t n);
// An index drawn with probability weights[i] / sum, or -1 when n < 1 or the
// weights sum to 0. Zero (and negative) weights are never chosen.
int32_t rand_weighted(const int32_t* weights, int32_t n);

// Back to the start-up seeds. Only tests call it: the game never reseeds.
void rand_reset_seeds();
