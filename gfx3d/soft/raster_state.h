// The rasterizer's module state, shared by the scan conversion and the span
// fillers. Internal to gfx3d/soft.
#pragma once

#include <cstddef>
#include <cstdint>

struct RasterState {
  uint16_t* color = nullptr;
  uint16_t* depth = nullptr;
  int32_t pitch = 0;  // bytes
  int32_t format = 0;
  uint32_t flags = 0;
  int32_t width = 0, height = 0;
  int32_t clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
  const uint16_t* texels = nullptr;
  uint32_t texMask = 0, texShift = 0, texVMask = 0;
  const uint16_t* shadeA = nullptr;
  const uint16_t* shadeB = nullptr;
  const uint16_t* colorTable = nullptr;
};

extern RasterState g_raster;
