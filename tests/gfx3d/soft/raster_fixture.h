// A render target with guard borders round it, random tables and a texture,
// set up identically for the rasterizer and for the reference model.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "gfx3d/soft/raster.h"
#include "tests/gfx3d/soft/reference_model.h"

namespace rastertest {

constexpr int kGuard = 5;

struct Target {
  int width = 0, height = 0;
  int pitchElems = 0;  // row length in elements, guards and padding included
  std::vector<uint16_t> colour, depth;

  Target(int w, int h, int padding = 3)
      : width(w), height(h), pitchElems(w + 2 * kGuard + padding),
        colour((size_t)pitchElems * (h + 2 * kGuard)),
        depth((size_t)pitchElems * (h + 2 * kGuard)) {}

  size_t origin() const { return (size_t)kGuard * pitchElems + kGuard; }
  uint16_t* colourAt0() { return colour.data() + origin(); }
  uint16_t* depthAt0() { return depth.data() + origin(); }
  uint16_t& c(int x, int y) { return colourAt0()[(ptrdiff_t)y * pitchElems + x]; }
  uint16_t& d(int x, int y) { return depthAt0()[(ptrdiff_t)y * pitchElems + x]; }
};

struct Tables {
  std::vector<uint16_t> shadeA, shadeB, colourTable;
  explicit Tables(std::mt19937& rng) : shadeA(32 * 256), shadeB(32 * 256), colourTable(8 * 4096) {
    for (auto& e : shadeA) e = (uint16_t)rng();
    for (auto& e : shadeB) e = (uint16_t)rng();
    for (auto& e : colourTable) e = (uint16_t)rng();
  }
};

struct Texture {
  int width = 1, height = 1, shift = 0;
  std::vector<uint16_t> texels;  // exactly width x height: a read past it is caught
};

// Points the rasterizer at the target and tables, with the given clip,
// format, flags and texture.
inline void bindRasterizer(Target& t, const Tables& tab, int format, uint32_t flags,
                           const Texture* tex, int cx0, int cy0, int cx1, int cy1) {
  rast_init();
  rast_set_format(t.width, t.height, format);
  rast_set_color_buffer(t.colourAt0(), t.pitchElems * 2);
  rast_set_depth_buffer(t.depthAt0());
  rast_set_clip(cx0, cy0, cx1, cy1);
  rast_set_tables(tab.shadeA.data(), tab.shadeB.data(), tab.colourTable.data());
  if (tex)
    rast_set_texture(tex->texels.data(), tex->width - 1, tex->shift,
                     (flags & RAST_FLAG_TEXTURE_ALPHA) != 0, tex->height - 1);
  rast_clear_flags(~0u);
  rast_set_flags(flags);
}

inline refmodel::State modelState(Target& t, const Tables& tab, int format, uint32_t flags,
                                  const Texture* tex, int cx0, int cy0, int cx1, int cy1) {
  refmodel::State s;
  s.colour = t.colourAt0();
  s.depth = t.depthAt0();
  s.pitchBytes = (int64_t)t.pitchElems * 2;
  s.width = t.width;
  s.height = t.height;
  s.format = format;
  s.alphaTexels = (flags & RAST_FLAG_TEXTURE_ALPHA) != 0;
  s.additive = (flags & RAST_FLAG_ADDITIVE) != 0;
  s.clipX0 = cx0;
  s.clipY0 = cy0;
  s.clipX1 = cx1;
  s.clipY1 = cy1;
  if (tex) {
    s.texels = tex->texels.data();
    s.texWidth = tex->width;
    s.texHeight = tex->height;
  }
  s.shadeA = tab.shadeA.data();
  s.shadeB = tab.shadeB.data();
  s.colourTable = tab.colourTable.data();
  return s;
}

inline std::vector<refmodel::Vertex> toModel(const std::vector<RasterVertex>& v) {
  std::vector<refmodel::Vertex> out;
  for (const RasterVertex& r : v)
    out.push_back({r.x, r.y, r.depth, r.u, r.v, r.color, r.alpha});
  return out;
}

// The n records plus the closing copy of the first, as callers hand them over.
inline std::vector<RasterVertex> closed(std::vector<RasterVertex> v) {
  v.push_back(v.front());
  return v;
}

}  // namespace rastertest
