#include "engine/draw/special_blit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/draw/blit_walk.h"
#include "engine/draw/dlist_internal.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t fixed_of(double v) {
  const double f = v * 65536.0;
  if (!(f < 2147483647.0)) return 0x7FFFFFFF;
  if (!(f > -2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(f);  // truncates toward zero
}

double radians(int32_t angle) { return static_cast<double>(angle & 255) * kPi / 128.0; }

// Depth test of the written pixels: visible where the command's value is
// below the map's; mode 1 also draws hidden pixels whose X + Y has the given
// parity.
struct Depth {
  const uint16_t* const* rows = nullptr;
  int16_t value = 0;
  bool checker = false;
  int parity = 0;
  bool pass(int32_t X, int32_t Y) const {
    if (!rows) return true;
    if (value < static_cast<int16_t>(rows[Y][X])) return true;
    return checker && ((X + Y) & 1) == parity;
  }
};

Depth depth_of(const DrawCommand& c, bool tested, int parity) {
  Depth d;
  if (!tested || !g_dl.depthRows) return d;
  d.rows = g_dl.depthRows;
  d.value = static_cast<int16_t>(c.depthValue);
  d.checker = c.depthMode == 1;
  d.parity = parity;
  return d;
}

// ---- displacement

// mask m: offsets are pixel bits AND m. Shifted kinds keep the mask in the
// low half of param and add the high half to every pixel.
template <bool Scaled>
void displace(const DrawCommand& c, bool shifted, bool tested) {
  if (!c.image || !g_dl.target) return;
  uint32_t m = shifted ? (c.param & 0xFFFF) : c.param;
  const uint32_t shift = shifted ? (c.param >> 16) : 0;
  // Reads reach m columns to the right: the queue lowered the clip for that,
  // and the window is held to it here as well.
  if (m >= static_cast<uint32_t>(DL_SCREEN_W)) return;
  BlitWindow& win = g_dl.win;
  win.right = std::min<int32_t>(win.right, DL_SCREEN_W - static_cast<int32_t>(m));
  if (win.right <= win.left) return;
  const Depth dp = depth_of(c, tested, Scaled ? 1 : 0);
  auto pixel = [&](uint16_t* row, int32_t Y, int32_t X, uint16_t s0) {
    const uint32_t s = uint32_t{s0} + shift;
    const int32_t dx = static_cast<int32_t>(s & m);
    const int32_t dy = static_cast<int32_t>((s >> 8) & m);
    const uint16_t v = dl_row(Y + dy)[X + dx];
    if (dp.pass(X, Y)) row[X] = v;
  };
  // The lowered mask keeps Y + dy inside the window for the rest of the
  // command.
  auto reduce = [&](int32_t Y) {
    while (m >= static_cast<uint32_t>(g_dl.win.bottom - Y)) m >>= 1;
  };
  if constexpr (!Scaled) {
    blit_walk(c, [&](uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const uint16_t* src) {
      reduce(Y);
      for (int32_t X = X0; X < X1; ++X) pixel(row, Y, X, src[X - X0]);
    });
  } else {
    blit_walk_scaled(c, [&](uint16_t* row, int32_t Y, int32_t X0, int32_t X1, const uint16_t* px, int32_t start) {
      reduce(Y);
      for (int32_t X = X0; X < X1; ++X) pixel(row, Y, X, px[static_cast<int16_t>(g_blitColumnMap[X]) - start]);
    });
  }
}

void blit_displace(const DrawCommand& c) { displace<false>(c, false, false); }
void blit_displace_scaled(const DrawCommand& c) { displace<true>(c, false, false); }
void blit_displace_shifted(const DrawCommand& c) { displace<false>(c, true, false); }
void blit_displace_shifted_scaled(const DrawCommand& c) { displace<true>(c, true, false); }
void blit_displace_depth(const DrawCommand& c) { displace<false>(c, false, true); }
void blit_displace_depth_scaled(const DrawCommand& c) { displace<true>(c, false, true); }
void blit_displace_shifted_depth(const DrawCommand& c) { displace<false>(c, true, true); }
void blit_displace_shifted_depth_scaled(const DrawCommand& c) { displace<true>(c, true, true); }

// ---- masked blend

// The mask shape is walked beside the command's shape: the mask pixel of a
// source pixel is the one at the same place of the same run. Where the two
// layouts part, the rest of that row is left alone.
void blit_masked(const DrawCommand& c) {
  if (!c.image || !c.paramPtr || !g_dl.alphas) return;
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const ShapeView mv(static_cast<const ShapeImage*>(c.paramPtr));
  if (mv.height != v.height) return;
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  const BlitWindow w = g_dl.win;
  const AlphaPair* pairs = g_dl.alphaPairs;
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r) {
    uint16_t* row = dl_row(by + r);
    const uint8_t* mp = mv.row(r);
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p), mp = mv.next(mp)) {
      const uint16_t count = ShapeView::count(p);
      if (ShapeView::count(mp) != count || ShapeView::x(mp) - mv.boxX != ShapeView::x(p) - v.boxX) break;
      const int32_t start = ShapeView::x(p) - v.boxX;
      const int32_t from = std::max(start, w.skipLeft), to = std::min(start + count, w.rightLocal);
      const uint16_t* src = v.pixels(p);
      const uint16_t* msk = mv.pixels(mp);
      for (int32_t col = from; col < to; ++col) {
        const AlphaPair& ap = pairs[msk[col - start] & 0xFF];
        uint16_t& d = row[bx + col];
        d = static_cast<uint16_t>(scale_px(ap.source, src[col - start]) + scale_px(ap.target, d));
      }
    }
  }
}

