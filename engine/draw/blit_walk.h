// The run walkers: they clip a shape's rows against the blit window and hand
// every visible piece of a run to a span function. The special blitters use
// them too.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/draw/dlist_internal.h"
#include "engine/draw/shape_image.h"

// Column map of the scaled walk: box-local source column of every target
// column inside the window (signed 16-bit).
extern uint16_t g_blitColumnMap[DL_SCREEN_W];
// The map's 16.16 step of the command being walked (2^32 / scale x).
extern int64_t g_blitColumnStep;

namespace blitwalk {
constexpr int64_t kFar = int64_t{1} << 29;  // positions beyond this draw nothing
inline bool near(int64_t v) { return v > -kFar && v < kFar; }
}  // namespace blitwalk

// Rows of an unscaled walk with the run form fixed, so that the run steps
// carry no test of it.
template <uint32_t Form, class Fn>
void blit_walk_rows(const ShapeView& v, int32_t bx, int32_t by, Fn& fn) {
  const BlitWindow w = g_dl.win;
  for (int32_t r = w.topLocal; r < w.bottomLocal; ++r) {
    const int32_t Y = by + r;
    uint16_t* row = dl_row(Y);
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
      const int32_t start = ShapeView::x(p) - v.boxX;
      const int32_t end = start + ShapeView::count(p);
      const int32_t from = std::max(start, w.skipLeft);
      const int32_t to = std::min(end, w.rightLocal);
      if (from < to) fn(row, Y, bx + from, bx + to, v.pixels_in<Form>(p) + (from - start));
    }
  }
}

// Unscaled walk. fn(row, Y, X0, X1, src): target columns X0..X1-1 of target
// row Y take source pixels src[0 .. X1-X0-1].
template <class Fn>
void blit_walk(const DrawCommand& c, Fn&& fn) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  const int64_t bx64 = int64_t{c.x} + v.boxX, by64 = int64_t{c.y} + v.boxY;
  if (!blitwalk::near(bx64) || !blitwalk::near(by64)) return;
  const int32_t bx = static_cast<int32_t>(bx64), by = static_cast<int32_t>(by64);
  if (!blit_clip_box(bx, by, bx + v.width, by + v.height)) return;
  if (v.runForm == SHAPE_RUN_OFFSET) blit_walk_rows<SHAPE_RUN_OFFSET>(v, bx, by, fn);
  else blit_walk_rows<SHAPE_RUN_INLINE>(v, bx, by, fn);
}

// Geometry of a scaled walk.
struct ScaledBox {
  int64_t X, Y;  // origin: where source column 0 and row 0 land
  int64_t left, top, right, bottom;  // the box, right and bottom exclusive
};

// False when the scales draw nothing: raw magnitudes of 2 or less (the
// reciprocal 2^32 / s would not fit 32 bits) or positions far off screen.
inline bool blit_scaled_box(const DrawCommand& c, const ShapeView& v, ScaledBox* out) {
  const int32_t sx = c.scaleX, sy = c.scaleY;
  if ((sx >= -2 && sx <= 2) || (sy >= -2 && sy <= 2)) return false;
  const int64_t W = (int64_t{sx} * v.width) >> 16, H = (int64_t{sy} * v.height) >> 16;
  const int64_t X = int64_t{c.x} + ((int64_t{sx} * v.boxX) >> 16);
  const int64_t Y = int64_t{c.y} + ((int64_t{sy} * v.boxY) >> 16);
  if (!blitwalk::near(X) || !blitwalk::near(Y) || !blitwalk::near(X + W) || !blitwalk::near(Y + H)) return false;
  out->X = X;
  out->Y = Y;
  out->left = std::min(X, X + W) + (sx < 0 ? 1 : 0);
  out->right = std::max(X, X + W) + (sx < 0 ? 1 : 0);
  out->top = std::min(Y, Y + H) + (sy < 0 ? 1 : 0);
  out->bottom = std::max(Y, Y + H) + (sy < 0 ? 1 : 0);
  return true;
}

