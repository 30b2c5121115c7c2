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

// Sixteen pixels (ymm) or 32 (zmm) a step, with their lane masks.
template <int W>
struct Lanes;
template <>
struct Lanes<16> {
  using V = __m256i;
  using M = __mmask16;
  static constexpr M kAll = 0xFFFF;
  static V load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static V load(M k, const uint16_t* p) { return _mm256_maskz_loadu_epi16(k, p); }
  static void store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static void store(uint16_t* p, M k, V v) { _mm256_mask_storeu_epi16(p, k, v); }
  static V set(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static M less(V a, V b) { return _mm256_cmplt_epi16_mask(a, b); }
  static V pick(V old, M k, V now) { return _mm256_mask_mov_epi16(old, k, now); }
  static V mulhi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  template <int K>
  static V up(V a) { return _mm256_slli_epi16(a, K); }
  template <int K>
  static V down(V a) { return _mm256_srli_epi16(a, K); }
  static V add(V a, V b) { return _mm256_add_epi16(a, b); }
  static V and_(V a, int v) { return _mm256_and_si256(a, set(v)); }
};
// GCC 12's plain forms of the shifts and products start from an undefined
// register and warn about it; the zero-masked forms with every lane kept are
// the same instructions.
template <>
struct Lanes<32> {
  using V = __m512i;
  using M = __mmask32;
  static constexpr M kAll = ~M{0};
  static V load(const uint16_t* p) { return _mm512_loadu_si512(p); }
  static V load(M k, const uint16_t* p) { return _mm512_maskz_loadu_epi16(k, p); }
  static void store(uint16_t* p, V v) { _mm512_storeu_si512(p, v); }
  static void store(uint16_t* p, M k, V v) { _mm512_mask_storeu_epi16(p, k, v); }
  static V set(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  static M less(V a, V b) { return _mm512_cmplt_epi16_mask(a, b); }
  static V pick(V old, M k, V now) { return _mm512_mask_mov_epi16(old, k, now); }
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

// What one step of W pixels from element at leaves in the target, from the
// old target: none of them drawn (nothing to store), all (the source), or
// some, picked by the depth test. Masked stores cost more than a load, a
// pick and a whole store on the CPUs measured, and a step wholly in front or
// behind needs neither.
template <int W>
struct Step {
  typename Lanes<W>::V value;
  bool store;
};
template <int W, bool Mode1, int Shade>
inline Step<W> depth_step(const uint16_t* out, const uint16_t* src, const uint16_t* map, typename Lanes<W>::V front,
                          typename Lanes<W>::M checker, typename Lanes<W>::V factor) {
  using L = Lanes<W>;
  const typename L::M pass = static_cast<typename L::M>(L::less(front, L::load(map)) | checker);
  if (pass == 0) return {typename L::V{}, false};
  typename L::V s = L::load(src);
  if constexpr (Shade != 0) s = shade<L, Shade == 1>(s, factor);
  if (pass == L::kAll) return {s, true};
  return {L::pick(L::load(out), pass, s), true};
}

// Mode 1 draws the hidden pixels of one colour of the checkerboard: the
// lanes whose column X and row Y give (X + Y) & 1 == parity.
template <class M>
inline M checker_from(int32_t X, int32_t Y, int parity) {
  return static_cast<M>(((X + Y - parity) & 1) ? 0xAAAAAAAAu : 0x55555555u);
}

// A span of n >= W pixels: whole steps, and the last pixels as one more step
// ending at the span's end over pixels the loop draws, made from the old
// target before the loop stores so that it holds what the loop stores there
// and its loads never wait on those stores.
template <int W, bool Mode1, int Shade>
inline void depth_span(uint16_t* out, const uint16_t* src, const uint16_t* map, int32_t n, int32_t X0, int32_t Y,
                       int parity, typename Lanes<W>::V front, typename Lanes<W>::V factor) {
  using M = typename Lanes<W>::M;
  const int32_t last = n - W;
  const bool overlap = n % W != 0;
  Step<W> tail{};
  if (overlap)
    tail = depth_step<W, Mode1, Shade>(out + last, src + last, map + last, front,
                                       Mode1 ? checker_from<M>(X0 + last, Y, parity) : M{0}, factor);
  const M checker = Mode1 ? checker_from<M>(X0, Y, parity) : M{0};
  for (int32_t i = 0; i + W <= n; i += W) {
    const Step<W> s = depth_step<W, Mode1, Shade>(out + i, src + i, map + i, front, checker, factor);
    if (s.store) Lanes<W>::store(out + i, s.value);
  }
  if (overlap && tail.store) Lanes<W>::store(out + last, tail.value);
}

// The unscaled walk (the rows and pieces of runs blit_walk gives), here so
// that the spans are drawn in line with it. Spans shorter than sixteen
// pixels take one masked step.
template <uint32_t Form, bool Mode1, int Shade>
void depth_copy_rows(const ShapeView& v, int32_t bx, int32_t by, const uint16_t* const* rows, int16_t value,
                     int parity, uint16_t factor) {
  const BlitWindow w = g_dl.win;
  const __m512i front = Lanes<32>::set(value), f = Lanes<32>::set(factor);
  const __m256i front16 = Lanes<16>::set(value), f16 = Lanes<16>::set(factor);
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r) {
    const int32_t Y = by + r;
    uint16_t* row = dl_row(Y);
    const uint16_t* drow = rows[Y];
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
      const int32_t start = ShapeView::x(p) - v.boxX;
      const int32_t from = std::max(start, w.skipLeft), to = std::min(start + ShapeView::count(p), w.rightLocal);
      if (from >= to) continue;
      const uint16_t* src = v.pixels_in<Form>(p) + (from - start);
      const int32_t X0 = bx + from, n = to - from;
      uint16_t* out = row + X0;
      const uint16_t* map = drow + X0;
      if (n >= 32) {
        depth_span<32, Mode1, Shade>(out, src, map, n, X0, Y, parity, front, f);
      } else if (n >= 16) {
        depth_span<16, Mode1, Shade>(out, src, map, n, X0, Y, parity, front16, f16);
      } else {
        using L = Lanes<16>;
        const __mmask16 k = static_cast<__mmask16>(low_bits(n));
        const __mmask16 checker = Mode1 ? checker_from<__mmask16>(X0, Y, parity) : 0;
        const __mmask16 pass = static_cast<__mmask16>((L::less(front16, L::load(k, map)) | checker) & k);
        if (pass == 0) continue;
        __m256i s = L::load(k, src);
        if constexpr (Shade != 0) s = shade<L, Shade == 1>(s, f16);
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
