// The blitters' AVX-512 form of the commonest per-pixel work of a frame:
// the depth-tested copy of a shape. It runs where the lane width is 32
// pixels (blit_set_lane_width) and gives the pixels of the narrower forms.
// Internal to engine/draw.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/draw/dlist_internal.h"

// Whether the CPU (and the compiler) have the forms.
bool blit_avx512_usable();

// The unscaled copy of shape command c under the depth test: a pixel is drawn
// where value lies in front of the depth row's entry, and with mode 1 also
// where (X + Y) & 1 == parity. Shade 0 copies, 1 and 2 shade the source first
// in 5:6:5 or 5:5:5 by the factor shade_factor gives. Clipped to g_dl.win.
void blit_depth_copy_avx512(const DrawCommand& c, const uint16_t* const* depthRows, int16_t value, bool mode1,
                            int parity, int shade, uint16_t shadeFactor);
