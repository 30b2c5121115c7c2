/*
 * Plain per-pixel loops for textured and untextured spans, plus the choice between them and the
 * vector forms. Both loops take their buffers, texture and tables from g_raster unchecked, so that
 * state must be set before a span is drawn. Each pixel goes through the depth test, then for
 * textured spans the texel fetch and screen door, then the colour write. Callers get a function
 * pointer from span_pick or span_pick_shade; both read one table of forms, chosen on first use or
 * by span_set_vector_width. The named span functions are thin calls through span_pick.
 */
#include "gfx3d/soft/span.h"

#include <algorithm>

#include "gfx3d/soft/raster.h"
#include "gfx3d/soft/raster_state.h"
#include "gfx3d/soft/span_vector.h"

#define D 0xFFFF
// Level L draws L of the 16 pixels, except level 15, which draws all 16. Each level keeps the
// pixels of the level below and adds to them, so a rising alpha never makes a drawn pixel vanish.
const uint16_t g_rasterDither[16][4][4] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 0, 0, 0}, {0, D, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 0, 0, 0}, {0, D, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, D}},
    {{0, 0, 0, 0}, {0, D, 0, D}, {0, 0, 0, 0}, {0, 0, 0, D}},
    {{0, 0, 0, 0}, {0, D, 0, D}, {0, 0, 0, 0}, {0, D, 0, D}},
    {{D, 0, 0, 0}, {0, D, 0, D}, {0, 0, 0, 0}, {0, D, 0, D}},
    {{D, 0, 0, 0}, {0, D, 0, D}, {0, 0, D, 0}, {0, D, 0, D}},
    {{D, 0, D, 0}, {0, D, 0, D}, {0, 0, D, 0}, {0, D, 0, D}},
    {{D, 0, D, 0}, {0, D, 0, D}, {D, 0, D, 0}, {0, D, 0, D}},
    {{D, D, D, 0}, {0, D, 0, D}, {D, 0, D, 0}, {0, D, 0, D}},
    {{D, D, D, D}, {0, D, 0, D}, {D, 0, D, 0}, {0, D, 0, D}},
    {{D, D, D, D}, {0, D, 0, D}, {D, D, D, 0}, {0, D, 0, D}},
    {{D, D, D, D}, {0, D, 0, D}, {D, D, D, D}, {0, D, 0, D}},
    {{D, D, D, D}, {D, D, 0, D}, {D, D, D, D}, {0, D, 0, D}},
    {{D, D, D, D}, {D, D, 0, D}, {D, D, D, D}, {0, D, D, D}},
    {{D, D, D, D}, {D, D, D, D}, {D, D, D, D}, {D, D, D, D}},
};
#undef D