// ---- outline

struct Interval {
  int32_t start, end;  // box-local columns, end exclusive
};

void row_runs(const ShapeView& v, int32_t r, std::vector<Interval>* out) {
  out->clear();
  for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p)) {
    const int32_t s = ShapeView::x(p) - v.boxX;
    out->push_back({s, s + ShapeView::count(p)});
  }
}

void remove_from(std::vector<Interval>* gaps, int32_t a, int32_t b) {
  if (a >= b) return;
  std::vector<Interval> kept;
  kept.reserve(gaps->size() + 1);
  for (const Interval& g : *gaps) {
    if (b <= g.start || a >= g.end) {
      kept.push_back(g);
      continue;
    }
    if (g.start < a) kept.push_back({g.start, a});
    if (b < g.end) kept.push_back({b, g.end});
  }
  gaps->swap(kept);
}

void fill_local(uint16_t* row, int32_t bx, int32_t a, int32_t b, uint16_t colour) {
  if (a < b) std::fill(row + bx + a, row + bx + b, colour);
}

void fill_intersections(uint16_t* row, int32_t bx, const std::vector<Interval>& a, const std::vector<Interval>& b,
                        uint16_t colour) {
  for (const Interval& x : a)
    for (const Interval& y : b) fill_local(row, bx, std::max(x.start, y.start), std::min(x.end, y.end), colour);
}

