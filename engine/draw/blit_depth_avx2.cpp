// The depth-tested copy with AVX2. A sprite's rows are mostly one run each of
// a few dozen pixels, so what a row costs beyond its pixels (finding the run,
// clipping it, choosing the steps) is much of the work: the rows are stepped
// by pitch with every value the loop needs in a local, so that the stores
// make it reload nothing but the depth row's pointer. AVX2 has no 16-bit
// masked store: a step loads the old target and stores it back with the
// drawn lanes picked in, and a span's last pixels are one more step ending
// at the span's end, made from the old target before the other steps store
// so that it holds what they store where the two overlap.
#include "engine/draw/blit_depth_avx2.h"

#if defined(SV_BLIT_DEPTH_AVX2)
#include <immintrin.h>

#include <algorithm>

#include "engine/draw/blit_walk.h"
#include "engine/draw/shape_image.h"
#include "engine/util/isa_target.h"

SV_ISA_BEGIN("avx2")

namespace {

// Sixteen pixels (ymm), eight (xmm) or four (the low half of an xmm) a step.
struct Y16 {
  using V = __m256i;
  static constexpr int32_t kPx = 16;
  static V load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V set(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static V set32(int v) { return _mm256_set1_epi32(v); }
  static V greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  static V and_(V a, int v) { return _mm256_and_si256(a, set(v)); }
  static V pick(V old, V now, V m) { return _mm256_blendv_epi8(old, now, m); }
  static V mulhi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V add(V a, V b) { return _mm256_add_epi16(a, b); }
  template <int K>
  static V up(V a) { return _mm256_slli_epi16(a, K); }
  template <int K>
  static V down(V a) { return _mm256_srli_epi16(a, K); }
};
template <int32_t Px>
struct X {
  using V = __m128i;
  static constexpr int32_t kPx = Px;
  static V load(const uint16_t* p) {
    if constexpr (Px == 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  static void store(uint16_t* p, V v) {
    if constexpr (Px == 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
  static V set(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static V set32(int v) { return _mm_set1_epi32(v); }
  static V greater(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static V and_(V a, int v) { return _mm_and_si128(a, set(v)); }
  static V pick(V old, V now, V m) { return _mm_blendv_epi8(old, now, m); }
  static V mulhi(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V add(V a, V b) { return _mm_add_epi16(a, b); }
  template <int K>
  static V up(V a) { return _mm_slli_epi16(a, K); }
  template <int K>
  static V down(V a) { return _mm_srli_epi16(a, K); }
};

// The shade of every lane, as the span routines compute it (shade_vec in
// blit_lanes.inc): one high-half product per channel part.
template <class L, bool F565>
inline typename L::V shade(typename L::V p, typename L::V m) {
  const auto b = L::mulhi(L::and_(L::template up<1>(p), 62), m);
  const auto gLo = L::mulhi(L::and_(L::template down<4>(p), 14), m);
  if constexpr (F565) {
    const auto gHi = L::mulhi(L::and_(L::template down<4>(p), 0x70), m);
    const auto r = L::mulhi(L::and_(L::template down<10>(p), 0x3E), m);
    return L::add(L::add(b, L::template up<5>(L::add(gLo, gHi))), L::template up<11>(r));
  } else {
    const auto gHi = L::mulhi(L::and_(L::template down<4>(p), 0x30), m);
    const auto r = L::mulhi(L::and_(L::template down<9>(p), 0x3E), m);
    return L::add(L::add(b, L::template up<5>(L::add(gLo, gHi))), L::template up<10>(r));
  }
}

// What a span's values are for each step width: the depth value, the shade
// factor and, for mode 1, the lanes of both checkerboard colours.
struct Span {
  uint16_t* out;
  const uint16_t* map;
  const uint16_t* src;
  int32_t odd;  // 1 where the span's first column is a lane that mode 1 draws the odd lanes of
};
template <class L>
struct Values {
  typename L::V front, factor, even, odd;
  Values(int16_t value, uint16_t f)
      : front(L::set(value)), factor(L::set(f)), even(L::set32(0xFFFF)), odd(L::set32(static_cast<int>(0xFFFF0000u))) {}
};

// Pixels at .. at + width - 1 of the span as the old target, the source and
// the depth test leave them.
template <class L, bool Mode1, int Shade>
__attribute__((always_inline)) inline typename L::V step(const Span& s, int32_t at, const Values<L>& k) {
  typename L::V drawn = L::greater(L::load(s.map + at), k.front);
  if constexpr (Mode1) drawn = L::or_(drawn, ((s.odd + at) & 1) ? k.odd : k.even);
  typename L::V px = L::load(s.src + at);
  if constexpr (Shade != 0) px = shade<L, Shade == 1>(px, k.factor);
  return L::pick(L::load(s.out + at), px, drawn);
}

// A span of n >= L::kPx pixels.
template <class L, bool Mode1, int Shade>
__attribute__((always_inline)) inline void span(const Span& s, int32_t n, const Values<L>& k) {
  constexpr int32_t W = L::kPx;
  const int32_t last = n - W;
  const typename L::V tail = step<L, Mode1, Shade>(s, last, k);
  for (int32_t i = 0; i < last; i += W) L::store(s.out + i, step<L, Mode1, Shade>(s, i, k));
  L::store(s.out + last, tail);
}

template <uint32_t Form, bool Mode1, int Shade>
void depth_rows(const ShapeView& v, int32_t bx, int32_t by, const uint16_t* const* rows, int16_t value, int parity,
                uint16_t factor) {
  const BlitWindow w = g_dl.win;
  const int32_t origin = bx - v.boxX;  // target column of stored column 0
  const intptr_t pitch = g_dl.rowOffset[1] - g_dl.rowOffset[0];
  uint8_t* line = g_dl.target + g_dl.rowOffset[by + w.topLocal] + 2 * intptr_t{origin};
  // The window's columns as the runs store them.
  const int32_t lo = w.skipLeft + v.boxX, hi = w.rightLocal + v.boxX;
  const Values<Y16> k16(value, factor);
  const Values<X<8>> k8(value, factor);
  const Values<X<4>> k4(value, factor);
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
      const Span s{row + from, drow + from, src, (origin + from + Y - parity) & 1};
      const int32_t n = to - from;
      if (n >= 16) {
        span<Y16, Mode1, Shade>(s, n, k16);
      } else if (n >= 8) {
        span<X<8>, Mode1, Shade>(s, n, k8);
      } else if (n >= 4) {
        span<X<4>, Mode1, Shade>(s, n, k4);
      } else {
        for (int32_t i = 0; i < n; ++i) {
          const bool drawn = value < static_cast<int16_t>(s.map[i]) || (Mode1 && ((s.odd + i) & 1) == 0);
          if (!drawn) continue;
          uint16_t px = s.src[i];
          if constexpr (Shade != 0) {
            const __m128i one = shade<X<4>, Shade == 1>(_mm_set1_epi16(static_cast<short>(px)), k4.factor);
            px = static_cast<uint16_t>(_mm_cvtsi128_si32(one));
          }
          s.out[i] = px;
        }
      }
    }
  }
}

template <bool Mode1, int Shade>
void depth_form(const ShapeView& v, int32_t bx, int32_t by, const uint16_t* const* rows, int16_t value, int parity,
                uint16_t factor) {
  if (v.runForm == SHAPE_RUN_OFFSET) depth_rows<SHAPE_RUN_OFFSET, Mode1, Shade>(v, bx, by, rows, value, parity, factor);
  else depth_rows<SHAPE_RUN_INLINE, Mode1, Shade>(v, bx, by, rows, value, parity, factor);
}

}  // namespace

void blit_depth_copy_avx2(const DrawCommand& c, const uint16_t* const* depthRows, int16_t value, bool mode1,
                          int parity, int shade, uint16_t shadeFactor) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  if (mode1) {
    if (shade == 0) depth_form<true, 0>(v, bx, by, depthRows, value, parity, shadeFactor);
    else if (shade == 1) depth_form<true, 1>(v, bx, by, depthRows, value, parity, shadeFactor);
    else depth_form<true, 2>(v, bx, by, depthRows, value, parity, shadeFactor);
  } else {
    if (shade == 0) depth_form<false, 0>(v, bx, by, depthRows, value, parity, shadeFactor);
    else if (shade == 1) depth_form<false, 1>(v, bx, by, depthRows, value, parity, shadeFactor);
    else depth_form<false, 2>(v, bx, by, depthRows, value, parity, shadeFactor);
  }
}

SV_ISA_END

#endif