// Per command, for every source column s the map reaches, the first target
// column whose source column is s or more (sx > 0), or less than s (sx < 0):
// index s - the lowest source column in the window.
extern uint16_t g_blitColumnFirst[SHAPE_MAX_SIDE + 3];

namespace blitwalk {

// A scaled walk's clipped geometry.
struct Scaled {
  int64_t X;  // origin column
  int32_t sx;
  int32_t wl, wr;  // window columns, right exclusive
  int32_t sLo, range;  // lowest source column in the window; table entries - 1
  int32_t shift;  // log2 |ix| where that is whole (the table is not built), else -1
};

// The first target column (sx > 0), or the one after the last (sx < 0), of
// source columns start on: from the table, or where |ix| is a power of two
// from q = ceil(start 2^16 / |ix|) (see build_first).
inline int32_t first_of(const Scaled& g, int32_t start) {
  if (g.shift >= 0) {
    const int64_t q = ((int64_t{start} << 16) + (int64_t{1} << g.shift) - 1) >> g.shift;
    return static_cast<int32_t>(std::clamp<int64_t>(g.sx > 0 ? g.X + q : g.X + 1 - q, g.wl, g.wr));
  }
  return g_blitColumnFirst[std::clamp(start - g.sLo, 0, g.range)];
}

// The span a run covers under the map, the columns whose source column lies
// inside the run. With a monotonic map (below) that takes two ends: one from
// the table, the other from the run's end. Where the truncated reciprocal
// puts a column one source pixel short of the run's end, the column is left
// out rather than read outside the run; columns before the run's start
// never map into it.
inline bool span_of(const Scaled& g, int32_t start, int32_t end, int32_t* x0, int32_t* x1) {
  if (g.sx > 0) {
    *x0 = first_of(g, start);
    *x1 = static_cast<int32_t>(std::min<int64_t>(g.wr, g.X + ((int64_t{end} * g.sx) >> 16)));
  } else {
    *x0 = static_cast<int32_t>(std::max<int64_t>(g.wl, g.X + ((int64_t{end} * g.sx) >> 16) + 1));
    *x1 = first_of(g, start);
  }
  return *x0 < *x1;
}

// The same span found by stepping over the map, for maps that wrap (shapes
// wider than a checked image may be), where the table's ends do not hold.
inline bool span_by_steps(const Scaled& g, int32_t start, int32_t end, int32_t* x0, int32_t* x1) {
  const uint16_t* map = g_blitColumnMap;
  auto m = [map](int64_t col) { return static_cast<int16_t>(map[col]); };
  const int64_t wl = g.wl, wr = g.wr, sx = g.sx;
  int64_t a, e;
  if (sx > 0) {
    a = g.X + ((int64_t{start} * sx) >> 16);
    e = g.X + ((int64_t{end} * sx) >> 16);
    if (a >= wl && a < wr && start > m(a)) ++a;
    if (e - 1 >= wl && e - 1 < wr && m(e - 1) >= end) --e;
    a = std::max<int64_t>(a, wl);
    e = std::min<int64_t>(e, wr);
    while (a < e && m(a) < start) ++a;
    while (e > a && m(e - 1) >= end) --e;
    *x0 = static_cast<int32_t>(a);
    *x1 = static_cast<int32_t>(e);
    return a < e;
  }
  a = g.X + ((int64_t{start} * sx) >> 16) + 1;
  e = g.X + ((int64_t{end} * sx) >> 16) + 1;
  while (a - 1 >= wl && a - 1 < wr && start > m(a - 1)) --a;
  while (e >= wl && e < wr && m(e) >= end) ++e;
  a = std::min<int64_t>(a, wr);
  e = std::max<int64_t>(e, wl);
  while (e < a && m(a - 1) < start) --a;
  while (e < a && m(e) >= end) ++e;
  *x0 = static_cast<int32_t>(e);
  *x1 = static_cast<int32_t>(a);
  return e < a;
}

// The table of g_blitColumnFirst for the map of window columns wl .. wr-1,
// from the map's own definition: the source column of target column c is
// floor(|ix| |c - X| / 2^16), so the columns from X on whose source column
// reaches s are those with |c - X| >= q = ceil(s 2^16 / |ix|); q is stepped
// from one s to the next with its remainder, one table entry a step.
inline void build_first(Scaled& g, int64_t ix) {
  const uint16_t* map = g_blitColumnMap;
  uint16_t* first = g_blitColumnFirst;
  const int32_t wl = g.wl, wr = g.wr;
  const bool right = g.sx > 0;
  g.sLo = right ? map[wl] : map[wr - 1];
  g.range = (right ? map[wr - 1] : map[wl]) + 1 - g.sLo;
  const uint64_t d = static_cast<uint64_t>(ix < 0 ? -ix : ix);
  const uint64_t n0 = static_cast<uint64_t>(g.sLo) << 16;
  uint64_t q = (n0 + d - 1) / d;
  uint64_t slack = q * d - n0;  // q d - s 2^16, below d
  const uint64_t qStep = 0x10000 / d, rStep = 0x10000 % d;
  const int64_t X = g.X;
  for (int32_t i = 0; i <= g.range; ++i) {
    const int64_t c = right ? X + static_cast<int64_t>(q) : X + 1 - static_cast<int64_t>(q);
    first[i] = static_cast<uint16_t>(std::clamp<int64_t>(c, wl, wr));
    const bool carry = rStep > slack;
    q += qStep + (carry ? 1 : 0);
    slack = slack + (carry ? d : 0) - rStep;
  }
}

}  // namespace blitwalk

