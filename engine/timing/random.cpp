/*
 * Draws numbers from two shared state words that each call to rand_next replaces, so the order and
 * number of calls decide every later result.
 */
#include "engine/timing/random.h"

namespace {
constexpr uint32_t kSeedX = 0x12345678u;
constexpr uint32_t kSeedY = 0x87654321u;
uint32_t s_x = kSeedX;
uint32_t s_y = kSeedY;

// Each rotation is the sum of two shifts, so a count of 0 doubles the value;
// the sequence depends on that.
uint32_t rotr_sum(uint32_t v, uint32_t s) {
  // The outer % 32 turns a shift by 32, which C++ leaves undefined, into a shift by 0.
  return (v << ((32 - s) % 32)) + (v >> s);
}
uint32_t rotl_sum(uint32_t v, uint32_t t) {
  return (v >> ((32 - t) % 32)) + (v << t);
}
}  // namespace

uint32_t rand_next() {
  const uint32_t a = s_x + 1;
  const uint32_t b = s_y - 1;
  const uint32_t y = rotr_sum(b, a % 32);
  // The new y sets this rotation, so it must be computed first.
  const uint32_t x = rotl_sum(a, y % 32);
  s_x = x;
  s_y = y;
  return x + y;
}

uint32_t rand_range(uint32_t n) {
  if (n == 0) return 0;
  return rand_next() % n;
}

int32_t rand_weighted(const int32_t* weights, int32_t n) {
  if (n < 1 || !weights) return -1;
  uint64_t sum = 0;
  for (int32_t i = 0; i < n; ++i)
    if (weights[i] > 0) sum += static_cast<uint64_t>(weights[i]);
  if (sum == 0) return -1;
  if (sum > UINT32_MAX) sum = UINT32_MAX;
  uint64_t r = rand_range(static_cast<uint32_t>(sum));
  // Weights 3, 0, 5 sum to 8: a draw of 4 passes the first, leaving 1, and picks index 2.
  for (int32_t i = 0; i < n; ++i) {
    if (weights[i] <= 0) continue;
    const uint64_t w = static_cast<uint64_t>(weights[i]);
    if (r < w) return i;
    r -= w;
  }
  return -1;
}

void rand_reset_seeds() {
  s_x = kSeedX;
  s_y = kSeedY;
}
