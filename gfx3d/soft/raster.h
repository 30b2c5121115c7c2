// The software rasterizer: screen-space polygons into spans of 16-bit pixels.
//
// One module over process-wide state (target buffers, pixel format, clip,
// texture, tables, flags) that the software back-end sets before each polygon.
// Attributes are interpolated linearly in 16.16 fixed point; vertices are
// whole pixels. Textured spans go to the span fillers (span.h); untextured
// spans are written here.
#pragma once

#include <cstdint>

// The record the polygon rasterizers take. Callers pass n + 1 of them, the
// last a copy of the first; only the first n are read.
struct RasterVertex {
  int32_t x;
  int32_t y;
  int32_t depth;   // integer depth, kept to 0..0x7FFF when drawn
  int32_t u;       // 16.16 texel coordinates
  int32_t v;
  uint32_t color;  // textured: light 0..255 in 16.16; untextured: r << 8 | g << 16 | b << 24
  int32_t alpha;   // 0..255
};

// Flag word bits.
constexpr uint32_t RAST_FLAG_TEXTURE_ALPHA = 1;  // the texture holds 4:4:4:4 texels
constexpr uint32_t RAST_FLAG_INTERLACE = 2;      // kept for the back-end; no rasterizer reads it
constexpr uint32_t RAST_FLAG_ADDITIVE = 4;       // textured spans add with saturation

// Pixel formats.
constexpr int32_t RAST_FORMAT_555 = 0;
constexpr int32_t RAST_FORMAT_565 = 1;

// [polygon level][texel alpha] = polygon level x texel alpha / 15.
extern uint8_t g_alphaProduct[16][16];

void rast_init();
void rast_set_color_buffer(uint16_t* pixels, int32_t pitch);
void rast_set_depth_buffer(uint16_t* depth);
void rast_set_format(int32_t width, int32_t height, int32_t format);
void rast_set_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Shade tables A and B: 32 levels x 256 entries each; the colour table:
// 8 light levels x 4096 colours of 4:4:4.
void rast_set_tables(const uint16_t* shadeA, const uint16_t* shadeB, const uint16_t* colorTable);
// mask = width - 1, shift = log2 width, vmask = height - 1. Sizes must be
// powers of two up to 32768; otherwise the texture is refused (false) and
// textured polygons draw nothing until a valid one is set.
bool rast_set_texture(const uint16_t* texels, int32_t mask, int32_t shift, bool hasAlpha,
                      int32_t vmask);
void rast_set_flags(uint32_t bits);
void rast_clear_flags(uint32_t bits);
uint32_t rast_get_flags();

// The four polygon rasterizers. Each takes n >= 3 vertices.
void rast_textured(const RasterVertex* v, int n);        // opaque, textured
void rast_textured_alpha(const RasterVertex* v, int n);  // translucent, textured
void rast_gouraud(const RasterVertex* v, int n);         // opaque, untextured
void rast_additive(const RasterVertex* v, int n);        // translucent, untextured
