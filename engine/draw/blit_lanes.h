// The span routines over 32 lanes (AVX-512) are built in a translation unit
// of their own, blit_lanes32.cpp: each width's instantiation of
// blit_lanes.inc is most of the blitters' build time, and apart they build
// side by side. What that unit shares with blit.cpp passes through here.
// Internal to engine/draw.
#pragma once
#include <cstdint>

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

// From blit.cpp: the plain copy's walks (unscaled and scaled) and the
// gather of a scaled span's source pixels (out[0 .. X1-X0-1], from the run px
// of count pixels from source column start), as every width uses them.
void blit_lanes_copy(const DrawCommand& c);
void blit_lanes_copy_scaled(const DrawCommand& c);
void blit_lanes_gather(uint16_t* out, const uint16_t* px, int32_t start, int32_t count, int32_t X0, int32_t X1);

// From blit_lanes32.cpp, for the 32-pixel lane width: shape command c of
// kind (the kinds blit.cpp's table gives its shape entry: 0..13, 24..27,
// 30..43, 54, 55), and the rectangles (the half one blends, Depth tests).
// They draw nothing where the unit was not built (no x86-64 GCC or clang),
// where the width is never chosen.
void blit_lanes32_shape(int kind, const DrawCommand& c);
void blit_lanes32_rect(bool half, bool depth, const DrawCommand& c);