// The mode is fixed at compile time, so the if constexpr branches leave no mode test in the loop.
// Arguments that a mode has no use for (level, x, y) do not affect its pixels.
template <SpanTexel Texel, bool Dither, SpanWrite Write>
void span_fill(ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv,
               int32_t depth, int32_t ddepth, int32_t light, int32_t dlight, int32_t level,
               int32_t x, int32_t y) {
  uint16_t* __restrict col = g_raster.color + offset;
  uint16_t* __restrict dep = g_raster.depth + offset;
  const uint16_t* __restrict tex = g_raster.texels;
  const uint32_t umask = g_raster.texMask, vmask = g_raster.texVMask, shift = g_raster.texShift;
  const uint16_t* __restrict shadeA = g_raster.shadeA;
  const uint16_t* __restrict shadeB = g_raster.shadeB;
  const uint16_t* __restrict ctab = g_raster.colorTable;

  // Values run in unsigned arithmetic: a texel coordinate may wrap round 32
  // bits, and only its bits 16..31 are used.
  uint32_t uu = (uint32_t)u, vv = (uint32_t)v, dd = (uint32_t)depth, ll = (uint32_t)light;
  const uint32_t duu = (uint32_t)du, dvv = (uint32_t)dv, ddd = (uint32_t)ddepth,
                 dll = (uint32_t)dlight;

  // Display-format dithered spans use one level for the whole row.
  const uint16_t* ditherRow = g_rasterDither[Dither ? level & 15 : 15][y & 3];
  // The mask keeps the row index within the table's 16 rows; only dithered 4:4:4:4 spans use the
  // row.
  const uint8_t* product = g_alphaProduct[level & 15];

  // The bound is inclusive: count 0 draws one pixel, and a negative count draws none.
  for (int32_t i = 0; i <= count; ++i) {
    // The integer part of the depth is read as a signed 16-bit value. Equal depths pass, so of two
    // polygons at the same depth the later one wins.
    const int16_t d = (int16_t)(uint16_t)(dd >> 16);
    if (d <= (int16_t)dep[i]) {
      // Depth is written before the mask test: a pixel hidden by the screen
      // door still hides what lies behind it.
      dep[i] = (uint16_t)d;
      // Masking makes the texture repeat in both directions. With a 64-texel-wide texture (mask
      // 63, shift 6), u = 65.5 gives column 1 and v = 2 gives row 2, so the index is 2 * 64 + 1 =
      // 129.
      const uint32_t t = tex[((((vv >> 16) & vmask) << shift) + ((uu >> 16) & umask))];
      bool draw;
      if constexpr (Texel == SpanTexel::Alpha4444) {
        const uint32_t a = t >> 12;
        // Polygon level 10 with texel alpha 3 gives 10 * 3 / 15 = level 2, so 2 of every 16 pixels
        // are drawn. Undithered spans use the texel alpha itself as the level.
        const uint32_t lv = Dither ? product[a] : a;
        draw = (g_rasterDither[lv][y & 3][(x + i) & 3] & 0xFF) != 0;
      } else if constexpr (Dither) {
        draw = (ditherRow[(x + i) & 3] & 0xFF) != 0;
      } else {
        draw = true;
      }
      if (draw) {
        uint32_t c;
        if constexpr (Texel == SpanTexel::Alpha4444) {
          // Shifting by 21 drops the 16 fraction bits and 5 more, leaving light levels 0..7. Light
          // 200 gives level 6, so the row starts at entry 6 * 4096 = 24576.
          c = ctab[((ll >> 21) << 12) + (t & 0x0FFF)];
        } else {
          // Here 32 light levels are kept, each a row of 256 entries. Light 200 gives level 25 and
          // row 6400; texel 0x1234 then adds shadeA[6400 + 0x12] and shadeB[6400 + 0x34]. Two
          // small lookups stand in for one table over all 65536 texels.
          const uint32_t row = (ll >> 19) << 8;
          c = (uint16_t)(shadeA[row + (t >> 8)] + shadeB[row + (t & 255)]);
        }
        if constexpr (Write == SpanWrite::Replace)
          col[i] = (uint16_t)c;
        else if constexpr (Write == SpanWrite::Add555)
          col[i] = span_add555(c, col[i]);
        else
          col[i] = span_add565(c, col[i]);
      }
    }
    // The steps run for hidden and skipped pixels too, otherwise the values of later pixels would
    // shift along the span.
    uu += duu;
    vv += dvv;
    dd += ddd;
    ll += dll;
  }
}

#define SPAN_INSTANCE(T, DI, W)                                                                 \
  template void span_fill<SpanTexel::T, DI, SpanWrite::W>(ptrdiff_t, int32_t, int32_t, int32_t, \
                                                          int32_t, int32_t, int32_t, int32_t,   \
                                                          int32_t, int32_t, int32_t, int32_t,   \
                                                          int32_t);
SPAN_INSTANCE(Display, false, Replace)
SPAN_INSTANCE(Display, false, Add555)
SPAN_INSTANCE(Display, false, Add565)
SPAN_INSTANCE(Display, true, Replace)
SPAN_INSTANCE(Display, true, Add555)
SPAN_INSTANCE(Display, true, Add565)
SPAN_INSTANCE(Alpha4444, false, Replace)
SPAN_INSTANCE(Alpha4444, false, Add555)
SPAN_INSTANCE(Alpha4444, false, Add565)
SPAN_INSTANCE(Alpha4444, true, Replace)
SPAN_INSTANCE(Alpha4444, true, Add555)
SPAN_INSTANCE(Alpha4444, true, Add565)
#undef SPAN_INSTANCE

