// The span routines of blit_lanes.inc over 32 lanes of 64-byte vectors, for
// CPUs with AVX-512 (F, BW, VL): the width blit.cpp hands the shape kinds and
// rectangles to when blit_set_lane_width gives 32.
#include "engine/draw/blit_lanes.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/draw/blit_depth_avx2.h"
#include "engine/util/isa_target.h"

namespace {

// The names the span routines take from blit.cpp at the narrower widths.
// This code runs only at the 32-pixel width.
constexpr int g_laneWidth = 32;
inline void copy_walk(const DrawCommand& c) { blit_lanes_copy(c); }
inline void copy_walk_scaled(const DrawCommand& c) { blit_lanes_copy_scaled(c); }

}  // namespace

SV_ISA_BEGIN("avx512f,avx512bw,avx512vl")
namespace {

inline __mmask32 lanes_below(int32_t k) {  // the first k lanes, k >= 0
  return k >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((uint32_t{1} << k) - 1);
}

// A scaled span's source pixels at the whole ratios, 32 columns a step by one
// word permute each, in line with the span: at half the size column k takes
// source pixel 2k from the span's first, at twice the size (k + odd) / 2,
// odd where the span starts on the second column of a pair. The loads are
// masked to the run's pixels and the stores to the span's columns. The other
// scales are gathered by blit.cpp.
inline void gather(uint16_t* out, const MapSrc& s, int32_t X0, int32_t X1) {
  const int64_t step = g_blitColumnStep;
  if (step != 0x20000 && step != 0x8000) return blit_lanes_gather(out, s.px, s.start, s.count, X0, X1);
  const int32_t n = X1 - X0, first = static_cast<int16_t>(g_blitColumnMap[X0]) - s.start;
  const uint16_t* p = s.px + first;
  const int32_t avail = s.count - first;  // run pixels from p on
  const __m512i lane = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                        12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  if (step == 0x20000) {
    const __m512i even = _mm512_add_epi16(lane, lane);
    for (int32_t k = 0; k < n; k += 32) {
      const int32_t left = avail - 2 * k;
      const __m512i lo = _mm512_maskz_loadu_epi16(lanes_below(std::max(left, 0)), p + 2 * k);
      const __m512i hi = _mm512_maskz_loadu_epi16(lanes_below(std::max(left - 32, 0)), p + 2 * k + 32);
      _mm512_mask_storeu_epi16(out + k, lanes_below(n - k), _mm512_permutex2var_epi16(lo, even, hi));
    }
    return;
  }
  const int32_t odd = n > 1 && g_blitColumnMap[X0 + 1] != g_blitColumnMap[X0] ? 1 : 0;
  for (int32_t k = 0; k < n; k += 32) {
    const int32_t j = (k + odd) >> 1;  // the step's first source pixel
    const __m512i at = _mm512_add_epi16(lane, _mm512_set1_epi16(static_cast<short>(k + odd)));
    const __m512i idx = _mm512_sub_epi16(_mm512_srli_epi16(at, 1), _mm512_set1_epi16(static_cast<short>(j)));
    const __m512i v = _mm512_maskz_loadu_epi16(lanes_below(std::max(avail - j, 0)), p + j);
    _mm512_mask_storeu_epi16(out + k, lanes_below(n - k), _mm512_permutexvar_epi16(idx, v));
  }
}

namespace lanes32 {
#define SV_LANE_BYTES 64
#include "engine/draw/blit_lanes.inc"
#undef SV_LANE_BYTES
}  // namespace lanes32

template <int Kind>
void shape_entry(const DrawCommand& c) {
  constexpr int B = Kind >= DK_COPY_DEPTH ? Kind - 30 : Kind;
  constexpr bool depth = Kind >= DK_COPY_DEPTH;
  if (!c.image || !g_dl.shades) return;
  if (g_dl.format == DL_FORMAT_565) lanes32::shape_entry_f<F565, B, depth>(c);
  else lanes32::shape_entry_f<F555, B, depth>(c);
}

template <bool Half, bool Depth>
void rect_entry(const DrawCommand& c) {
  if (g_dl.format == DL_FORMAT_565) lanes32::rect_f<F565, Half, Depth>(c);
  else lanes32::rect_f<F555, Half, Depth>(c);
}

}  // namespace
SV_ISA_END

namespace {

constexpr bool is_shape_entry(int k) {
  return k <= DK_TINT_SCALED || (k >= 24 && k <= 27) || (k >= DK_COPY_DEPTH && k <= DK_COPY_DEPTH + 13) || k == 54 ||
         k == 55;
}
template <int K>
constexpr BlitFn shape_fn() {
  if constexpr (is_shape_entry(K)) return shape_entry<K>;
  else return nullptr;
}
template <int... K>
constexpr auto shape_table(std::integer_sequence<int, K...>) {
  return std::array<BlitFn, sizeof...(K)>{shape_fn<K>()...};
}
constexpr auto kShapes = shape_table(std::make_integer_sequence<int, 56>{});

}  // namespace

void blit_lanes32_shape(int kind, const DrawCommand& c) {
  if (kind >= 0 && kind < static_cast<int>(kShapes.size()) && kShapes[kind]) kShapes[kind](c);
}

void blit_lanes32_rect(bool half, bool depth, const DrawCommand& c) {
  if (half) depth ? rect_entry<true, true>(c) : rect_entry<true, false>(c);
  else depth ? rect_entry<false, true>(c) : rect_entry<false, false>(c);
}

#else

void blit_lanes32_shape(int, const DrawCommand&) {}
void blit_lanes32_rect(bool, bool, const DrawCommand&) {}

#endif
