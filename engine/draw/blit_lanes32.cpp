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

#include "engine/draw/blit_avx512.h"
#include "engine/draw/blit_walk.h"

namespace {

// The pixel formats, as blit.cpp's span routines take them.
template <bool F565>
struct Format {
  static constexpr uint16_t M = F565 ? 0xF7DE : 0x7BDE;  // each channel's top bits
  static constexpr bool k565 = F565;
};

// The names the span routines take from blit.cpp at the narrower widths.
// This code runs only at the 32-pixel width.
constexpr int g_laneWidth = 32;
inline void copy_walk(const DrawCommand& c) { blit_lanes_copy(c); }
inline void copy_walk_scaled(const DrawCommand& c) { blit_lanes_copy_scaled(c); }
struct MapSrc {
  const uint16_t* px;
  int32_t start;
  int32_t count;
};
inline void gather(uint16_t* out, const MapSrc& s, int32_t X0, int32_t X1) {
  blit_lanes_gather(out, s.px, s.start, s.count, X0, X1);
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif
namespace {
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
  if (g_dl.format == DL_FORMAT_565) lanes32::shape_entry_f<Format<true>, B, depth>(c);
  else lanes32::shape_entry_f<Format<false>, B, depth>(c);
}

template <bool Half, bool Depth>
void rect_entry(const DrawCommand& c) {
  if (g_dl.format == DL_FORMAT_565) lanes32::rect_f<Format<true>, Half, Depth>(c);
  else lanes32::rect_f<Format<false>, Half, Depth>(c);
}

}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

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
