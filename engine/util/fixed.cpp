/*
 * Multiplies and divides 16.16 numbers through 64-bit intermediates.
 */
#include "engine/util/fixed.h"

int32_t fixed_mul(int32_t a, int32_t b) {
  const int64_t product = static_cast<int64_t>(a) * b;
  return static_cast<int32_t>(static_cast<uint64_t>(product >> 16));
}

int32_t fixed_div(int32_t a, int32_t b) {
  const int64_t num = static_cast<int64_t>(a) * 65536;
  if (b == 0) {
    if (num == 0) return 0;
    return num > 0 ? INT32_MAX : INT32_MIN;
  }
  // 1.0 / 2.0 is 4294967296 / 131072 = 32768, or 0.5; INT32_MIN / -1 fits 64 bits, then saturates.
  const int64_t q = num / b;
  if (q > INT32_MAX) return INT32_MAX;
  if (q < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(q);
}