// Every pixel outside the shape that shares an edge with a shape pixel:
// horizontal neighbours limited to the command's clip, vertical ones to the
// box columns. Intervals live in growable lists, so a row of any number of
// runs is outlined whole.
void blit_outline(const DrawCommand& c) {
  if (!c.image) return;
  const uint16_t colour = static_cast<uint16_t>(c.param);
  const BlitWindow clip = g_dl.win;
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  const BlitWindow w = g_dl.win;
  const std::vector<Interval> whole{{w.skipLeft, w.rightLocal}};
  std::vector<Interval> runs, above, below, gaps;
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r) {
    uint16_t* row = dl_row(by + r);
    row_runs(v, r, &runs);
    gaps = whole;
    for (const Interval& run : runs) {
      const int32_t before = bx + run.start - 1, after = bx + run.end;
      if (before >= clip.left && before < clip.right) row[before] = colour;
      if (after >= clip.left && after < clip.right) row[after] = colour;
      remove_from(&gaps, std::max(run.start, w.skipLeft), std::min(run.end, w.rightLocal));
    }
    if (r > 0) {
      row_runs(v, r - 1, &above);
      fill_intersections(row, bx, gaps, above, colour);
    }
    if (r + 1 < v.height) {
      row_runs(v, r + 1, &below);
      fill_intersections(row, bx, gaps, below, colour);
    }
  }
  if (w.topLocal == 0 && by - 1 >= clip.top && by - 1 < clip.bottom) {
    row_runs(v, 0, &runs);
    fill_intersections(dl_row(by - 1), bx, whole, runs, colour);
  }
  if (w.bottomLocal == v.height && v.height > 0 && by + v.height >= clip.top && by + v.height < clip.bottom) {
    row_runs(v, v.height - 1, &runs);
    fill_intersections(dl_row(by + v.height), bx, whole, runs, colour);
  }
}

// ---- perspective plane

// The texture must hold rowMask + 1 rows of rowLength pixels, and a column
// mask below the row length: the masks are what keeps every read inside it.
void blit_plane(const DrawCommand& c) {
  const auto* tex = static_cast<const PlaneTexture*>(c.image);
  const auto* prm = static_cast<const PlaneParams*>(c.paramPtr);
  if (!tex || !prm || !tex->pixels || tex->rowLength <= 0) return;
  if (prm->columnMask >= static_cast<uint32_t>(tex->rowLength)) return;
  const BlitWindow& w = g_dl.win;
  const int32_t top = std::max(w.top, c.y);
  const int L = dl_level(c);
  const ShadeTable* shade = L >= 0 ? &g_dl.shades[L] : nullptr;
  const uint32_t heightH = static_cast<uint32_t>(prm->heightH) << 16;
  for (int32_t Y = top; Y < w.bottom; ++Y) {
    const int64_t distance = int64_t{Y} - c.y;
    const int32_t d = distance == 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX));
    const int32_t step = static_cast<int32_t>(static_cast<uint32_t>(prm->stepK) << 16) / d;
    const int64_t product =
        int64_t{static_cast<int32_t>(static_cast<uint32_t>(step) - 0x10000u)} * static_cast<int32_t>(heightH);
    const int32_t high = static_cast<int32_t>(product >> 32);
    const uint32_t texRow = (static_cast<uint32_t>(prm->baseV) - static_cast<uint32_t>(high)) & prm->rowMask;
    const uint16_t* texels = tex->pixels + static_cast<size_t>(texRow) * static_cast<size_t>(tex->rowLength);
    uint32_t acc = (static_cast<uint32_t>(prm->baseU) << 16) +
                   static_cast<uint32_t>(int64_t{w.left} - c.x) * static_cast<uint32_t>(step);
    uint16_t* row = dl_row(Y);
    for (int32_t X = w.left; X < w.right; ++X, acc += static_cast<uint32_t>(step)) {
      const uint16_t t = texels[(acc >> 16) & prm->columnMask];
      row[X] = shade ? shade_px(shade, t) : t;
    }
  }
}

// ---- rotated shape

