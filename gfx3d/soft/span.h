// The span fillers: one horizontal run of textured pixels, xl to xr inclusive.
//
// Twelve members over three choices: texel format (display or 4:4:4:4),
// whether the polygon's dither level applies, and the write (replace, or a
// saturating add in 5:5:5 or 5:6:5). They are one template so that each inner
// loop carries no test on the mode.
//
// Arguments: element offset of the first pixel in the colour buffer (the
// depth buffer uses the same offset), count = xr - xl (the member writes
// count + 1 pixels), then u, v, depth and light with their per-pixel steps,
// all 16.16. The dithered members take the polygon's dither level; the
// dithered and the 4:4:4:4 members take the screen x of the first pixel and
// the row y.
#pragma once

#include <cstddef>
#include <cstdint>

// 16 levels of 4 x 4 masks indexed [level][y & 3][x & 3]: 0xFFFF draws, 0
// skips; the low byte is what a filler tests.
extern const uint16_t g_rasterDither[16][4][4];

enum class SpanTexel { Display, Alpha4444 };
enum class SpanWrite { Replace, Add555, Add565 };

// The saturating adds. The low bit of red and green is dropped from both
// operands so that a channel's carry lands in that bit, from where it is
// spread into all ones across the channel; a blue carry in 5:6:5 sets the
// low bit of green as a result.
inline uint16_t span_add555(uint32_t color, uint32_t pixel) {
  uint32_t s = (color & 0x7BDF) + (pixel & 0x7BDF);
  uint32_t c = s & 0x8420;
  return (uint16_t)((c - (c >> 5)) | s);
}

inline uint16_t span_add565(uint32_t color, uint32_t pixel) {
  uint32_t s = (color & 0xF7DF) + (pixel & 0xF7DF);
  uint32_t c = s & 0x10820;
  return (uint16_t)((c - (c >> 5)) | s);
}

template <SpanTexel Texel, bool Dither, SpanWrite Write>
void span_fill(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
               int32_t depth, int32_t ddepth, int32_t light, int32_t dlight, int32_t level,
               int32_t x, int32_t y);

using SpanFiller = void (*)(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v,
                            int32_t dv, int32_t depth, int32_t ddepth, int32_t light,
                            int32_t dlight, int32_t level, int32_t x, int32_t y);

// The twelve members by name.
void span_tex(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
              int32_t depth, int32_t ddepth, int32_t light, int32_t dlight);
void span_tex_add555(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
                     int32_t depth, int32_t ddepth, int32_t light, int32_t dlight);
void span_tex_add565(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
                     int32_t depth, int32_t ddepth, int32_t light, int32_t dlight);
void span_tex_dither(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
                     int32_t depth, int32_t ddepth, int32_t light, int32_t dlight, int32_t level,
                     int32_t x, int32_t y);
void span_tex_dither_add555(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v,
                            int32_t dv, int32_t depth, int32_t ddepth, int32_t light,
                            int32_t dlight, int32_t level, int32_t x, int32_t y);
void span_tex_dither_add565(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v,
                            int32_t dv, int32_t depth, int32_t ddepth, int32_t light,
                            int32_t dlight, int32_t level, int32_t x, int32_t y);
void span_tex4(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
               int32_t depth, int32_t ddepth, int32_t light, int32_t dlight, int32_t x, int32_t y);
void span_tex4_add555(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
                      int32_t depth, int32_t ddepth, int32_t light, int32_t dlight, int32_t x,
                      int32_t y);
void span_tex4_add565(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
                      int32_t depth, int32_t ddepth, int32_t light, int32_t dlight, int32_t x,
                      int32_t y);
void span_tex4_dither(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
                      int32_t depth, int32_t ddepth, int32_t light, int32_t dlight, int32_t level,
                      int32_t x, int32_t y);
void span_tex4_dither_add555(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v,
                             int32_t dv, int32_t depth, int32_t ddepth, int32_t light,
                             int32_t dlight, int32_t level, int32_t x, int32_t y);
void span_tex4_dither_add565(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v,
                             int32_t dv, int32_t depth, int32_t ddepth, int32_t light,
                             int32_t dlight, int32_t level, int32_t x, int32_t y);

// The member for (texel format, dithered, write), as the rasterizer picks it:
// the vector form in use (see span_set_vector_width). The named members
// above go through it too; span_fill itself is the plain loop.
SpanFiller span_pick(SpanTexel texel, bool dither, SpanWrite write);

// The untextured spans: `pixels` pixels from the element offset, with depth,
// red, green and blue (0..255) in 16.16 at a[0..3] and their per-pixel steps
// at da[0..3]. The opaque member compares depth as signed values and
// replaces; the additive one compares it as unsigned values and adds with
// saturation.
template <bool Additive, bool Format565>
void span_shade(ptrdiff_t offset, int32_t pixels, const uint32_t* a, const uint32_t* da);
using SpanShadeFiller = void (*)(ptrdiff_t offset, int32_t pixels, const uint32_t* a, const uint32_t* da);
SpanShadeFiller span_pick_shade(bool additive, bool format565);

// The widest vector form the fillers use: 512 (AVX-512, sixteen pixels a
// step), 256 (AVX2, eight) or 0 (the plain loops), at most what the CPU has;
// below 0, the CPU's widest. Returns the width in use. Every width gives the
// same pixels; a test holds each to the plain loops.
int span_set_vector_width(int bits);