template <bool Additive, bool Format565>
void span_shade(ptrdiff_t offset, int32_t pixels, const uint32_t* a, const uint32_t* da) {
  uint16_t* __restrict col = g_raster.color + offset;
  uint16_t* __restrict dep = g_raster.depth + offset;
  uint32_t d = a[0], r = a[1], g = a[2], b = a[3];
  const uint32_t dd = da[0], dr = da[1], dg = da[2], db = da[3];
  for (int32_t i = 0; i < pixels; ++i) {
    const uint32_t z = d >> 16;
    bool pass;
    // The two tests agree while both depths stay within 0..0x7FFF. Beyond that they differ: z =
    // 0x8000 against a stored 0x7FFF passes as signed (-32768) but fails as unsigned.
    if constexpr (Additive)
      pass = dep[i] >= (uint16_t)z;
    else
      pass = (int16_t)(uint16_t)z <= (int16_t)dep[i];
    if (pass) {
      dep[i] = (uint16_t)z;
      // Channels must stay within 0..255, as nothing masks them: green 256 in 5:6:5 would become
      // 64 << 5 and set the lowest bit of red. In range, (255, 128, 64) packs to 0xFC08 in 5:6:5
      // and 0x7E08 in 5:5:5.
      const uint32_t ri = r >> 16, gi = g >> 16, bi = b >> 16;
      uint32_t c;
      if constexpr (Format565)
        c = ((ri >> 3) << 11) | ((gi >> 2) << 5) | (bi >> 3);
      else
        c = ((ri >> 3) << 10) | ((gi >> 3) << 5) | (bi >> 3);
      if constexpr (!Additive)
        col[i] = (uint16_t)c;
      else if constexpr (Format565)
        col[i] = span_add565(c, col[i]);
      else
        col[i] = span_add555(c, col[i]);
    }
    d += dd;
    r += dr;
    g += dg;
    b += db;
  }
}

template void span_shade<false, false>(ptrdiff_t, int32_t, const uint32_t*, const uint32_t*);
template void span_shade<false, true>(ptrdiff_t, int32_t, const uint32_t*, const uint32_t*);
template void span_shade<true, false>(ptrdiff_t, int32_t, const uint32_t*, const uint32_t*);
template void span_shade<true, true>(ptrdiff_t, int32_t, const uint32_t*, const uint32_t*);

namespace {

// The nesting order must match the lookups below: fill by [4:4:4:4][dithered][write], with writes
// in SpanWrite order, and shade by [additive][5:6:5].
const SpanVectorForms kPlain = {
    {{{span_fill<SpanTexel::Display, false, SpanWrite::Replace>,
       span_fill<SpanTexel::Display, false, SpanWrite::Add555>,
       span_fill<SpanTexel::Display, false, SpanWrite::Add565>},
      {span_fill<SpanTexel::Display, true, SpanWrite::Replace>,
       span_fill<SpanTexel::Display, true, SpanWrite::Add555>,
       span_fill<SpanTexel::Display, true, SpanWrite::Add565>}},
     {{span_fill<SpanTexel::Alpha4444, false, SpanWrite::Replace>,
       span_fill<SpanTexel::Alpha4444, false, SpanWrite::Add555>,
       span_fill<SpanTexel::Alpha4444, false, SpanWrite::Add565>},
      {span_fill<SpanTexel::Alpha4444, true, SpanWrite::Replace>,
       span_fill<SpanTexel::Alpha4444, true, SpanWrite::Add555>,
       span_fill<SpanTexel::Alpha4444, true, SpanWrite::Add565>}}},
    {{span_shade<false, false>, span_shade<false, true>}, {span_shade<true, false>, span_shade<true, true>}},
};

// The pointers are tested first because they are null in builds without the vector forms. All four
// AVX-512 features are required, as the 512-bit code is built for all of them; a CPU lacking one
// falls to AVX2 or the plain loops.
int cpu_vector_width() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_spanAvx512 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
    return 512;
  if (g_spanAvx2 && __builtin_cpu_supports("avx2")) return 256;
#endif
  return 0;
}

// Pass only a width that cpu_vector_width allows, since a wider one could return null or code the
// CPU cannot run.
const SpanVectorForms* forms_of(int bits) {
  if (bits >= 512) return g_spanAvx512;
  if (bits >= 256) return g_spanAvx2;
  return &kPlain;
}

