// The shape kinds' span routines are built in several units, a few kinds
// each at every lane width (blit.cpp the plain copy, the fill and the
// rectangles, blit_kinds_*.cpp the others, every one through
// blit_kinds.inc): each kind's instantiations of blit_lanes.inc are most of
// the blitters' build time, and apart they build side by side. blit.cpp's
// table points at each unit's entries. What the units share passes through
// here. Internal to engine/draw.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/draw/blit_walk.h"
#include "engine/draw/dlist_internal.h"

// The pixel formats as the span routines take them: each channel's top bits
// (what a halving blend masks) and whether the format is 5:6:5.
struct F565 {
  static constexpr uint16_t M = 0xF7DE;
  static constexpr bool k565 = true;
};
struct F555 {
  static constexpr uint16_t M = 0x7BDE;
  static constexpr bool k565 = false;
};

// A scaled span's source: the run px of count pixels from source column
// start, read through the column map.
struct MapSrc {
  const uint16_t* px;
  int32_t start;
  int32_t count;  // pixels of the run
  uint16_t at(int32_t X) const { return px[static_cast<int16_t>(g_blitColumnMap[X]) - start]; }
};

// From blit.cpp: the plain copy's walks (unscaled and scaled) as every width
// uses them, and the gather of a scaled span's source pixels (out[0 ..
// X1-X0-1], from the run px of count pixels from source column start) at
// the scales the 32-pixel width does not do itself, built for AVX-512.
void blit_lanes_copy(const DrawCommand& c);
void blit_lanes_copy_scaled(const DrawCommand& c);
void blit_lanes_gather(uint16_t* out, const uint16_t* px, int32_t start, int32_t count, int32_t X0, int32_t X1);

// The span routines' lane width: 8, 16 or 32 pixels; 0: not chosen yet.
extern int g_blitLaneWidth;
int blit_cpu_lane_width();
// Whether the width (chosen here when not yet) is 16 or 32.
inline bool blit_wide_lanes() {
  if (g_blitLaneWidth == 0) g_blitLaneWidth = blit_cpu_lane_width();
  return g_blitLaneWidth >= 16;
}

// The entries of the shape kinds (0..13, 24..27 and their depth-tested
// forms), by the unit that builds them, for commands of kind Kind.
namespace blit_kinds_copy {  // copy, fill (blit.cpp)
template <int Kind>
void shape_entry(const DrawCommand& c);
}
namespace blit_kinds_add {  // add
template <int Kind>
void shape_entry(const DrawCommand& c);
}
namespace blit_kinds_sub {  // subtract
template <int Kind>
void shape_entry(const DrawCommand& c);
}
namespace blit_kinds_alpha {  // alpha
template <int Kind>
void shape_entry(const DrawCommand& c);
}
namespace blit_kinds_tone {  // wash, tint, grey, alpha map
template <int Kind>
void shape_entry(const DrawCommand& c);
}

// ---- the gather of a scaled span's source pixels at the 8- and 16-pixel
// widths
#if defined(__x86_64__) && defined(__GNUC__)
// By byte shuffles (SSSE3) and by word permutes (AVX-512), where this CPU has
// them: the columns from X0 on that they did, the rest left to the caller.
int32_t blit_gather_bytes(uint16_t* out, const MapSrc& src, int32_t X0, int32_t X1);
int32_t blit_gather_words(uint16_t* out, const MapSrc& src, int32_t X0, int32_t X1);
extern const bool g_blitGatherBytes, g_blitGatherWords;
#endif

namespace blitgather {
// Eight pixels at a time through the compiler's vector extensions (SSE2 on
// x86-64, NEON on ARM, scalar code elsewhere); nothing needs alignment.
typedef uint16_t V8 __attribute__((vector_size(16)));
constexpr int kLanes = 8;
inline V8 ld8(const uint16_t* p) {
  V8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void st8(uint16_t* p, V8 v) { std::memcpy(p, &v, sizeof v); }

// Whole ratios need no map: at half the size a span takes every other source
// pixel, at the same size a copy, at twice the size every pixel twice. The
// map's step is exact at these scales (2^32 / scale x has no remainder).
// Each gives the columns it did; loads stay inside the run.
inline int32_t half(uint16_t* out, const uint16_t* s, int32_t n, int32_t avail) {
  int32_t k = 0;
  for (; k + kLanes <= n && 2 * k + 2 * kLanes <= avail; k += kLanes) {
    const V8 a = ld8(s + 2 * k), b = ld8(s + 2 * k + kLanes);
    st8(out + k, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
  }
  return k;
}
inline int32_t twice(uint16_t* out, const uint16_t* s, int32_t n, int32_t avail, bool odd) {
  int32_t k = 0;
  if (odd && n > 0) {  // the span starts on the second column of a pair
    out[0] = s[0];
    ++s;
    --avail;
    k = 1;
  }
  for (int32_t j = 0; k + 2 * kLanes <= n && j + kLanes <= avail; k += 2 * kLanes, j += kLanes) {
    const V8 v = ld8(s + j);
    st8(out + k, __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3));
    st8(out + k + kLanes, __builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7));
  }
  return k;
}
}  // namespace blitgather

// out[0 .. X1-X0-1] = the scaled span's source pixels.
inline void blit_gather(uint16_t* out, const MapSrc& src, int32_t X0, int32_t X1) {
  int32_t X = X0;
  const int32_t n = X1 - X0;
  const int32_t first = static_cast<int16_t>(g_blitColumnMap[X0]) - src.start;
  const int64_t step = g_blitColumnStep;
  if (step == 0x10000) {
    std::memcpy(out, src.px + first, 2 * static_cast<size_t>(n));
    return;
  }
#if defined(__x86_64__) && defined(__GNUC__)
  // The whole ratios keep their own loops, which read no map; the narrow
  // lanes (eight pixels) keep the byte shuffles, so a CPU with both checks
  // one against the other.
  if (g_blitGatherWords && g_blitLaneWidth >= 16 && step != 0x20000 && step != 0x8000) {
    X += blit_gather_words(out, src, X0, X1);
  } else
#endif
  if (step == 0x20000) {
    X += blitgather::half(out, src.px + first, n, src.count - first);
  } else if (step == 0x8000) {
    const bool odd = n > 1 && g_blitColumnMap[X0 + 1] != g_blitColumnMap[X0];
    X += blitgather::twice(out, src.px + first, n, src.count - first, odd);
  }
#if defined(__x86_64__) && defined(__GNUC__)
  else if (g_blitGatherBytes && n >= 8) {
    X += blit_gather_bytes(out, src, X0, X1);
  }
#endif
  for (; X < X1; ++X) out[X - X0] = src.at(X);
}