// The shape turned about its origin: each target pixel of the turned box
// takes the source pixel that the inverse turn puts it on, so the picture
// has no holes whatever the angle. Scales are ignored.
void blit_rotated(const DrawCommand& c) {
  if (!c.image) return;
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  if (v.width <= 0 || v.height <= 0) return;
  if (!blitwalk::near(c.x) || !blitwalk::near(c.y)) return;
  const int32_t angle = static_cast<int32_t>(c.param & 255);
  const int64_t cs = blit_cos(angle), sn = blit_sin(angle);
  // Corners relative to the origin, turned: (u, v) -> (u cos - v sin, u sin + v cos).
  const int64_t us[2] = {v.boxX, int64_t{v.boxX} + v.width};
  const int64_t vs[2] = {v.boxY, int64_t{v.boxY} + v.height};
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  for (int64_t u : us) {
    for (int64_t t : vs) {
      const int64_t X = (u * cs - t * sn) >> 16, Y = (u * sn + t * cs) >> 16;
      minX = std::min(minX, X);
      maxX = std::max(maxX, X);
      minY = std::min(minY, Y);
      maxY = std::max(maxY, Y);
    }
  }
  const int64_t x0 = c.x + minX - 1, x1 = c.x + maxX + 2, y0 = c.y + minY - 1, y1 = c.y + maxY + 2;
  if (!blitwalk::near(x0) || !blitwalk::near(x1) || !blitwalk::near(y0) || !blitwalk::near(y1)) return;
  if (!blit_clip_box(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                     static_cast<int32_t>(y1)))
    return;
  const BlitWindow w = g_dl.win;
  const int L = dl_level(c);
  const ShadeTable* shade = L >= 0 ? &g_dl.shades[L] : nullptr;
  for (int32_t Y = w.top; Y < w.bottom; ++Y) {
    uint16_t* row = dl_row(Y);
    const int64_t dy = Y - c.y;
    for (int32_t X = w.left; X < w.right; ++X) {
      const int64_t dx = X - c.x;
      // Inverse turn about the origin pixel, rounded to the nearest source
      // pixel (16.16).
      const int64_t fu = dx * cs + dy * sn;
      const int64_t fv = dy * cs - dx * sn;
      const int64_t col = ((fu + 0x8000) >> 16) - v.boxX, srow = ((fv + 0x8000) >> 16) - v.boxY;
      if (col < 0 || col >= v.width || srow < 0 || srow >= v.height) continue;
      for (const uint8_t* p = v.row(static_cast<int32_t>(srow)); ShapeView::count(p) != 0; p = v.next(p)) {
        const int64_t start = ShapeView::x(p) - v.boxX;
        if (col < start || col >= start + ShapeView::count(p)) continue;
        const uint16_t s = v.pixels(p)[col - start];
        row[X] = shade ? shade_px(shade, s) : s;
        break;
      }
    }
  }
}

}  // namespace

int32_t blit_sin(int32_t angle) { return fixed_of(std::sin(radians(angle))); }
int32_t blit_cos(int32_t angle) { return fixed_of(std::cos(radians(angle))); }
int32_t blit_tan(int32_t angle) {
  const int32_t a = angle & 255;
  if (a == 64 || a == 192) return 0x7FFFFFFF;
  return fixed_of(std::tan(radians(a)));
}
int32_t blit_cot(int32_t angle) {
  const int32_t a = angle & 255;
  if (a == 0 || a == 128) return 0x7FFFFFFF;
  return fixed_of(1.0 / std::tan(radians(a)));
}

void blit_install_special() {
  blit_set_kind(DK_PLANE, blit_plane);  // and kind 48
  blit_set_kind(DK_DISPLACE, blit_displace);
  blit_set_kind(DK_DISPLACE_SCALED, blit_displace_scaled);
  blit_set_kind(DK_OUTLINE, blit_outline);  // and kind 52
  blit_set_kind(DK_DISPLACE_SHIFTED, blit_displace_shifted);
  blit_set_kind(DK_DISPLACE_SHIFTED_SCALED, blit_displace_shifted_scaled);
  blit_set_kind(DK_DISPLACE_DEPTH, blit_displace_depth);
  blit_set_kind(DK_DISPLACE_DEPTH_SCALED, blit_displace_depth_scaled);
  blit_set_kind(DK_DISPLACE_SHIFTED_DEPTH, blit_displace_shifted_depth);
  blit_set_kind(DK_DISPLACE_SHIFTED_DEPTH_SCALED, blit_displace_shifted_depth_scaled);
  blit_set_kind(DK_MASKED, blit_masked);
  blit_set_kind(DK_ROTATED, blit_rotated);
}
