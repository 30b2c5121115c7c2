#include "gfx3d/soft/raster.h"

#include <algorithm>

#include "gfx3d/soft/raster_state.h"
#include "gfx3d/soft/span.h"

RasterState g_raster;
uint8_t g_alphaProduct[16][16];

namespace {

// The largest depth both compares agree on: the span fillers compare depth
// as signed 16-bit values, the additive spans as unsigned ones.
constexpr int32_t kMaxDepth = 0x7FFF;
// Light values beyond 24 bits would index past the 32 shade levels.
constexpr uint32_t kMaxLight = 0xFFFFFF;

enum class Raster { Textured, TexturedAlpha, Gouraud, Additive };

// Truncating division. Edge set-up runs in 64 bits so that vertices far off
// screen (a ground polygon cut at the near plane) cannot overflow; the
// divisor is always positive, and values that fit 32 bits take the quicker
// 32-bit divide with the same result.
inline int64_t tdiv(int64_t a, int64_t b) {
  if (a == (int32_t)a && b == (int32_t)b) return (int32_t)a / (int32_t)b;
  return a / b;
}

constexpr int kAttrs = 4;  // textured: depth, u, v, light; untextured: depth, red, green, blue

struct VertexValues {
  int64_t x;  // 16.16
  int64_t a[kAttrs];
};

template <Raster R>
inline VertexValues values_of(const RasterVertex& v) {
  VertexValues r;
  r.x = (int64_t)v.x * 65536;
  r.a[0] = (int64_t)std::clamp(v.depth, 0, kMaxDepth) * 65536;
  if constexpr (R == Raster::Textured || R == Raster::TexturedAlpha) {
    r.a[1] = v.u;
    r.a[2] = v.v;
    r.a[3] = std::min(v.color, kMaxLight);
  } else {
    r.a[1] = (int64_t)((v.color >> 8) & 255) * 65536;
    r.a[2] = (int64_t)((v.color >> 16) & 255) * 65536;
    r.a[3] = (int64_t)((v.color >> 24) & 255) * 65536;
  }
  return r;
}

struct Chain {
  int dir;
  int at;    // the vertex the current edge leaves from
  int used;  // edges taken so far
  int64_t lowerY;
  int64_t x, dx;
  int64_t a[kAttrs], da[kAttrs];
};

inline int wrap(int i, int dir, int n) {
  i += dir;
  if (i < 0) return n - 1;
  if (i >= n) return 0;
  return i;
}

// Sets up the chain's edge from vertex `from` to `to`, its upper end first,
// advanced to `row` when that lies below the upper end. A horizontal edge
// starts at the end the chain reaches, so that a flat top (or a polygon on
// one row) spans the whole edge on its row instead of drawing nothing.
template <Raster R>
inline void setup_edge(Chain& c, const RasterVertex* v, int from, int to, int64_t row,
                       bool advance) {
  int upper = from, lower = to;
  if (v[from].y >= v[to].y) std::swap(upper, lower);
  const int64_t uy = v[upper].y, ly = v[lower].y;
  c.lowerY = ly;
  const int64_t h = std::max<int64_t>(ly - uy, 1);
  const VertexValues U = values_of<R>(v[upper]);
  const VertexValues L = values_of<R>(v[lower]);
  c.x = U.x;
  c.dx = tdiv(L.x - U.x, h);
  for (int i = 0; i < kAttrs; ++i) {
    c.a[i] = U.a[i];
    c.da[i] = tdiv(L.a[i] - U.a[i], h);
  }
  if (advance && row > uy) {
    const int64_t k = row - uy;
    c.x += k * c.dx;
    for (int i = 0; i < kAttrs; ++i) c.a[i] += k * c.da[i];
  }
}

template <Raster R>
void rasterize(const RasterVertex* v, int n) {
  const RasterState& s = g_raster;
  if (!v || n < 3 || !s.color || !s.depth || s.pitch < 2 * s.width) return;
  constexpr bool kTextured = R == Raster::Textured || R == Raster::TexturedAlpha;
  if constexpr (kTextured) {
    if (!s.texels) return;
    if ((s.flags & RAST_FLAG_TEXTURE_ALPHA) ? !s.colorTable : (!s.shadeA || !s.shadeB)) return;
  }

  // The clip, kept inside the target.
  const int64_t cx0 = std::max(s.clipX0, 0), cy0 = std::max(s.clipY0, 0);
  const int64_t cx1 = std::min(s.clipX1, s.width - 1), cy1 = std::min(s.clipY1, s.height - 1);
  if (cx0 > cx1 || cy0 > cy1) return;

  int top = 0;
  int32_t maxY = v[0].y;
  for (int i = 1; i < n; ++i) {
    if (v[i].y < v[top].y) top = i;
    maxY = std::max(maxY, v[i].y);
  }
  const int64_t firstRow = std::max<int64_t>(v[top].y, cy0);
  const int64_t lastRow = std::min<int64_t>(maxY, cy1);
  if (firstRow > lastRow) return;

  Chain chains[2];
  chains[0].dir = -1;
  chains[1].dir = 1;
  for (Chain& c : chains) {
    c.at = top;
    c.used = 0;
    for (;;) {
      if (c.used == n) return;
      const int to = wrap(c.at, c.dir, n);
      const int32_t ya = v[c.at].y, yb = v[to].y;
      if (std::max(ya, yb) < firstRow) {
        c.at = to;
        ++c.used;
        continue;
      }
      if (std::min(ya, yb) > lastRow) return;
      setup_edge<R>(c, v, c.at, to, firstRow, true);
      ++c.used;
      break;
    }
  }

  SpanFiller filler = nullptr;
  SpanShadeFiller shader = nullptr;
  int32_t level = 0;
  if constexpr (kTextured) {
    const SpanTexel texel =
        (s.flags & RAST_FLAG_TEXTURE_ALPHA) ? SpanTexel::Alpha4444 : SpanTexel::Display;
    const SpanWrite write = !(s.flags & RAST_FLAG_ADDITIVE) ? SpanWrite::Replace
                            : s.format == RAST_FORMAT_555   ? SpanWrite::Add555
                                                            : SpanWrite::Add565;
    filler = span_pick(texel, R == Raster::TexturedAlpha, write);
    level = std::clamp(v[0].alpha, 0, 255) >> 4;
  } else {
    shader = span_pick_shade(R == Raster::Additive, s.format == RAST_FORMAT_565);
  }

  const int64_t pitch = s.pitch;
  for (int64_t y = firstRow; y <= lastRow; ++y) {
    // At most one new edge per chain per row.
    for (Chain& c : chains) {
      if (c.lowerY < y) {
        if (c.used == n) return;
        c.at = wrap(c.at, c.dir, n);
        setup_edge<R>(c, v, c.at, wrap(c.at, c.dir, n), 0, false);
        ++c.used;
      }
    }

    const Chain* lc = &chains[0];
    const Chain* rc = &chains[1];
    int64_t xl = lc->x >> 16, xr = rc->x >> 16;
    if (xl > xr) {
      std::swap(lc, rc);
      std::swap(xl, xr);
    }
    if (xl <= cx1 && xr >= cx0) {
      const int64_t w = std::max<int64_t>(xr - xl, 1);
      int64_t a[kAttrs], da[kAttrs];
      for (int i = 0; i < kAttrs; ++i) {
        a[i] = lc->a[i];
        da[i] = tdiv(rc->a[i] - lc->a[i], w);
      }
      if (xl < cx0) {
        const int64_t k = cx0 - xl;
        for (int i = 0; i < kAttrs; ++i) a[i] += k * da[i];
        xl = cx0;
      }
      if (xr > cx1) xr = cx1;
      if (xr > xl) {
        const ptrdiff_t offset = (ptrdiff_t)((pitch * y) / 2 + xl);
        const int32_t count = (int32_t)(xr - xl);
        if constexpr (kTextured) {
          filler(offset, count, (int32_t)a[1], (int32_t)da[1], (int32_t)a[2], (int32_t)da[2],
                 (int32_t)a[0], (int32_t)da[0], (int32_t)a[3], (int32_t)da[3], level,
                 (int32_t)xl, (int32_t)y);
        } else {
          // Values stay inside their end points, so 32 bits hold them. The
          // opaque span leaves its right end for the neighbouring face.
          uint32_t a32[kAttrs], da32[kAttrs];
          for (int i = 0; i < kAttrs; ++i) {
            a32[i] = (uint32_t)a[i];
            da32[i] = (uint32_t)da[i];
          }
          shader(offset, R == Raster::Gouraud ? count : count + 1, a32, da32);
        }
      }
    }

    for (Chain& c : chains) {
      c.x += c.dx;
      for (int i = 0; i < kAttrs; ++i) c.a[i] += c.da[i];
    }
  }
}

bool valid_texture_mask(int32_t mask) {
  return mask >= 0 && mask < 32768 && (mask & (mask + 1)) == 0;
}

}  // namespace

