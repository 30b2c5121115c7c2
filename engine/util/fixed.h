// 16.16 fixed-point arithmetic.
#pragma once
#include <cstdint>

// (a * b) >> 16 on the 64-bit product, low 32 bits.
int32_t fixed_mul(int32_t a, int32_t b);
// (a * 65536) / b, truncated toward zero. The values come from scripts, so a
// division by zero or a quotient beyond 32 bits saturates (INT32_MAX or
// INT32_MIN by the sign of the quotient; 0 / 0 is 0) instead of trapping.
int32_t fixed_div(int32_t a, int32_t b);
