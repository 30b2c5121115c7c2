// The depth-tested copy with AVX-512: 32 pixels a step, the depth test as
// lane masks, so that a step's drawn pixels are one masked store and the
// span's ends need no tail loop and no copy through a buffer.
#include "engine/draw/blit_avx512.h"

#include <algorithm>

#include "engine/draw/blit_walk.h"
#include "engine/draw/shape_image.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

inline uint32_t low_bits(int32_t k) {  // the first k bits, k >= 0
  return k >= 32 ? ~uint32_t{0} : (uint32_t{1} << k) - 1;
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif
namespace {

// 32 pixels a step, with their lane masks. GCC 12's plain forms of the
// shifts and products start from an undefined register and warn about it;
// the zero-masked forms with every lane kept are the same instructions.
struct Lanes {
  using V = __m512i;
  using M = __mmask32;
  static constexpr M kAll = ~M{0};
  static V load(M k, const uint16_t* p) { return _mm512_maskz_loadu_epi16(k, p); }
  static void store(uint16_t* p, M k, V v) { _mm512_mask_storeu_epi16(p, k, v); }
  static V set(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  static M less(M k, V a, V b) { return _mm512_mask_cmplt_epi16_mask(k, a, b); }
  static V mulhi(V a, V b) { return _mm512_maskz_mulhi_epu16(kAll, a, b); }
  template <int K>
  static V up(V a) { return _mm512_maskz_slli_epi16(kAll, a, K); }
  template <int K>
  static V down(V a) { return _mm512_maskz_srli_epi16(kAll, a, K); }
  static V add(V a, V b) { return _mm512_add_epi16(a, b); }
  static V and_(V a, int v) { return _mm512_and_si512(a, set(v)); }
};

// The shade of every lane, as the narrower lanes compute it (see
// shade_vec in blit_lanes.inc): one high-half product per channel part.
template <bool F565>
inline __m512i shade(__m512i p, __m512i m) {
  using L = Lanes;
  const auto b = L::mulhi(L::and_(L::up<1>(p), 62), m);
  const auto gLo = L::mulhi(L::and_(L::down<4>(p), 14), m);
  if constexpr (F565) {
    const auto gHi = L::mulhi(L::and_(L::down<4>(p), 0x70), m);
    const auto r = L::mulhi(L::and_(L::down<10>(p), 0x3E), m);
    return L::add(L::add(b, L::up<5>(L::add(gLo, gHi))), L::up<11>(r));
  } else {
    const auto gHi = L::mulhi(L::and_(L::down<4>(p), 0x30), m);
    const auto r = L::mulhi(L::and_(L::down<9>(p), 0x3E), m);
    return L::add(L::add(b, L::up<5>(L::add(gLo, gHi))), L::up<10>(r));
  }
}

// Mode 1 draws the hidden pixels of one colour of the checkerboard: the
// lanes whose column X and row Y give (X + Y) & 1 == parity.
inline __mmask32 checker_from(int32_t X, int32_t Y, int parity) {
  return ((X + Y - parity) & 1) ? 0xAAAAAAAAu : 0x55555555u;
}

// The unscaled walk, drawing each span 32 pixels a step: the step's lanes
// past the span's end are masked off in the loads (which then read nothing
// there) and the depth test's lanes that fail are masked off in the store,
// so that a step is two loads, a compare and one masked store, with no
// pick of the old target and no pixel outside the span touched. The
// rows are evenly spaced and every value the loop needs is a local, so that
// the stores (which the compiler takes to write anywhere) make it reload
// nothing but the depth row's pointer.
template <uint32_t Form, bool Mode1, int Shade>
void depth_copy_rows(const ShapeView& v, int32_t bx, int32_t by, const uint16_t* const* rows, int16_t value,
                     int parity, uint16_t factor) {
  using L = Lanes;
  const BlitWindow w = g_dl.win;
  const int32_t origin = bx - v.boxX;  // target column of stored column 0
  const intptr_t pitch = g_dl.rowOffset[1] - g_dl.rowOffset[0];
  uint8_t* line = g_dl.target + g_dl.rowOffset[by + w.topLocal] + 2 * intptr_t{origin};
  // The window's columns as the runs store them.
  const int32_t lo = w.skipLeft + v.boxX, hi = w.rightLocal + v.boxX;
  const __m512i front = L::set(value), f = L::set(factor);
  const uint8_t* const base = v.base;
  const uint16_t* const pixelBase = v.pixelBase;
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r, line += pitch) {
    const int32_t Y = by + r;
    uint16_t* const row = reinterpret_cast<uint16_t*>(line);
    const uint16_t* const drow = rows[Y] + origin;
    for (const uint8_t* p = base + shape_ld32(base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(r));
         ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
      const int32_t x = ShapeView::x(p);
      const int32_t from = std::max(x, lo), to = std::min(x + ShapeView::count(p), hi);
      if (from >= to) continue;
      const uint16_t* src;
      if constexpr (Form == SHAPE_RUN_OFFSET) src = pixelBase + shape_ld32(p + 4) + (from - x);
      else src = reinterpret_cast<const uint16_t*>(p + 4) + (from - x);
      uint16_t* out = row + from;
      const uint16_t* map = drow + from;
      const __mmask32 checker = Mode1 ? checker_from(origin + from, Y, parity) : 0;
      for (int32_t left = to - from; left > 0; left -= 32, out += 32, map += 32, src += 32) {
        const __mmask32 k = static_cast<__mmask32>(low_bits(left));
        __mmask32 pass = L::less(k, front, L::load(k, map));
        if constexpr (Mode1) pass |= checker & k;
        // A step wholly hidden (as behind a wall, for many steps running)
        // needs neither its source nor its store.
        if constexpr (!Mode1)
          if (pass == 0) continue;
        __m512i s = L::load(k, src);
        if constexpr (Shade != 0) s = shade<Shade == 1>(s, f);
        L::store(out, pass, s);
      }
    }
  }
}

template <bool Mode1, int Shade>
void depth_copy(const ShapeView& v, int32_t bx, int32_t by, const uint16_t* const* rows, int16_t value, int parity,
                uint16_t factor) {
  if (v.runForm == SHAPE_RUN_OFFSET)
    depth_copy_rows<SHAPE_RUN_OFFSET, Mode1, Shade>(v, bx, by, rows, value, parity, factor);
  else
    depth_copy_rows<SHAPE_RUN_INLINE, Mode1, Shade>(v, bx, by, rows, value, parity, factor);
}

void depth_copy_any(const ShapeView& v, int32_t bx, int32_t by, const uint16_t* const* rows, int16_t value,
                    bool mode1, int parity, int shade, uint16_t factor) {
  if (mode1) {
    if (shade == 0) depth_copy<true, 0>(v, bx, by, rows, value, parity, factor);
    else if (shade == 1) depth_copy<true, 1>(v, bx, by, rows, value, parity, factor);
    else depth_copy<true, 2>(v, bx, by, rows, value, parity, factor);
  } else {
    if (shade == 0) depth_copy<false, 0>(v, bx, by, rows, value, parity, factor);
    else if (shade == 1) depth_copy<false, 1>(v, bx, by, rows, value, parity, factor);
    else depth_copy<false, 2>(v, bx, by, rows, value, parity, factor);
  }
}

}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool blit_avx512_usable() {
  static const bool usable = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vl");
  return usable;
}

void blit_depth_copy_avx512(const DrawCommand& c, const uint16_t* const* depthRows, int16_t value, bool mode1,
                            int parity, int shade, uint16_t shadeFactor) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  depth_copy_any(v, bx, by, depthRows, value, mode1, parity, shade, shadeFactor);
}

#else

bool blit_avx512_usable() { return false; }
void blit_depth_copy_avx512(const DrawCommand&, const uint16_t* const*, int16_t, bool, int, int, uint16_t) {}

#endif
