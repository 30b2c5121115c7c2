// A slow, plain reference of the polygon rasterizers and span fillers, kept
// apart from the real ones: its own types, its own dither table, no shared
// code. Everything is done in 64-bit integers with one loop per pixel, so a
// fault in the fast module shows as a difference against it.
#pragma once

#include <cstdint>
#include <vector>

namespace refmodel {

struct Vertex {
  int64_t x = 0, y = 0, depth = 0, u = 0, v = 0;
  uint64_t colour = 0;
  int64_t alpha = 255;
};

enum class Kind { Textured, TexturedAlpha, Gouraud, Additive };

struct State {
  uint16_t* colour = nullptr;  // 16-bit pixels
  uint16_t* depth = nullptr;   // same element offsets as colour
  int64_t pitchBytes = 0;
  int64_t width = 0, height = 0;
  int format = 1;              // 0 = 5:5:5, 1 = 5:6:5
  bool alphaTexels = false;    // 4:4:4:4 texture
  bool additive = false;       // additive textured spans
  int64_t clipX0 = 0, clipY0 = 0, clipX1 = -1, clipY1 = -1;
  const uint16_t* texels = nullptr;
  int64_t texWidth = 0, texHeight = 0;  // powers of two
  const uint16_t* shadeA = nullptr;     // 32 x 256
  const uint16_t* shadeB = nullptr;     // 32 x 256
  const uint16_t* colourTable = nullptr;  // 8 x 4096
};

// Draws one polygon of n vertices.
void draw(const State& s, Kind kind, const std::vector<Vertex>& poly);

// The 4 x 4 screen-door pattern of a dither level: true where drawn.
bool ditherDraws(int level, int64_t x, int64_t y);

}  // namespace refmodel
