// The 1-bit glyph set a glyph command points to; each loaded bitmap font
// keeps one. Glyph g's rows start at bits + g x bytesPerRow x height; each
// row's bits are pixels left to right, most significant bit of the first byte
// first. The glyph blitter reads at most the first four bytes of a row (so at
// most 32 columns) and never more than bytesPerRow of them.
#pragma once
#include <cstdint>

struct GlyphSet {
  int32_t unused = 0;
  int32_t one = 1;
  int32_t zero = 0;
  int32_t count = 0;
  int32_t bytesPerRow = 0;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* bits = nullptr;
};