// Scaled walk, nearest pixel by reciprocal stepping. fn(row, Y, X0, X1, px,
// start[, count]): target column X of the span takes px[map[X] - start], one
// of the run's count pixels. With ReuseRows (for spans whose pixels depend on
// the source alone, drawn without a depth test) the target rows below that
// repeat a drawn row's source row take each of its spans as it was drawn,
// through again(row, above, X0, X1), right after it: the run is walked and
// its span found once for all of them. A fn that also takes reps (the rows
// Y .. Y + reps - 1 of the same source row) draws them all itself.
template <bool ReuseRows, uint32_t Form, bool Stepped, class Fn, class Again>
void blit_walk_scaled_rows(const ShapeView& v, const blitwalk::Scaled& g, int64_t iy, Fn& fn, Again& again) {
  const BlitWindow& w = g_dl.win;
  const uint32_t step = static_cast<uint32_t>(iy);
  uint32_t accY = static_cast<uint32_t>(iy * w.topLocal);
  for (int32_t Y = w.top; Y < w.bottom;) {
    const int32_t srow = static_cast<int32_t>(accY) >> 16;
    int32_t reps = 1;  // target rows Y .. Y + reps - 1 take source row srow
    if constexpr (ReuseRows) {
      uint32_t a = accY + step;
      while (Y + reps < w.bottom && (static_cast<int32_t>(a) >> 16) == srow) {
        ++reps;
        a += step;
      }
    }
    if (srow >= 0 && srow < v.height) {
      uint16_t* row = dl_row(Y);
      for (const uint8_t* p = v.row(srow); ShapeView::count(p) != 0; p = ShapeView::next_in<Form>(p)) {
        const int32_t start = ShapeView::x(p) - v.boxX;
        const int32_t count = ShapeView::count(p);
        int32_t x0, x1;
        const bool some = Stepped ? blitwalk::span_by_steps(g, start, start + count, &x0, &x1)
                                  : blitwalk::span_of(g, start, start + count, &x0, &x1);
        if (!some) continue;
        if constexpr (std::is_invocable_v<Fn&, uint16_t*, int32_t, int32_t, int32_t, const uint16_t*, int32_t,
                                          int32_t, int32_t>) {
          fn(row, Y, x0, x1, v.pixels_in<Form>(p), start, count, reps);  // draws all reps rows itself
          continue;
        } else if constexpr (std::is_invocable_v<Fn&, uint16_t*, int32_t, int32_t, int32_t, const uint16_t*,
                                                 int32_t, int32_t>) {
          fn(row, Y, x0, x1, v.pixels_in<Form>(p), start, count);
        } else {
          fn(row, Y, x0, x1, v.pixels_in<Form>(p), start);
        }
        for (int32_t k = 1; k < reps; ++k) again(dl_row(Y + k), row, x0, x1);
      }
    }
    Y += reps;
    accY += step * static_cast<uint32_t>(reps);
  }
}