const SpanVectorForms* g_forms = nullptr;  // not chosen yet

// The first pick settles on the CPU's widest form, unless a width was set before it.
const SpanVectorForms& forms() {
  if (!g_forms) span_set_vector_width(-1);
  return *g_forms;
}

}  // namespace

// Requests round down to a supported width and are then capped by the CPU: 300 gives 256 where
// AVX2 is present, and 100 gives 0. Pointers picked earlier keep their old form.
int span_set_vector_width(int bits) {
  const int cpu = cpu_vector_width();
  const int width = bits < 0 ? cpu : std::min(cpu, bits >= 512 ? 512 : bits >= 256 ? 256 : 0);
  g_forms = forms_of(width);
  return width;
}

SpanShadeFiller span_pick_shade(bool additive, bool format565) { return forms().shade[additive][format565]; }

#define SPAN_ARGS                                                                             \
  ptrdiff_t offset, int32_t count, int32_t u, int32_t du, int32_t v, int32_t dv, int32_t depth, \
      int32_t ddepth, int32_t light, int32_t dlight
#define SPAN_PASS offset, count, u, du, v, dv, depth, ddepth, light, dlight

// The three zeros fill level, x and y, which undithered display spans ignore.
void span_tex(SPAN_ARGS) {
  span_pick(SpanTexel::Display, false, SpanWrite::Replace)(SPAN_PASS, 0, 0, 0);
}
void span_tex_add555(SPAN_ARGS) {
  span_pick(SpanTexel::Display, false, SpanWrite::Add555)(SPAN_PASS, 0, 0, 0);
}
void span_tex_add565(SPAN_ARGS) {
  span_pick(SpanTexel::Display, false, SpanWrite::Add565)(SPAN_PASS, 0, 0, 0);
}
void span_tex_dither(SPAN_ARGS, int32_t level, int32_t x, int32_t y) {
  span_pick(SpanTexel::Display, true, SpanWrite::Replace)(SPAN_PASS, level, x, y);
}
void span_tex_dither_add555(SPAN_ARGS, int32_t level, int32_t x, int32_t y) {
  span_pick(SpanTexel::Display, true, SpanWrite::Add555)(SPAN_PASS, level, x, y);
}
void span_tex_dither_add565(SPAN_ARGS, int32_t level, int32_t x, int32_t y) {
  span_pick(SpanTexel::Display, true, SpanWrite::Add565)(SPAN_PASS, level, x, y);
}
// Level 0 is only a filler here, as the texel alpha alone selects the mask; x and y still matter
// because they place the span on the 4 x 4 pattern.
void span_tex4(SPAN_ARGS, int32_t x, int32_t y) {
  span_pick(SpanTexel::Alpha4444, false, SpanWrite::Replace)(SPAN_PASS, 0, x, y);
}
void span_tex4_add555(SPAN_ARGS, int32_t x, int32_t y) {
  span_pick(SpanTexel::Alpha4444, false, SpanWrite::Add555)(SPAN_PASS, 0, x, y);
}
void span_tex4_add565(SPAN_ARGS, int32_t x, int32_t y) {
  span_pick(SpanTexel::Alpha4444, false, SpanWrite::Add565)(SPAN_PASS, 0, x, y);
}
void span_tex4_dither(SPAN_ARGS, int32_t level, int32_t x, int32_t y) {
  span_pick(SpanTexel::Alpha4444, true, SpanWrite::Replace)(SPAN_PASS, level, x, y);
}
void span_tex4_dither_add555(SPAN_ARGS, int32_t level, int32_t x, int32_t y) {
  span_pick(SpanTexel::Alpha4444, true, SpanWrite::Add555)(SPAN_PASS, level, x, y);
}
void span_tex4_dither_add565(SPAN_ARGS, int32_t level, int32_t x, int32_t y) {
  span_pick(SpanTexel::Alpha4444, true, SpanWrite::Add565)(SPAN_PASS, level, x, y);
}
#undef SPAN_ARGS
#undef SPAN_PASS

// The write's enum value is used directly as an index, so reordering SpanWrite means reordering
// every table of forms.
SpanFiller span_pick(SpanTexel texel, bool dither, SpanWrite write) {
  return forms().fill[texel == SpanTexel::Alpha4444][dither][(int)write];
}
