// A second model of the software rasterizer and its span fillers, written
// from their description alone, to check the rasterizer and the first model
// against: it keeps to the described steps one by one, in wide integers, and
// shares no code with either. It takes the rasterizer's three mends of the
// description (untextured opaque polygons test and write depth, v wraps at
// the texture's height, vertex depths are taken in 0..0x7FFF) and fills the
// one gap the description leaves (which end of a horizontal edge is upper).
#pragma once

#include <cstdint>
#include <vector>

namespace secondmodel {

enum class Kind { Textured, TexturedAlpha, Gouraud, Additive };

struct Vertex {
  int32_t x, y, depth, u, v;
  uint32_t colour;
  int32_t alpha;
};

struct State {
  uint16_t* colour = nullptr;  // pixel (0, 0)
  uint16_t* depth = nullptr;   // addressed with the colour buffer's pitch
  int64_t pitchBytes = 0;
  int width = 0, height = 0;
  int format = 1;  // 0 = 5:5:5, 1 = 5:6:5
  bool alphaTexels = false;
  bool additive = false;
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // inclusive
  const uint16_t* texels = nullptr;
  int texWidth = 1, texHeight = 1;  // powers of two
  const uint16_t* shadeA = nullptr;  // 32 levels x 256
  const uint16_t* shadeB = nullptr;
  const uint16_t* colourTable = nullptr;  // 8 levels x 4096
};

// True when every value of the polygon lies where the description's 16.16
// arithmetic holds in 32 bits and its tables are indexed in range: x and y
// within -16384..16383 (their differences shifted by 16 still fit), light
// below 256 in 16.16, the first vertex's alpha 0..255. Outside that the
// description gives no result to compare.
bool within_design(Kind kind, const std::vector<Vertex>& polygon);

// Draws the polygon (n vertices, without the closing copy).
void draw(const State& state, Kind kind, const std::vector<Vertex>& polygon);

// The dither mask of a level at a screen pixel.
bool dither_draws(int level, int x, int y);

}  // namespace secondmodel
