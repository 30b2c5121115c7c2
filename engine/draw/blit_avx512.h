// The blitters' AVX-512 forms of the commonest per-pixel work of a frame:
// the depth-tested copy of a shape and the glyph rows. They run where the
// lane width is 32 pixels (blit_set_lane_width); each gives the pixels of the
// narrower forms. Internal to engine/draw.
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

// Glyph rows first .. end - 1 of 1-bit rows (bytesPerRow apart, most
// significant bit first, `take` bytes of each read, at most 4), columns
// skipLeft .. lastCol - 1 drawn in colour where their bit is set; row r goes
// to target row y + r from column left on.
void blit_glyph_rows_avx512(const uint8_t* glyph, size_t bytesPerRow, size_t take, int32_t first, int32_t end,
                            int32_t skipLeft, int32_t lastCol, int32_t y, int32_t left, uint16_t colour);
