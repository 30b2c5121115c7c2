// The depth-tested copy of a shape in steps of 16 pixels: a walk of its own,
// compiled apart from the span routines so that its row loop keeps every
// value it needs in registers, and used at the 32-pixel width too (its whole
// 16-pixel steps measured faster than 32-pixel steps with AVX-512's masks),
// there with AVX-512's masked stores. It gives the pixels of the general
// walk exactly, reading the depth entries of the whole clipped box, drawn or
// not. Internal to engine/draw.
#pragma once
#include <cstdint>

#include "engine/draw/dlist_internal.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define SV_BLIT_DEPTH_AVX2 1

// The unscaled copy of shape command c under the depth test: a pixel is
// drawn where value lies in front of the depth row's entry, and with mode 1
// also where (X + Y) & 1 == parity; shade 0 copies, 1 and 2 shade the source
// first in 5:6:5 or 5:5:5 by the factor shade_factor gives. Clipped to
// g_dl.win.
void blit_depth_copy_avx2(const DrawCommand& c, const uint16_t* const* depthRows, int16_t value, bool mode1,
                          int parity, int shade, uint16_t shadeFactor);
// The same with AVX-512 (F, BW and VL), whose masked stores draw a step's
// pixels among others without reading the old target.
void blit_depth_copy_avx512(const DrawCommand& c, const uint16_t* const* depthRows, int16_t value, bool mode1,
                            int parity, int shade, uint16_t shadeFactor);
#endif
