#include "tests/gfx3d/soft/second_model.h"

#include <algorithm>
#include <array>

namespace secondmodel {
namespace {

// The 16 dither levels as drawn rows: row y, column x, '1' draws.
const char* const kDither[16][4] = {
    {"0000", "0000", "0000", "0000"}, {"0000", "0100", "0000", "0000"},
    {"0000", "0100", "0000", "0001"}, {"0000", "0101", "0000", "0001"},
    {"0000", "0101", "0000", "0101"}, {"1000", "0101", "0000", "0101"},
    {"1000", "0101", "0010", "0101"}, {"1010", "0101", "0010", "0101"},
    {"1010", "0101", "1010", "0101"}, {"1110", "0101", "1010", "0101"},
    {"1111", "0101", "1010", "0101"}, {"1111", "0101", "1110", "0101"},
    {"1111", "0101", "1111", "0101"}, {"1111", "1101", "1111", "0101"},
    {"1111", "1101", "1111", "0111"}, {"1111", "1111", "1111", "1111"},
};

int alpha_product(int polygonLevel, int texelAlpha) { return polygonLevel * texelAlpha / 15; }

// The values an edge or a span carries, in 16.16: depth, u, v, light, red,
// green, blue. Carrying all of them for every kind changes no result: each
// kind reads only its own.
enum { kDepth, kU, kV, kLight, kRed, kGreen, kBlue, kAttrs };
using Attrs = std::array<int64_t, kAttrs>;

Attrs attrs_of(const Vertex& v) {
  Attrs a;
  // Taken in 0..0x7FFF, where the signed test of the textured spans and the
  // unsigned test of the additive ones agree.
  a[kDepth] = static_cast<int64_t>(std::clamp<int32_t>(v.depth, 0, 0x7FFF)) * 65536;
  a[kU] = v.u;
  a[kV] = v.v;
  a[kLight] = static_cast<int32_t>(v.colour);
  a[kRed] = static_cast<int64_t>((v.colour >> 8) & 0xFF) * 65536;
  a[kGreen] = static_cast<int64_t>((v.colour >> 16) & 0xFF) * 65536;
  a[kBlue] = static_cast<int64_t>((v.colour >> 24) & 0xFF) * 65536;
  return a;
}

struct Edge {
  int64_t x = 0, dx = 0;
  Attrs value{}, step{};
  int64_t lowerY = 0;
};

struct Chain {
  int vertex = 0;  // where the current edge starts on the walk
  int dir = 0;     // -1: towards lower indices, +1: higher
  Edge edge;
};

int next_index(int i, int dir, int n) { return ((i + dir) % n + n) % n; }

// The edge from `from` to its neighbour on the walk, upper end first.
void edge_ends(const std::vector<Vertex>& p, int from, int dir, const Vertex** upper,
               const Vertex** lower) {
  const Vertex& a = p[from];
  const Vertex& b = p[next_index(from, dir, static_cast<int>(p.size()))];
  // The upper end is the one of smaller y. Ends of one height are left open
  // by the description; the neighbour comes first, so a chain starting on a
  // horizontal edge begins at the end it reaches and a one-row polygon draws.
  if (b.y <= a.y) {
    *upper = &b;
    *lower = &a;
  } else {
    *upper = &a;
    *lower = &b;
  }
}

Edge set_up(const Vertex& upper, const Vertex& lower, int64_t firstRow, bool advance) {
  Edge e;
  const int64_t height = std::max<int64_t>(static_cast<int64_t>(lower.y) - upper.y, 1);
  e.x = static_cast<int64_t>(upper.x) * 65536;
  e.dx = (static_cast<int64_t>(lower.x) - upper.x) * 65536 / height;
  const Attrs u = attrs_of(upper), l = attrs_of(lower);
  for (int i = 0; i < kAttrs; ++i) {
    e.value[i] = u[i];
    e.step[i] = (l[i] - u[i]) / height;
  }
  if (advance && firstRow > upper.y) {
    const int64_t k = firstRow - upper.y;
    e.x += e.dx * k;
    for (int i = 0; i < kAttrs; ++i) e.value[i] += e.step[i] * k;
  }
  e.lowerY = lower.y;
  return e;
}

uint16_t add555(uint16_t colour, uint16_t pixel) {
  const uint32_t s = (colour & 0x7BDFu) + (pixel & 0x7BDFu);
  const uint32_t c = s & 0x8420u;
  return static_cast<uint16_t>((c - (c >> 5)) | s);
}

uint16_t add565(uint16_t colour, uint16_t pixel) {
  const uint32_t s = (colour & 0xF7DFu) + (pixel & 0xF7DFu);
  const uint32_t c = s & 0x10820u;
  return static_cast<uint16_t>(((c - (c >> 5)) | s) & 0xFFFFu);
}

uint16_t pack(int format, int64_t red, int64_t green, int64_t blue) {
  // The integer parts, as the bytes they were interpolated from.
  const uint32_t r = static_cast<uint32_t>(red >> 16) & 0xFF;
  const uint32_t g = static_cast<uint32_t>(green >> 16) & 0xFF;
  const uint32_t b = static_cast<uint32_t>(blue >> 16) & 0xFF;
  if (format == 1) return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// One textured span, xl to xl + count inclusive.
void textured_span(const State& s, int64_t offset, int64_t count, Attrs value, const Attrs& step,
                   bool dithered, int polygonLevel, int64_t xl, int64_t y) {
  const int64_t uMask = s.texWidth - 1;
  // v wraps at the texture's height: wrapping it at the width as described
  // reads past the end of a texture wider than it is tall, and shows only
  // the top square of one taller than it is wide.
  const int64_t vMask = s.texHeight - 1;
  int shift = 0;
  while ((1 << shift) < s.texWidth) ++shift;
  for (int64_t i = 0; i <= count; ++i) {
    const int64_t x = xl + i;
    uint16_t* pixel = s.colour + offset + i;
    uint16_t* stored = s.depth + offset + i;
    const int16_t d = static_cast<int16_t>(static_cast<uint16_t>(value[kDepth] >> 16));
    bool draw = d <= static_cast<int16_t>(*stored);
    if (draw) {
      *stored = static_cast<uint16_t>(d);
      const int64_t index = (((value[kV] >> 16) & vMask) << shift) + ((value[kU] >> 16) & uMask);
      const uint16_t t = s.texels[index];
      int level = -1;
      if (s.alphaTexels)
        level = dithered ? alpha_product(polygonLevel, t >> 12) : (t >> 12);
      else if (dithered)
        level = polygonLevel;
      if (level >= 0 && !dither_draws(level, static_cast<int>(x), static_cast<int>(y))) draw = false;
      if (draw) {
        uint16_t colour;
        if (s.alphaTexels) {
          const int64_t l = std::clamp<int64_t>(value[kLight] >> 21, 0, 7);
          colour = s.colourTable[l * 4096 + (t & 0x0FFF)];
        } else {
          const int64_t l = std::clamp<int64_t>(value[kLight] >> 19, 0, 31);
          colour = static_cast<uint16_t>(s.shadeA[l * 256 + (t >> 8)] + s.shadeB[l * 256 + (t & 255)]);
        }
        if (!s.additive)
          *pixel = colour;
        else
          *pixel = s.format == 0 ? add555(colour, *pixel) : add565(colour, *pixel);
      }
    }
    for (int k = 0; k < kAttrs; ++k) value[k] += step[k];
  }
}

}  // namespace

bool dither_draws(int level, int x, int y) { return kDither[level][y & 3][x & 3] == '1'; }

bool within_design(Kind kind, const std::vector<Vertex>& polygon) {
  if (polygon.size() < 3) return false;
  auto small = [](int64_t v) { return v >= -16384 && v <= 16383; };
  for (const Vertex& v : polygon) {
    if (!small(v.x) || !small(v.y)) return false;
    if (kind == Kind::Textured || kind == Kind::TexturedAlpha) {
      if (v.colour >= (256u << 16)) return false;
      if (v.u < -(1 << 30) || v.u >= (1 << 30) || v.v < -(1 << 30) || v.v >= (1 << 30)) return false;
    }
  }
  if (kind == Kind::TexturedAlpha && (polygon[0].alpha < 0 || polygon[0].alpha > 255)) return false;
  return true;
}

void draw(const State& s, Kind kind, const std::vector<Vertex>& p) {
  const int n = static_cast<int>(p.size());
  if (n < 1) return;
  int top = 0;
  int64_t maxY = p[0].y;
  for (int i = 1; i < n; ++i) {
    if (p[i].y < p[top].y) top = i;
    maxY = std::max<int64_t>(maxY, p[i].y);
  }
  // The clip never reaches past the target.
  const int64_t cx0 = std::max(s.clipX0, 0), cx1 = std::min(s.clipX1, s.width - 1);
  const int64_t cy0 = std::max(s.clipY0, 0), cy1 = std::min(s.clipY1, s.height - 1);
  const int64_t firstRow = std::max<int64_t>(p[top].y, cy0);
  const int64_t lastRow = std::min<int64_t>(maxY, cy1);
  if (firstRow > lastRow) return;

  Chain chains[2];
  chains[0].dir = -1;
  chains[1].dir = +1;
  for (Chain& c : chains) {
    c.vertex = top;
    int skipped = 0;
    for (;;) {
      const Vertex *upper, *lower;
      edge_ends(p, c.vertex, c.dir, &upper, &lower);
      if (lower->y < firstRow) {
        c.vertex = next_index(c.vertex, c.dir, n);
        if (++skipped == n) return;
        continue;
      }
      if (upper->y > lastRow) return;
      c.edge = set_up(*upper, *lower, firstRow, true);
      break;
    }
  }

  const int polygonLevel = kind == Kind::TexturedAlpha ? p[0].alpha >> 4 : 0;
  for (int64_t y = firstRow; y <= lastRow; ++y) {
    for (Chain& c : chains) {
      if (c.edge.lowerY < y) {
        c.vertex = next_index(c.vertex, c.dir, n);
        const Vertex *upper, *lower;
        edge_ends(p, c.vertex, c.dir, &upper, &lower);
        c.edge = set_up(*upper, *lower, firstRow, false);
      }
    }

    const Edge* left = &chains[0].edge;
    const Edge* right = &chains[1].edge;
    int64_t xl = left->x >> 16, xr = right->x >> 16;
    if (xl > xr) {
      std::swap(left, right);
      std::swap(xl, xr);
    }
    const int64_t w = std::max<int64_t>(xr - xl, 1);
    Attrs value = left->value, step;
    for (int k = 0; k < kAttrs; ++k) step[k] = (right->value[k] - left->value[k]) / w;
    bool visible = !(xl > cx1 || xr < cx0);
    if (visible) {
      if (xl < cx0) {
        for (int k = 0; k < kAttrs; ++k) value[k] += step[k] * (cx0 - xl);
        xl = cx0;
      }
      if (xr > cx1) xr = cx1;
      if (xr <= xl) visible = false;
    }
    if (visible) {
      const int64_t offset = s.pitchBytes * y / 2 + xl;
      switch (kind) {
        case Kind::Textured:
          textured_span(s, offset, xr - xl, value, step, false, 0, xl, y);
          break;
        case Kind::TexturedAlpha:
          textured_span(s, offset, xr - xl, value, step, true, polygonLevel, xl, y);
          break;
        case Kind::Gouraud:
          for (int64_t i = 0; i < xr - xl; ++i) {
            // Tested and written like the textured spans' depth: without it
            // opaque untextured faces drawn near to far paint far over near.
            const int16_t d = static_cast<int16_t>(static_cast<uint16_t>(value[kDepth] >> 16));
            if (d <= static_cast<int16_t>(s.depth[offset + i])) {
              s.depth[offset + i] = static_cast<uint16_t>(d);
              s.colour[offset + i] = pack(s.format, value[kRed], value[kGreen], value[kBlue]);
            }
            for (int k = 0; k < kAttrs; ++k) value[k] += step[k];
          }
          break;
        case Kind::Additive:
          for (int64_t i = 0; i <= xr - xl; ++i) {
            const uint16_t d = static_cast<uint16_t>(value[kDepth] >> 16);
            if (s.depth[offset + i] >= d) {
              s.depth[offset + i] = d;
              const uint16_t c = pack(s.format, value[kRed], value[kGreen], value[kBlue]);
              s.colour[offset + i] = s.format == 0 ? add555(c, s.colour[offset + i]) : add565(c, s.colour[offset + i]);
            }
            for (int k = 0; k < kAttrs; ++k) value[k] += step[k];
          }
          break;
      }
    }

    for (Chain& c : chains) {
      c.edge.x += c.edge.dx;
      for (int k = 0; k < kAttrs; ++k) c.edge.value[k] += c.edge.step[k];
    }
  }
}

}  // namespace secondmodel