// The window of a scaled walk: g_dl.win narrowed to the command's box, its
// local values counted from the origin; false when nothing is left.
inline bool blit_scaled_window(const DrawCommand& c, const ShapeView& v, ScaledBox* out) {
  ScaledBox& b = *out;
  if (!blit_scaled_box(c, v, &b)) return false;
  BlitWindow& w = g_dl.win;
  const int64_t left = std::max<int64_t>(w.left, b.left), right = std::min<int64_t>(w.right, b.right);
  const int64_t top = std::max<int64_t>(w.top, b.top), bottom = std::min<int64_t>(w.bottom, b.bottom);
  if (right <= left || bottom <= top) return false;
  w.left = static_cast<int32_t>(left);
  w.right = static_cast<int32_t>(right);
  w.top = static_cast<int32_t>(top);
  w.bottom = static_cast<int32_t>(bottom);
  w.width = w.right - w.left;
  w.height = w.bottom - w.top;
  w.skipLeft = static_cast<int32_t>(left - b.X);
  w.rightLocal = static_cast<int32_t>(right - b.X);
  w.topLocal = static_cast<int32_t>(top - b.Y);
  w.bottomLocal = static_cast<int32_t>(bottom - b.Y);
  return true;
}

template <bool ReuseRows = false, class Fn, class Again>
void blit_walk_scaled(const DrawCommand& c, Fn&& fn, Again&& again) {
  const ShapeView v(static_cast<const ShapeImage*>(c.image));
  ScaledBox b;
  if (!blit_scaled_window(c, v, &b)) return;
  const BlitWindow& w = g_dl.win;
  const int32_t sx = c.scaleX, sy = c.scaleY;
  const int64_t ix = (int64_t{1} << 32) / sx, iy = (int64_t{1} << 32) / sy;

  g_blitColumnStep = ix;
  uint32_t acc = static_cast<uint32_t>(ix * w.skipLeft);
  for (int32_t col = w.left; col < w.right; ++col) {
    g_blitColumnMap[col] = static_cast<uint16_t>(acc >> 16);
    acc += static_cast<uint32_t>(ix);
  }
  const uint64_t step = static_cast<uint64_t>(ix < 0 ? -ix : ix);
  const bool whole = (step & (step - 1)) == 0;  // 0.5, 1, 2, 4 ...: no table needed
  blitwalk::Scaled g{b.X, sx, w.left, w.right, 0, 0, whole ? __builtin_ctzll(step) : -1};
  // Inside the box the map's accumulator stays below 2^31 for every checked
  // image (at most 32767 columns), so the map runs one way without wrapping.
  const int64_t reach = std::max(std::abs(w.skipLeft), std::abs(w.rightLocal - 1)) * std::abs(ix);
  const bool stepped = reach >= (int64_t{1} << 31);
  if (!stepped && !whole) blitwalk::build_first(g, ix);
  const bool offsets = v.runForm == SHAPE_RUN_OFFSET;
  if (stepped) {
    if (offsets) blit_walk_scaled_rows<ReuseRows, SHAPE_RUN_OFFSET, true>(v, g, iy, fn, again);
    else blit_walk_scaled_rows<ReuseRows, SHAPE_RUN_INLINE, true>(v, g, iy, fn, again);
  } else if (offsets) {
    blit_walk_scaled_rows<ReuseRows, SHAPE_RUN_OFFSET, false>(v, g, iy, fn, again);
  } else {
    blit_walk_scaled_rows<ReuseRows, SHAPE_RUN_INLINE, false>(v, g, iy, fn, again);
  }
}

template <bool ReuseRows = false, class Fn>
void blit_walk_scaled(const DrawCommand& c, Fn&& fn) {
  auto again = [](uint16_t* row, const uint16_t* above, int32_t x0, int32_t x1) {
    std::memcpy(row + x0, above + x0, 2 * static_cast<size_t>(x1 - x0));
  };
  blit_walk_scaled<ReuseRows>(c, fn, again);
}
