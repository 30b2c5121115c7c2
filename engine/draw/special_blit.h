// The draw kinds whose per-pixel work is more than a formula on source and
// target: displacement (the target read back at offsets the shape's pixels
// give), the masked blend, the outline, the perspective plane and the rotated
// shape, with the trigonometry helpers they use.
#pragma once
#include <cstdint>

// Puts the special blitters into the display list's blitter table (kinds 18,
// 20, 21, 22, 28, 29, 50, 51, 58, 59, 60, 61 and the kinds that share them).
// Safe to call more than once.
void blit_install_special();

// The widest vector form the displacement and outline use: 0 plain code,
// 1 AVX2, 2 AVX-512; at most what the CPU has, a negative value the widest it
// has. Returns the form in use. Every form draws the same pixels; the tests
// draw with each.
int blit_set_special_form(int form);

// 16.16 fixed point of the function at angle x pi / 128, truncated toward
// zero; tan gives 0x7FFFFFFF at 64 and 192, cot at 0 and 128.
int32_t blit_sin(int32_t angle);
int32_t blit_cos(int32_t angle);
int32_t blit_tan(int32_t angle);
int32_t blit_cot(int32_t angle);