void rast_init() {
  g_raster = RasterState{};
  for (int p = 0; p < 16; ++p)
    for (int t = 0; t < 16; ++t) g_alphaProduct[p][t] = (uint8_t)(p * t / 15);
}

void rast_set_color_buffer(uint16_t* pixels, int32_t pitch) {
  g_raster.color = pixels;
  g_raster.pitch = pitch;
}

void rast_set_depth_buffer(uint16_t* depth) { g_raster.depth = depth; }

void rast_set_format(int32_t width, int32_t height, int32_t format) {
  g_raster.width = std::max(width, 0);
  g_raster.height = std::max(height, 0);
  g_raster.format = format == RAST_FORMAT_555 ? RAST_FORMAT_555 : RAST_FORMAT_565;
}

void rast_set_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  g_raster.clipX0 = x0;
  g_raster.clipY0 = y0;
  g_raster.clipX1 = x1;
  g_raster.clipY1 = y1;
}

void rast_set_tables(const uint16_t* shadeA, const uint16_t* shadeB, const uint16_t* colorTable) {
  g_raster.shadeA = shadeA;
  g_raster.shadeB = shadeB;
  g_raster.colorTable = colorTable;
}

bool rast_set_texture(const uint16_t* texels, int32_t mask, int32_t shift, bool hasAlpha,
                      int32_t vmask) {
  if (hasAlpha)
    g_raster.flags |= RAST_FLAG_TEXTURE_ALPHA;
  else
    g_raster.flags &= ~RAST_FLAG_TEXTURE_ALPHA;
  const bool ok = texels && valid_texture_mask(mask) && valid_texture_mask(vmask) &&
                  shift >= 0 && shift < 16 && (int32_t(1) << shift) == mask + 1;
  g_raster.texels = ok ? texels : nullptr;
  g_raster.texMask = ok ? (uint32_t)mask : 0;
  g_raster.texShift = ok ? (uint32_t)shift : 0;
  g_raster.texVMask = ok ? (uint32_t)vmask : 0;
  return ok;
}

void rast_set_flags(uint32_t bits) { g_raster.flags |= bits; }
void rast_clear_flags(uint32_t bits) { g_raster.flags &= ~bits; }
uint32_t rast_get_flags() { return g_raster.flags; }

void rast_textured(const RasterVertex* v, int n) { rasterize<Raster::Textured>(v, n); }
void rast_textured_alpha(const RasterVertex* v, int n) { rasterize<Raster::TexturedAlpha>(v, n); }
void rast_gouraud(const RasterVertex* v, int n) { rasterize<Raster::Gouraud>(v, n); }
void rast_additive(const RasterVertex* v, int n) { rasterize<Raster::Additive>(v, n); }
