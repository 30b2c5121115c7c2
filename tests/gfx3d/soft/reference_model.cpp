/*
 * Draws a polygon row by row in plain 64-bit arithmetic, giving tests pixels to compare with the
 * rasterizer's. The draw function clips, finds the top vertex and sends two chains round the
 * vertex ring in opposite directions, with makeEdge turning each side into start values and steps
 * per row. On each row the chains' current values become the two ends of a span, whose attributes
 * are stepped across it. Textured pixels go through texturedPixel; the others are packed and
 * depth-tested in the row loop. Results go straight into the caller's colour and depth buffers.
 */
#include "tests/gfx3d/soft/reference_model.h"

#include <algorithm>
#include <array>

namespace refmodel {
namespace {

// The screen-door patterns, row y = 0..3 from top, each row's characters
// the columns x = 0..3.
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

// Attributes carried along an edge, in 16.16: 0 = x, then the others.
constexpr int kAttrs = 6;  // x, depth, u, v, light | x, depth, r, g, b
using Attrs = std::array<int64_t, kAttrs>;

int64_t clampI(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Everything leaves here in 16.16. Depth is clamped before scaling, so its whole part fits a
// positive int16_t; u and v are taken as already scaled.
Attrs vertexAttrs(const Vertex& v, bool textured) {
  Attrs a{};
  a[0] = v.x * 65536;
  a[1] = clampI(v.depth, 0, 32767) * 65536;
  if (textured) {
    a[2] = v.u;
    a[3] = v.v;
    // The cap keeps table rows in range: 0xFFFFFF >> 19 is 31 and 0xFFFFFF >> 21 is 7.
    a[4] = (int64_t)std::min<uint64_t>(v.colour & 0xFFFFFFFFu, 0xFFFFFF);
    a[5] = 0;
  } else {
    a[2] = (int64_t)((v.colour >> 8) & 255) * 65536;   // red
    a[3] = (int64_t)((v.colour >> 16) & 255) * 65536;  // green
    a[4] = (int64_t)((v.colour >> 24) & 255) * 65536;  // blue
    a[5] = 0;
  }
  return a;
}

// Holds the attributes for the current row and their change per row; lowerY is the last row the
// edge serves.
struct Edge {
  int64_t lowerY = 0;
  Attrs value{}, step{};
};

struct Chain {
  int dir = 0;
  int64_t at = 0;     // vertex index the current edge leaves from
  int64_t used = 0;   // edges taken so far
  Edge edge;
};

Edge makeEdge(const std::vector<Vertex>& p, const std::vector<Attrs>& attrs, int64_t from,
              int64_t to, int64_t advanceToRow, bool advance) {
  // On a horizontal edge the end reached along the chain comes first: only
  // so does a polygon on one row draw that row.
  int64_t upper = from, lower = to;
  if (p[from].y >= p[to].y) std::swap(upper, lower);
  Edge e;
  e.lowerY = p[lower].y;
  // A flat edge has height 0, so 1 stands in to avoid dividing by zero.
  int64_t h = std::max<int64_t>(p[lower].y - p[upper].y, 1);
  for (int i = 0; i < kAttrs; ++i) {
    e.value[i] = attrs[upper][i];
    e.step[i] = (attrs[lower][i] - attrs[upper][i]) / h;
  }
  // Skips the rows above the clip in one go. Adding k steps equals stepping k times, so clipping
  // does not shift the edge.
  if (advance && advanceToRow > p[upper].y) {
    int64_t k = advanceToRow - p[upper].y;
    for (int i = 0; i < kAttrs; ++i) e.value[i] += k * e.step[i];
  }
  return e;
}

// Clearing the low bits of red and green leaves room for carries. A carry then fills the field
// below it: blue 20 + 20 = 40 sets bit 5, and 32 - 1 = 31 saturates blue.
uint16_t add555(uint64_t c, uint64_t p) {
  uint64_t s = (c & 0x7BDF) + (p & 0x7BDF);
  uint64_t cc = s & 0x8420;
  return (uint16_t)(((cc - (cc >> 5)) | s) & 0xFFFF);
}

// Here red carries into bit 16, so the sum must be wider than 16 bits until the final mask.
uint16_t add565(uint64_t c, uint64_t p) {
  uint64_t s = (c & 0xF7DF) + (p & 0xF7DF);
  uint64_t cc = s & 0x10820;
  return (uint16_t)(((cc - (cc >> 5)) | s) & 0xFFFF);
}

uint16_t pack(const State& s, int64_t r, int64_t g, int64_t b) {
  if (s.format == 1) return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  return (uint16_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// Exact for powers of two, with 1 giving 0; other values round up.
int64_t log2Of(int64_t v) {
  int64_t k = 0;
  while ((int64_t(1) << k) < v) ++k;
  return k;
}

void texturedPixel(const State& s, Kind kind, int64_t polyLevel, int64_t x, int64_t y,
                   const Attrs& a) {
  int64_t off = (s.pitchBytes * y) / 2 + x;
  int16_t d = (int16_t)(a[1] >> 16);
  int16_t stored = (int16_t)s.depth[off];
  if (d > stored) return;
  // Depth is written before the dither test, so a pixel the pattern drops still hides what is
  // drawn behind it later.
  s.depth[off] = (uint16_t)d;

  // The mask wraps coordinates, negative ones too: -1 & 3 is 3, the last texel of four. It works
  // only for power-of-two sizes.
  int64_t uu = (a[2] >> 16) & (s.texWidth - 1);
  int64_t vv = (a[3] >> 16) & (s.texHeight - 1);
  uint16_t t = s.texels[(vv << log2Of(s.texWidth)) + uu];

  bool dithered = kind == Kind::TexturedAlpha;
  // -1 means no dithering. Otherwise the level is the texel's alpha, the polygon's, or their
  // product over 15: 7 and 8 give 3.
  int64_t level = -1;
  if (s.alphaTexels) {
    int64_t ta = t >> 12;
    level = dithered ? (polyLevel * ta) / 15 : ta;
  } else if (dithered) {
    level = polyLevel;
  }
  if (level >= 0 && !ditherDraws((int)level, x, y)) return;

  uint64_t colour;
  if (s.alphaTexels) {
    int64_t L = a[4] >> 21;
    colour = s.colourTable[L * 4096 + (t & 0x0FFF)];
  } else {
    int64_t L = a[4] >> 19;
    colour = (uint64_t)(s.shadeA[L * 256 + (t >> 8)] + s.shadeB[L * 256 + (t & 255)]) & 0xFFFF;
  }
  if (!s.additive)
    s.colour[off] = (uint16_t)colour;
  else if (s.format == 0)
    s.colour[off] = add555(colour, s.colour[off]);
  else
    s.colour[off] = add565(colour, s.colour[off]);
}

}  // namespace

// The pattern is fixed to the screen and repeats every four pixels. Level must be 0 to 15; 0 draws
// nothing and 15 everything.
bool ditherDraws(int level, int64_t x, int64_t y) { return kDither[level][y & 3][x & 3] == '1'; }

void draw(const State& s, Kind kind, const std::vector<Vertex>& poly) {
  const int64_t n = (int64_t)poly.size();
  if (n < 3 || !s.colour || !s.depth) return;
  const bool textured = kind == Kind::Textured || kind == Kind::TexturedAlpha;
  if (textured && (!s.texels || s.texWidth < 1 || s.texHeight < 1)) return;

  // The clip, kept inside the target.
  int64_t cx0 = std::max<int64_t>(s.clipX0, 0), cy0 = std::max<int64_t>(s.clipY0, 0);
  int64_t cx1 = std::min<int64_t>(s.clipX1, s.width - 1), cy1 = std::min<int64_t>(s.clipY1, s.height - 1);
  if (cx0 > cx1 || cy0 > cy1) return;

  int64_t top = 0, maxY = poly[0].y;
  for (int64_t i = 1; i < n; ++i) {
    if (poly[i].y < poly[top].y) top = i;
    maxY = std::max(maxY, poly[i].y);
  }
  int64_t firstRow = std::max(poly[top].y, cy0);
  int64_t lastRow = std::min(maxY, cy1);
  if (firstRow > lastRow) return;

  std::vector<Attrs> attrs;
  for (const Vertex& v : poly) attrs.push_back(vertexAttrs(v, textured));

  // The first vertex's alpha serves the whole polygon: 255 gives level 15, 128 gives 8.
  int64_t polyLevel = clampI(poly[0].alpha, 0, 255) >> 4;

  // The second modulo handles stepping back from 0, where -1 % n is -1 and must become n - 1.
  auto nextIndex = [n](int64_t i, int dir) { return ((i + dir) % n + n) % n; };

  Chain chains[2];
  chains[0].dir = -1;
  chains[1].dir = +1;
  for (Chain& c : chains) {
    c.at = top;
    for (;;) {
      if (c.used == n) return;  // every edge lies above the first row
      int64_t to = nextIndex(c.at, c.dir);
      int64_t lowerY = std::max(poly[c.at].y, poly[to].y);
      int64_t upperY = std::min(poly[c.at].y, poly[to].y);
      // An edge that ends exactly on the first row is kept, since it supplies that row.
      if (lowerY < firstRow) {
        c.at = to;
        ++c.used;
        continue;
      }
      if (upperY > lastRow) return;
      c.edge = makeEdge(poly, attrs, c.at, to, firstRow, true);
      ++c.used;
      break;
    }
  }

  for (int64_t y = firstRow; y <= lastRow; ++y) {
    for (Chain& c : chains) {
      // An edge still serves its lower vertex's row. Its successor takes over one row below,
      // starting unadvanced from its own upper values, and at most one edge is taken per row.
      if (c.edge.lowerY < y) {
        if (c.used == n) return;
        c.at = nextIndex(c.at, c.dir);
        int64_t to = nextIndex(c.at, c.dir);
        c.edge = makeEdge(poly, attrs, c.at, to, 0, false);
        ++c.used;
      }
    }

    Attrs L = chains[0].edge.value, R = chains[1].edge.value;
    int64_t xl = L[0] >> 16, xr = R[0] >> 16;
    // Sorting the ends on each row makes the winding irrelevant.
    if (xl > xr) {
      std::swap(xl, xr);
      std::swap(L, R);
    }
    // The step is taken from the unclipped width, so clipping does not change the gradient.
    int64_t w = std::max<int64_t>(xr - xl, 1);
    Attrs step{};
    for (int i = 1; i < kAttrs; ++i) step[i] = (R[i] - L[i]) / w;

    // A flag and not a continue, because the edges must still be stepped at the end of a row that
    // draws nothing.
    bool draws = !(xl > cx1 || xr < cx0);
    if (draws) {
      if (xl < cx0) {
        // Moves the attributes along with the left end: from -3 to 0 adds three steps.
        for (int i = 1; i < kAttrs; ++i) L[i] += (cx0 - xl) * step[i];
        xl = cx0;
      }
      if (xr > cx1) xr = cx1;
      if (xr <= xl) draws = false;
    }

    if (draws) {
      int64_t count = xr - xl;
      int64_t pixels = kind == Kind::Gouraud ? count : count + 1;
      for (int64_t k = 0; k < pixels; ++k) {
        Attrs a{};
        for (int i = 1; i < kAttrs; ++i) a[i] = L[i] + k * step[i];
        int64_t x = xl + k;
        if (textured) {
          texturedPixel(s, kind, polyLevel, x, y, a);
          continue;
        }
        int64_t off = (s.pitchBytes * y) / 2 + x;
        uint16_t c = pack(s, a[2] >> 16, a[3] >> 16, a[4] >> 16);
        uint64_t d = (uint64_t)(a[1] >> 16);
        if (kind == Kind::Gouraud) {
          // Opaque untextured faces test and write depth like textured ones.
          if ((int16_t)d > (int16_t)s.depth[off]) continue;
          s.depth[off] = (uint16_t)d;
          s.colour[off] = c;
        } else {
          // This compare is unsigned, the Gouraud one signed. They differ once a stored depth
          // reaches 0x8000: far here, negative and so nearer there.
          if ((uint64_t)s.depth[off] < (d & 0xFFFF)) continue;
          s.depth[off] = (uint16_t)d;
          s.colour[off] = s.format == 0 ? add555(c, s.colour[off]) : add565(c, s.colour[off]);
        }
      }
    }

    for (Chain& c : chains)
      for (int i = 0; i < kAttrs; ++i) c.edge.value[i] += c.edge.step[i];
  }
}

}  // namespace refmodel
