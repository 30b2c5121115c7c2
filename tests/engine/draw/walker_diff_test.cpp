// The walkers and spans against a slow reference that works pixel by pixel
// from the rules: where each target pixel's source pixel comes from (box,
// column map, source row, run coverage), whether the depth test lets it
// through, and what each kind makes of it. Random shapes, positions, clips,
// scales (mirrored and fractional among them), levels and depth maps; the
// whole target block, guard bands included, must match after every command.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>
#include <string>

#include "engine/draw/dlist_internal.h"
#include "engine/draw/shade.h"
#include "tests/engine/draw/draw_fixture.h"

namespace {
using namespace drawtest;

constexpr uint16_t kKey = 0xF81F;

struct RefRun {
  int start, count;
  std::vector<uint16_t> px;
};

struct RefShape {
  int w = 0, h = 0, hotX = 0, hotY = 0;
  std::vector<uint16_t> pixels;  // w x h, kKey = transparent
  std::vector<std::vector<RefRun>> rows;
  void make_runs() {
    rows.assign(static_cast<size_t>(h), {});
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w;) {
        if (pixels[r * w + c] == kKey) {
          ++c;
          continue;
        }
        RefRun run{c, 0, {}};
        while (c < w && pixels[r * w + c] != kKey) run.px.push_back(pixels[r * w + c++]);
        run.count = static_cast<int>(run.px.size());
        rows[r].push_back(run);
      }
  }
};

int64_t floor_shift16(int64_t v) { return v >> 16; }  // arithmetic: toward minus infinity

struct Ref {
  bool f565;
  int n;
  const uint16_t* const* depth;

  uint16_t formula(const DrawCommand& c, int base, uint16_t s, uint16_t d) const {
    const int L = (c.shadeLevel >= 0 && c.shadeLevel < n) ? c.shadeLevel : -1;
    const uint16_t M = f565 ? 0xF7DE : 0x7BDE;
    const uint16_t p = static_cast<uint16_t>(c.param);
    auto shaded = [&](uint16_t v) { return L >= 0 ? shade_px(shade_table(L), v) : v; };
    switch (base & ~1) {
      case DK_COPY:
        return shaded(s);
      case DK_FILL:
        return p;
      case DK_ADD: {
        const uint32_t sv = shaded(s), sum = uint32_t{d} + sv;
        return static_cast<uint16_t>(sum | add_mask_by_rule(f565, ((sv ^ d ^ sum) >> 5) & 0xFFF));
      }
      case DK_SUB: {
        const uint32_t sv = shaded(s);
        uint32_t r = (uint32_t{d} - sv) & 0xFFFF, k;
        if (f565) {
          if (d < sv) r = (r + 1) & 0xFFFF;
          k = (d ^ sv ^ r) & 0xFFF;
        } else {
          k = ((d ^ sv ^ r) >> 5) & 0xFFF;
        }
        return static_cast<uint16_t>(r & sub_mask_by_rule(f565, k));
      }
      case DK_ALPHA: {
        const int a = std::min<int>(c.param & 0xFFFF, n), b = std::min<int>(c.param >> 16, n);
        if (c.kind == DK_ALPHA_SCALED) return static_cast<uint16_t>(shade_px(shade_table(a), s) + shade_px(shade_table(b), d));
        return static_cast<uint16_t>(scale_px(alpha_table(a), s) + scale_px(alpha_table(b), d));
      }
      case DK_WASH:
        return static_cast<uint16_t>((uint32_t(d & M) + (p & M)) >> 1);
      case DK_TINT:
        return static_cast<uint16_t>((uint32_t(s & M) + (p & M)) >> 1);
      case DK_GREY:
        return grey_px(grey_table(L >= 0 ? L : n), s);
      case DK_ALPHA_MAP: {
        alpha_map_build(p);
        uint32_t i = s & 0xFF;
        if (L >= 0) i = shade_table(L)->lo[i] & 0xFF;
        const AlphaMapEntry& e = alpha_map()[i];
        return static_cast<uint16_t>(e.colour + shade_px(e.inverse, d));
      }
    }
    ADD_FAILURE() << "no formula for kind " << c.kind;
    return d;
  }

  bool passes(const DrawCommand& c, bool scaled, int X, int Y) const {
    const bool tested = c.kind >= DK_COPY_DEPTH && c.kind != DK_ALPHA_MAP_DEPTH && c.kind != DK_ALPHA_MAP_DEPTH_SCALED;
    if (!tested || !depth) return true;
    if (static_cast<int16_t>(c.depthValue) < static_cast<int16_t>(depth[Y][X])) return true;
    return c.depthMode == 1 && ((X + Y) & 1) == (scaled ? 1 : 0);
  }

  // Applies one command to the expected target (t(x, y) gives the pixel).
  template <class At>
  void draw(const DrawCommand& c, const RefShape& sh, At&& t) const {
    const int base = c.kind >= DK_COPY_DEPTH ? c.kind - 30 : c.kind;
    const bool scaled = (base & 1) != 0;
    const int wl = std::max(c.clipLeft, 0), wr = std::min(c.clipRight, DL_SCREEN_W);
    const int wt = std::max(c.clipTop, 0), wb = std::min(c.clipBottom, DL_SCREEN_H);
    const int boxX = -sh.hotX, boxY = -sh.hotY;
    if (!scaled) {
      const int bx = c.x + boxX, by = c.y + boxY;
      for (int Y = std::max(wt, by); Y < std::min(wb, by + sh.h); ++Y)
        for (int X = std::max(wl, bx); X < std::min(wr, bx + sh.w); ++X) {
          const int u = X - bx, v = Y - by;
          for (const RefRun& run : sh.rows[v])
            if (u >= run.start && u < run.start + run.count && passes(c, false, X, Y))
              t(X, Y) = formula(c, base, run.px[u - run.start], t(X, Y));
        }
      return;
    }
    const int64_t sx = c.scaleX, sy = c.scaleY;
    if ((sx >= -2 && sx <= 2) || (sy >= -2 && sy <= 2)) return;
    const int64_t W = floor_shift16(sx * sh.w), H = floor_shift16(sy * sh.h);
    const int64_t X0 = c.x + floor_shift16(sx * boxX), Y0 = c.y + floor_shift16(sy * boxY);
    const int64_t bl = std::min(X0, X0 + W) + (sx < 0), br = std::max(X0, X0 + W) + (sx < 0);
    const int64_t bt = std::min(Y0, Y0 + H) + (sy < 0), bb = std::max(Y0, Y0 + H) + (sy < 0);
    const int64_t L = std::max<int64_t>(wl, bl), R = std::min<int64_t>(wr, br);
    const int64_t T = std::max<int64_t>(wt, bt), B = std::min<int64_t>(wb, bb);
    if (R <= L || B <= T) return;
    const int64_t ix = (int64_t{1} << 32) / sx, iy = (int64_t{1} << 32) / sy;
    auto col = [&](int64_t X) { return static_cast<int16_t>(static_cast<uint32_t>(ix * (X - X0)) >> 16); };
    auto inside = [&](int64_t X) { return X >= L && X < R; };
    for (int64_t Y = T; Y < B; ++Y) {
      const int32_t srow = static_cast<int32_t>(static_cast<uint32_t>(iy * (Y - Y0))) >> 16;
      if (srow < 0 || srow >= sh.h) continue;
      for (int64_t X = L; X < R; ++X) {
        const int m = col(X);
        for (const RefRun& run : sh.rows[srow]) {
          const int start = run.start, end = run.start + run.count;
          int64_t lo, hi;  // the run's target columns [lo, hi)
          if (sx > 0) {
            int64_t a = X0 + floor_shift16(start * sx), b = X0 + floor_shift16(end * sx);
            if (inside(a) && start > col(a)) ++a;
            if (inside(b - 1) && col(b - 1) >= end) --b;
            lo = a;
            hi = b;
          } else {
            int64_t a = X0 + floor_shift16(start * sx) + 1, b = X0 + floor_shift16(end * sx) + 1;
            while (inside(a - 1) && start > col(a - 1)) --a;
            while (inside(b) && col(b) >= end) ++b;
            lo = b;
            hi = a;
          }
          if (X >= lo && X < hi && m >= start && m < end && passes(c, true, static_cast<int>(X), static_cast<int>(Y)))
            t(static_cast<int>(X), static_cast<int>(Y)) =
                formula(c, base, run.px[m - start], t(static_cast<int>(X), static_cast<int>(Y)));
        }
      }
    }
  }
};

// The queued command drawn by the reference into expected (laid out as
// Target's block), then by the list onto the target.
void render_beside_reference(const Ref& ref, const RefShape& sh, std::vector<uint16_t>& expected) {
  ref.draw(*dlist_layer_first(0)->command, sh, [&expected](int px, int py) -> uint16_t& {
    return expected[static_cast<size_t>(py + kGuard) * kPitchPx + px + kGuard];
  });
  dlist_render();
  dlist_reset();
}

// Where two blocks that differ first differ.
size_t first_difference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  size_t at = 0;
  while (a[at] == b[at]) ++at;
  return at;
}

using QueueFn = void (*)(int32_t, int32_t, const ShapeImage*, int, int32_t, int32_t, uint16_t, uint8_t, int, int32_t);

struct KindEntry {
  int kind;
  QueueFn queue;
};

#define Q(body) [](int32_t x, int32_t y, const ShapeImage* s, int layer, int32_t sx, int32_t sy, uint16_t colour, \
                   uint8_t alpha, int mode, int32_t d) {                                                         \
  (void)sx; (void)sy; (void)colour; (void)alpha; (void)mode; (void)d;                                            \
  body;                                                                                                          \
}
const KindEntry kKinds[] = {
    {DK_COPY, Q(dlist_shape(x, y, s, layer))},
    {DK_COPY_SCALED, Q(dlist_shape_scaled(x, y, s, layer, sx, sy))},
    {DK_FILL, Q(dlist_shape_fill(x, y, s, layer, colour))},
    {DK_FILL_SCALED, Q(dlist_shape_fill_scaled(x, y, s, layer, sx, sy, colour))},
    {DK_ADD, Q(dlist_shape_add(x, y, s, layer))},
    {DK_ADD_SCALED, Q(dlist_shape_add_scaled(x, y, s, layer, sx, sy))},
    {DK_SUB, Q(dlist_shape_sub(x, y, s, layer))},
    {DK_SUB_SCALED, Q(dlist_shape_sub_scaled(x, y, s, layer, sx, sy))},
    {DK_ALPHA, Q(dlist_shape_alpha(x, y, s, layer, alpha))},
    {DK_ALPHA_SCALED, Q(dlist_shape_alpha_scaled(x, y, s, layer, sx, sy, alpha))},
    {DK_WASH, Q(dlist_shape_wash(x, y, s, layer, colour))},
    {DK_WASH_SCALED, Q(dlist_shape_wash_scaled(x, y, s, layer, sx, sy, colour))},
    {DK_TINT, Q(dlist_shape_tinted(x, y, s, layer, colour))},
    {DK_TINT_SCALED, Q(dlist_shape_tinted_scaled(x, y, s, layer, sx, sy, colour))},
    {DK_GREY, Q(dlist_shape_grey(x, y, s, layer))},
    {DK_GREY_SCALED, Q(dlist_shape_grey_scaled(x, y, s, layer, sx, sy))},
    {DK_ALPHA_MAP, Q(dlist_shape_alpha_map(x, y, s, layer, colour))},
    {DK_ALPHA_MAP_SCALED, Q(dlist_shape_alpha_map_scaled(x, y, s, layer, sx, sy, colour))},
    {DK_COPY_DEPTH, Q(dlist_shape_depth(x, y, s, layer, mode, d))},
    {DK_COPY_DEPTH_SCALED, Q(dlist_shape_depth_scaled(x, y, s, layer, sx, sy, mode, d))},
    {DK_FILL_DEPTH, Q(dlist_shape_fill_depth(x, y, s, layer, colour, mode, d))},
    {DK_FILL_DEPTH_SCALED, Q(dlist_shape_fill_depth_scaled(x, y, s, layer, sx, sy, colour, mode, d))},
    {DK_ADD_DEPTH, Q(dlist_shape_add_depth(x, y, s, layer, mode, d))},
    {DK_ADD_DEPTH_SCALED, Q(dlist_shape_add_depth_scaled(x, y, s, layer, sx, sy, mode, d))},
    {DK_SUB_DEPTH, Q(dlist_shape_sub_depth(x, y, s, layer, mode, d))},
    {DK_SUB_DEPTH_SCALED, Q(dlist_shape_sub_depth_scaled(x, y, s, layer, sx, sy, mode, d))},
    {DK_ALPHA_DEPTH, Q(dlist_shape_alpha_depth(x, y, s, layer, alpha, mode, d))},
    {DK_ALPHA_DEPTH_SCALED, Q(dlist_shape_alpha_depth_scaled(x, y, s, layer, sx, sy, alpha, mode, d))},
    {DK_WASH_DEPTH, Q(dlist_shape_wash_depth(x, y, s, layer, colour, mode, d))},
    {DK_WASH_DEPTH_SCALED, Q(dlist_shape_wash_depth_scaled(x, y, s, layer, sx, sy, colour, mode, d))},
    {DK_TINT_DEPTH, Q(dlist_shape_tinted_depth(x, y, s, layer, colour, mode, d))},
    {DK_TINT_DEPTH_SCALED, Q(dlist_shape_tinted_depth_scaled(x, y, s, layer, sx, sy, colour, mode, d))},
    {DK_GREY_DEPTH, Q(dlist_shape_grey_depth(x, y, s, layer, mode, d))},
    {DK_GREY_DEPTH_SCALED, Q(dlist_shape_grey_depth_scaled(x, y, s, layer, sx, sy, mode, d))},
};
#undef Q

int32_t pick_scale(std::mt19937& rng) {
  static const int32_t kScales[] = {0x10000, -0x10000, 0x18000, -0x18000, 0x8000,  -0x8000, 0x20000,
                                    0xC000,  0x14000, -0x24000, 0x5555,  0x3000,  0x30000, 3,
                                    -3,      2,       -2,       1,        -1,      0,       0x100};
  if (rng() % 4 == 0) return static_cast<int32_t>(rng() % 0x60000) - 0x30000;
  return kScales[rng() % (sizeof kScales / sizeof kScales[0])];
}

// Wide shapes give the scaled spans long runs: their eight-column groups at
// every scale of the table, and the runs' last pixels.
RefShape random_shape(std::mt19937& rng, bool wide = false) {
  RefShape s;
  s.w = wide ? 16 + static_cast<int>(rng() % 90) : 1 + static_cast<int>(rng() % 24);
  s.h = 1 + static_cast<int>(rng() % 24);
  s.hotX = static_cast<int>(rng() % (s.w + 17)) - 8;
  s.hotY = static_cast<int>(rng() % (s.h + 17)) - 8;
  s.pixels.resize(static_cast<size_t>(s.w) * s.h);
  const int holes = static_cast<int>(rng() % 4);  // 0: solid, else clumps of transparency
  for (int r = 0; r < s.h; ++r) {
    bool clear = false;
    for (int c = 0; c < s.w; ++c) {
      if (holes && rng() % (6 - holes) == 0) clear = !clear;
      uint16_t v = static_cast<uint16_t>(rng());
      if (v == kKey) v ^= 1;
      s.pixels[r * s.w + c] = clear ? kKey : v;
    }
  }
  s.make_runs();
  return s;
}

// With only set, every case is that kind with no shade level.
void run_random_cases(int format, unsigned seed, int cases, bool wide = false, const KindEntry* only = nullptr) {
  std::mt19937 rng(seed);
  Target t;
  fresh_list(format, t);
  for (uint16_t& v : t.block) v = static_cast<uint16_t>(rng());
  std::vector<uint16_t> expected = t.block;
  DepthMap z;
  for (uint16_t& v : z.values) v = static_cast<uint16_t>(rng() % 12);
  for (int i = 0; i < 200; ++i) z.values[rng() % z.values.size()] = static_cast<uint16_t>(0x8000 | rng());
  const Ref ref{format == DL_FORMAT_565, dlist_level_count(), z.table()};
  auto at = [&expected](int x, int y) -> uint16_t& {
    return expected[static_cast<size_t>(y + kGuard) * kPitchPx + x + kGuard];
  };

  for (int i = 0; i < cases; ++i) {
    const RefShape sh = random_shape(rng, wide);
    const bool offsets = rng() % 2 == 0;
    PreparedShape img = offsets ? shp_build_prepared_offsets(sh.pixels.data(), sh.w, sh.h, sh.w, kKey, sh.hotX, sh.hotY)
                                : shp_build_prepared(sh.pixels.data(), sh.w, sh.h, sh.w, kKey, sh.hotX, sh.hotY);
    ASSERT_TRUE(shape_image_check(img.bytes().data(), img.bytes().size()));
    const KindEntry& k = only ? *only : kKinds[rng() % (sizeof kKinds / sizeof kKinds[0])];
    // Near the screen's edges as often as inside it.
    const int32_t x = rng() % 2 ? static_cast<int32_t>(rng() % 760) - 60 : static_cast<int32_t>(rng() % 640);
    const int32_t y = rng() % 2 ? static_cast<int32_t>(rng() % 600) - 60 : static_cast<int32_t>(rng() % 480);
    if (rng() % 4 == 0) {
      dlist_set_clip(0, 0, 0, 0, 0);
    } else {
      const int32_t cx = x - 40 + static_cast<int32_t>(rng() % 80), cy = y - 40 + static_cast<int32_t>(rng() % 80);
      dlist_set_clip(1, cx, cy, cx + static_cast<int32_t>(rng() % 90) - 5, cy + static_cast<int32_t>(rng() % 90) - 5);
    }
    const int level = rng() % 2 ? -1 : static_cast<int>(rng() % 32);
    dlist_set_shade_level(only ? -1 : level);
    const uint16_t* const* rows = rng() % 8 == 0 ? nullptr : z.table();
    dlist_set_depth_rows(rows);
    const int mode = rng() % 2 ? 1 : 2;
    const int32_t depth = rng() % 10 == 0 ? static_cast<int32_t>(0x8000 | (rng() & 0x7FFF)) : static_cast<int32_t>(rng() % 12);
    // Wide shapes and single kinds mostly at the scales with their own span
    // loops.
    static const int32_t kWholeRatios[] = {0x8000, 0x20000, 0x10000, 0x18000, 0xC000};
    auto scale = [&] { return (wide || only) && rng() % 4 != 0 ? kWholeRatios[rng() % 5] : pick_scale(rng); };
    const int32_t sx = scale(), sy = scale();
    k.queue(x, y, img.image(), 0, sx, sy, static_cast<uint16_t>(rng()),
            static_cast<uint8_t>(rng() % 40), mode, depth);
    const LayerNode* node = dlist_layer_first(0);
    ASSERT_NE(node, nullptr);
    const DrawCommand cmd = *node->command;
    dlist_render();
    dlist_reset();
    dlist_set_shade_level(-1);
    Ref now = ref;
    now.depth = rows;
    now.draw(cmd, sh, at);
    if (t.block != expected) {
      const size_t first = first_difference(t.block, expected);
      const int bx = static_cast<int>(first % kPitchPx) - kGuard, by = static_cast<int>(first / kPitchPx) - kGuard;
      FAIL() << "case " << i << " kind " << cmd.kind << " at " << x << "," << y << " scale 0x" << std::hex
             << cmd.scaleX << ",0x" << cmd.scaleY << std::dec << " shape " << sh.w << "x" << sh.h << " hot "
             << sh.hotX << "," << sh.hotY << " clip " << cmd.clipLeft << "," << cmd.clipTop << "-" << cmd.clipRight
             << "," << cmd.clipBottom << " level " << cmd.shadeLevel << " form " << offsets << ": first difference at "
             << bx << "," << by << " got 0x" << std::hex << t.block[first] << " want 0x" << expected[first];
    }
  }
  dlist_set_clip(0, 0, 0, 0, 0);
  dlist_set_depth_rows(nullptr);
  dlist_shutdown();
}

// Scales whose meaning needs no reciprocal: unit, mirrored and doubled.
TEST(ScaledWalk, UnitMirroredAndDoubledScalesPlaceEverySourcePixel) {
  std::mt19937 rng(7);
  const RefShape sh = random_shape(rng);
  PreparedShape img = shp_build_prepared(sh.pixels.data(), sh.w, sh.h, sh.w, kKey, sh.hotX, sh.hotY);
  auto source = [&](int u, int v) { return sh.pixels[v * sh.w + u]; };
  const int X = 300 - sh.hotX, Y = 200 - sh.hotY;  // where the picture's top-left lands unscaled
  struct Scale {
    int32_t sx, sy;
  };
  for (const Scale sc : {Scale{0x10000, 0x10000}, Scale{-0x10000, 0x10000}, Scale{0x10000, -0x10000},
                         Scale{-0x10000, -0x10000}, Scale{0x20000, 0x20000}}) {
    Target t;
    fresh_list(DL_FORMAT_565, t);
    t.clear(kKey);
    dlist_shape_scaled(300, 200, img.image(), 0, sc.sx, sc.sy);
    dlist_render();
    const int k = std::abs(sc.sx) >> 16;
    // Origin of source column 0 and row 0 on the target.
    const int ox = 300 + static_cast<int>(floor_shift16(int64_t{sc.sx} * -sh.hotX));
    const int oy = 200 + static_cast<int>(floor_shift16(int64_t{sc.sy} * -sh.hotY));
    for (int v = 0; v < sh.h; ++v)
      for (int u = 0; u < sh.w; ++u)
        for (int j = 0; j < k; ++j)
          for (int i = 0; i < k; ++i) {
            const int tx = sc.sx > 0 ? ox + k * u + i : ox - u;
            const int ty = sc.sy > 0 ? oy + k * v + j : oy - v;
            ASSERT_EQ(t.at(tx, ty), source(u, v)) << sc.sx << "," << sc.sy << " source " << u << "," << v;
          }
    if (sc.sx == 0x10000 && sc.sy == 0x10000) {
      Target plain;
      fresh_list(DL_FORMAT_565, plain);
      plain.clear(kKey);
      dlist_shape(300, 200, img.image(), 0);
      dlist_render();
      EXPECT_EQ(plain.block, t.block);
      EXPECT_EQ(plain.at(X, Y), source(0, 0));
    }
    dlist_shutdown();
  }
}

TEST(ScaledWalk, RawScalesOfMagnitudeTwoOrLessDrawNothing) {
  PreparedShape img = solid_shape(8, 8, 0xFFFF);
  for (int32_t s : {0, 1, -1, 2, -2}) {
    Target t;
    fresh_list(DL_FORMAT_565, t);
    dlist_shape_scaled(100, 100, img.image(), 0, s, 0x10000);
    dlist_shape_scaled(100, 100, img.image(), 0, 0x10000, s);
    dlist_render();
    for (int y = 90; y < 120; ++y)
      for (int x = 90; x < 120; ++x) ASSERT_EQ(t.at(x, y), 0) << s;
    dlist_shutdown();
  }
}

// Every lane width the CPU has draws the same pixels, and so does every block
// width of the plain copies (the scaled copy's whole ratios have a loop for
// each).
struct Widths {
  int lanes, copyBytes;
};

// Whether the CPU can run a lane width or a move width, read from its own
// features and not from the blitter's choice: a width the CPU has must be
// offered, so one lost to the build or the dispatch fails instead of
// skipping.
bool cpu_avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
bool cpu_avx512(bool bwvl) {
#if defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx512f") &&
         (!bwvl || (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")));
#else
  (void)bwvl;
  return false;
#endif
}
void use_lanes(int pixels) {
  const bool has = pixels >= 32 ? cpu_avx512(true) : pixels >= 16 ? cpu_avx2() : true;
  if (!has) GTEST_SKIP() << "the CPU has no " << pixels << "-pixel lanes (" << (pixels >= 32 ? "AVX-512 F, BW, VL" : "AVX2") << ")";
  ASSERT_EQ(blit_set_lane_width(pixels), pixels)
      << "the CPU has " << pixels << "-pixel lanes; the blitter does not offer them";
}
void use_moves(int bytes) {
  const bool has = bytes >= 64 ? cpu_avx512(false) : bytes >= 32 ? cpu_avx2() : true;
  if (!has) GTEST_SKIP() << "the CPU has no " << bytes << "-byte moves (" << (bytes >= 64 ? "AVX-512 F" : "AVX2") << ")";
  ASSERT_EQ(blit_set_copy_width(bytes), bytes) << "the CPU has " << bytes << "-byte moves; the blitter does not offer them";
}

class WalkerDifferential : public ::testing::TestWithParam<Widths> {
 protected:
  void SetUp() override {
    use_lanes(GetParam().lanes);
    if (!IsSkipped() && !HasFatalFailure()) use_moves(GetParam().copyBytes);
  }
  void TearDown() override {
    blit_set_lane_width(0);
    blit_set_copy_width(0);
  }
};

TEST_P(WalkerDifferential, RandomCommandsMatchTheReference565) { run_random_cases(DL_FORMAT_565, 1234, 1500); }
TEST_P(WalkerDifferential, RandomCommandsMatchTheReference555) { run_random_cases(DL_FORMAT_555, 98765, 1500); }
TEST_P(WalkerDifferential, WideShapesMatchTheReference) {
  run_random_cases(DL_FORMAT_565, 4242, 800, true);
  run_random_cases(DL_FORMAT_555, 2424, 400, true);
}
// The plain scaled copy has loops of its own for each whole ratio and width.
TEST_P(WalkerDifferential, PlainScaledCopiesMatchTheReference) {
  const KindEntry* copy = &kKinds[1];
  ASSERT_EQ(copy->kind, DK_COPY_SCALED);
  run_random_cases(DL_FORMAT_565, 515, 600, true, copy);
  run_random_cases(DL_FORMAT_565, 151, 300, false, copy);
}
INSTANTIATE_TEST_SUITE_P(Lanes, WalkerDifferential,
                         ::testing::Values(Widths{8, 16}, Widths{16, 32}, Widths{16, 64}, Widths{32, 64}),
                         [](const ::testing::TestParamInfo<Widths>& i) {
                           return std::to_string(i.param.lanes) + "_" + std::to_string(i.param.copyBytes);
                         });


// ---- The plain copy's own walks: unscaled, at one half and at one and a
// half the width (from the 32-byte moves on), where they part from the
// general walk: the spans' ends from the runs' ends instead of the column
// map, the source columns of a fixed rule instead of the map, steps that end
// with the span or the run, rows listed or repeated, a span kept for the
// runs after it of the same column and length.

// The plain copy of a shape (scaled unless both scales are 1.0 and unit is
// set) drawn over a random target and held to the reference; false with a
// message on the first difference.
struct CopyCase {
  int format;
  const RefShape* shape;
  bool offsets;
  int32_t x, y, sx, sy;
  bool unit;
  bool clipped;
  int32_t cl, ct, cr, cb;
  // Set: that kind instead of the plain copy (unit is not read), with the
  // shade level, depth rows and the queue's other arguments.
  const KindEntry* kind = nullptr;
  int level = -1;
  const uint16_t* const* depth = nullptr;
  int mode = 2;
  int32_t depthValue = 0;
  uint16_t colour = 0;
  uint8_t alpha = 0;
};

// The list is made once for each format (lists) and drawn into t.
struct CopyLists {
  Target t;
  int format = -1;
  void use(int f) {
    if (f == format) return;
    if (format >= 0) dlist_shutdown();
    fresh_list(f, t);
    format = f;
  }
  ~CopyLists() {
    if (format >= 0) dlist_shutdown();
  }
};

::testing::AssertionResult copy_matches_reference(CopyLists& lists, const CopyCase& k, std::mt19937& rng) {
  const RefShape& sh = *k.shape;
  PreparedShape img = k.offsets ? shp_build_prepared_offsets(sh.pixels.data(), sh.w, sh.h, sh.w, kKey, sh.hotX, sh.hotY)
                                : shp_build_prepared(sh.pixels.data(), sh.w, sh.h, sh.w, kKey, sh.hotX, sh.hotY);
  lists.use(k.format);
  Target& t = lists.t;
  uint32_t noise = static_cast<uint32_t>(rng()) | 1;  // a different target every case, cheaply
  for (int y = 0; y < DL_SCREEN_H; ++y)
    for (int x = 0; x < DL_SCREEN_W; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      t.at(x, y) = static_cast<uint16_t>(noise);
    }
  std::vector<uint16_t> expected = t.block;
  if (k.clipped) dlist_set_clip(1, k.cl, k.ct, k.cr, k.cb);
  dlist_set_shade_level(k.level);
  dlist_set_depth_rows(k.depth);
  if (k.kind) k.kind->queue(k.x, k.y, img.image(), 0, k.sx, k.sy, k.colour, k.alpha, k.mode, k.depthValue);
  else if (k.unit) dlist_shape(k.x, k.y, img.image(), 0);
  else dlist_shape_scaled(k.x, k.y, img.image(), 0, k.sx, k.sy);
  dlist_set_shade_level(-1);
  const DrawCommand cmd = *dlist_layer_first(0)->command;
  dlist_render();
  dlist_reset();
  dlist_set_clip(0, 0, 0, 0, 0);
  dlist_set_depth_rows(nullptr);
  const Ref ref{k.format == DL_FORMAT_565, dlist_level_count(), k.depth};
  ref.draw(cmd, sh, [&expected](int x, int y) -> uint16_t& {
    return expected[static_cast<size_t>(y + kGuard) * kPitchPx + x + kGuard];
  });
  if (t.block == expected) return ::testing::AssertionSuccess();
  const size_t first = first_difference(t.block, expected);
  return ::testing::AssertionFailure()
         << "shape " << sh.w << "x" << sh.h << " hot " << sh.hotX << "," << sh.hotY << " form " << k.offsets << " at "
         << k.x << "," << k.y << " kind " << cmd.kind << " level " << k.level << " scale 0x" << std::hex << k.sx
         << ",0x" << k.sy << std::dec << (k.unit ? " unit" : "")
         << " clip " << cmd.clipLeft << "," << cmd.clipTop << "-" << cmd.clipRight << "," << cmd.clipBottom
         << ": first difference at " << static_cast<int>(first % kPitchPx) - kGuard << ","
         << static_cast<int>(first / kPitchPx) - kGuard << " got 0x" << std::hex << t.block[first] << " want 0x"
         << expected[first];
}

// A shape from rows of (first column, length) runs over a transparent
// background; every pixel different.
RefShape runs_shape(int w, int h, int hotX, int hotY, const std::vector<std::vector<std::pair<int, int>>>& rows) {
  RefShape s;
  s.w = w;
  s.h = h;
  s.hotX = hotX;
  s.hotY = hotY;
  s.pixels.assign(static_cast<size_t>(w) * h, kKey);
  for (int r = 0; r < h && r < static_cast<int>(rows.size()); ++r)
    for (const auto& [c0, n] : rows[static_cast<size_t>(r)])
      for (int c = c0; c < c0 + n && c < w; ++c)
        s.pixels[static_cast<size_t>(r) * w + c] = static_cast<uint16_t>((r * w + c) * 2 + 1);
  s.make_runs();
  return s;
}

// The walks' shapes: a sprite's rows of one run inside a transparent border
// (as the benchmark's), rows of several runs with empty rows between, runs
// of every length below a vector's and around one and two (1 to 40 pixels)
// from every column parity, and random shapes with holes.
std::vector<RefShape> copy_shapes() {
  std::vector<RefShape> shapes;
  std::vector<std::vector<std::pair<int, int>>> rows;
  for (int r = 0; r < 64; ++r) rows.push_back({{3, 58}});
  shapes.push_back(runs_shape(64, 64, 0, 0, rows));
  rows.clear();
  for (int r = 0; r < 24; ++r) {
    if (r % 3 == 1) rows.push_back({});
    else rows.push_back({{r % 5, 7 + r}, {9 + 2 * r, 1 + r % 4}, {14 + 3 * r, 20 - r % 7}});
  }
  shapes.push_back(runs_shape(110, 24, 7, 3, rows));
  rows.clear();
  for (int r = 0; r < 40; ++r) rows.push_back({{r % 4, r + 1}, {r + 6, 1 + (r * 7) % 17}});
  shapes.push_back(runs_shape(64, 40, -5, 11, rows));
  // Runs that keep a column and length for rows, then change only the
  // column, only the length, or both, and come back; one a row's second.
  rows = {{{3, 40}}, {{3, 40}}, {{4, 40}}, {{3, 40}}, {{3, 41}}, {{3, 40}},
          {{4, 39}}, {{4, 39}}, {{1, 1}, {3, 40}}, {{3, 40}}, {{3, 40}, {50, 9}}, {{50, 9}}};
  shapes.push_back(runs_shape(64, static_cast<int>(rows.size()), 9, 2, rows));
  std::mt19937 rng(77);
  for (int i = 0; i < 3; ++i) shapes.push_back(random_shape(rng, true));
  return shapes;
}

// At each copy width from 32 bytes on that the CPU has: the AVX-512 width
// takes the same walks through its own dispatch.
class PlainCopyWalks : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { use_moves(GetParam()); }
  void TearDown() override { blit_set_copy_width(0); }
};
INSTANTIATE_TEST_SUITE_P(CopyWidths, PlainCopyWalks, ::testing::Values(32, 64),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

// Exactly one half and one and a half (the walks of their own), the scales a
// step either side (the general walk), mirrored, each with heights that
// shrink, keep, repeat and mirror rows, at the screen's edges and under clips
// that cut the spans anywhere; in both pixel formats.
TEST_P(PlainCopyWalks, ScalesAtAndAroundOneHalfAndOneAndAHalfMatchTheReference) {
  const std::vector<RefShape> shapes = copy_shapes();
  CopyLists lists;
  std::mt19937 rng(2024);
  const int32_t kWidths[] = {0x8000, 0x7FFF, 0x8001, 0x18000, 0x17FFF, 0x18001, -0x8000, -0x18000};
  const int32_t kHeights[] = {0x8000, 0x10000, 0x18000, -0x18000, 0x28000, 0x7FFF};
  for (const RefShape& sh : shapes)
    for (const int32_t sx : kWidths)
      for (int i = 0; i < 12; ++i) {
        CopyCase k{};
        k.format = i % 2 ? DL_FORMAT_555 : DL_FORMAT_565;
        k.shape = &sh;
        k.offsets = i % 3 == 0;
        k.sx = sx;
        k.sy = kHeights[rng() % 6];
        // Inside, across the left or right edge, and across the top or bottom.
        const int32_t xs[] = {static_cast<int32_t>(rng() % 400) + 100, static_cast<int32_t>(rng() % 60) - 80,
                              DL_SCREEN_W - static_cast<int32_t>(rng() % 60)};
        k.x = xs[i % 3];
        k.y = i % 4 == 3 ? DL_SCREEN_H - static_cast<int32_t>(rng() % 30) : static_cast<int32_t>(rng() % 300) - 20;
        k.clipped = i % 2 == 0;
        k.cl = k.x - 60 + static_cast<int32_t>(rng() % 120);
        k.cr = k.cl + 1 + static_cast<int32_t>(rng() % (i % 4 == 0 ? 20 : 150));
        k.ct = k.y - 10 + static_cast<int32_t>(rng() % 40);
        k.cb = k.ct + 1 + static_cast<int32_t>(rng() % 100);
        ASSERT_TRUE(copy_matches_reference(lists, k, rng)) << "case " << i;
      }
}

// The columns far right of the origin: a shape 25000 pixels wide drawn with
// its origin far left of the screen, so that the screen sees target columns
// up to 37000 after it. One and a half takes its column rule up to 30000
// columns (the screen's right edge at 30000 and at 30001 among the windows),
// the general walk beyond; half the width reaches 12500.
TEST_P(PlainCopyWalks, FarRightOfTheOriginTheColumnsAreTheMapsOwn) {
  std::vector<std::vector<std::pair<int, int>>> rows(3);
  for (int c = 0; c < 25000; c += 1000) {
    rows[0].push_back({c, 990});  // long runs
    rows[1].push_back({c + 3, 5});  // short ones
    rows[1].push_back({c + 500, 17});
  }
  rows[2].push_back({0, 25000});
  const RefShape wide = runs_shape(25000, 3, 0, 0, rows);
  CopyLists lists;
  std::mt19937 rng(9);
  std::vector<int32_t> reach;  // the target column after the origin at the screen's right edge
  for (int32_t d = 640; d <= 37000; d += 617) reach.push_back(d);
  for (int32_t d : {29999, 30000, 30001, 30002, 12499, 12500, 12501}) reach.push_back(d);
  for (const int32_t d : reach)
    for (const int32_t sx : {0x18000, 0x8000}) {
      CopyCase k{};
      k.format = DL_FORMAT_565;
      k.shape = &wide;
      k.offsets = d % 2 == 0;
      k.x = DL_SCREEN_W - d;
      k.y = 100;
      k.sx = sx;
      k.sy = d % 3 == 0 ? 0x18000 : 0x10000;
      k.clipped = d % 5 == 0;
      k.cl = static_cast<int32_t>(rng() % 300);
      k.cr = k.cl + 1 + static_cast<int32_t>(rng() % 340);
      k.ct = 0;
      k.cb = DL_SCREEN_H;
      ASSERT_TRUE(copy_matches_reference(lists, k, rng));
    }
}

// One and a half times the width into targets of two pitches: rows a whole
// number of 32-byte lines apart (the fixed steps of rows drawn in a walk then
// start where the span reaches a line half, the columns before them placed)
// and rows that are not (the steps from the span's first column). Runs of
// every length 1 to 72 from every source column mod 6 (every r and ending),
// each for one, two or eight rows running (drawn by themselves or walked),
// from every column mod 16 (every place in a line), at heights 1 and 1.5
// (rows drawn once and twice), in both run forms, with clips that cut the
// spans on the left, on the right or not at all; the whole block, guards
// included, held to the reference.
TEST_P(PlainCopyWalks, OneAndAHalfFromEveryPlaceInALineMatchesTheReference) {
  std::vector<std::vector<PreparedShape>> forms;
  std::vector<RefShape> shapes;
  constexpr int kParts = 4, kLengths = 18;
  for (int part = 0; part < kParts; ++part) {
    std::vector<std::vector<std::pair<int, int>>> rows;
    for (int g = 0; g < 6 * kLengths; ++g)
      for (int k = 0; k < (g / 6 % 3 == 2 ? 8 : 1 + g / 6 % 3); ++k)
        rows.push_back({{g % 6, 1 + kLengths * part + g / 6}});
    shapes.push_back(runs_shape(78, static_cast<int>(rows.size()), 0, 0, rows));
    const RefShape& sh = shapes.back();
    forms.push_back({});
    forms.back().push_back(shp_build_prepared(sh.pixels.data(), sh.w, sh.h, sh.w, kKey, 0, 0));
    forms.back().push_back(shp_build_prepared_offsets(sh.pixels.data(), sh.w, sh.h, sh.w, kKey, 0, 0));
  }
  uint32_t noise = 1515;
  for (const int pitchPx : {kPitchPx, kPitchPx + 1}) {
    ASSERT_EQ(pitchPx * 2 % 32 == 0, pitchPx == kPitchPx);
    std::vector<uint16_t> block(static_cast<size_t>(pitchPx) * (DL_SCREEN_H + 2 * kGuard));
    const size_t origin = static_cast<size_t>(kGuard) * pitchPx + kGuard;
    ASSERT_EQ(dlist_init(DL_FORMAT_565, 0x200000), 1);
    dlist_set_target(block.data() + origin, pitchPx * 2);
    const Ref ref{true, dlist_level_count(), nullptr};
    bool same = true;
    for (int part = 0; part < kParts && same; ++part)
      for (const int32_t sy : {0x10000, 0x18000})
        for (int clip = 0; clip < 3; ++clip)
          for (int32_t x = 200; x < 216; ++x) {
            const int form = (part + clip + x) % 2;
            for (uint16_t& v : block) {
              noise ^= noise << 13;
              noise ^= noise >> 17;
              noise ^= noise << 5;
              v = static_cast<uint16_t>(noise);
            }
            std::vector<uint16_t> expected = block;
            if (clip == 1) dlist_set_clip(1, x + 1 + x % 13, 0, DL_SCREEN_W, DL_SCREEN_H);
            if (clip == 2) dlist_set_clip(1, 0, 0, x + 40 + x % 29, DL_SCREEN_H);
            dlist_shape_scaled(x, 0, forms[part][form].image(), 0, 0x18000, sy);
            ref.draw(*dlist_layer_first(0)->command, shapes[part], [&](int px, int py) -> uint16_t& {
              return expected[origin + static_cast<size_t>(py) * pitchPx + px];
            });
            dlist_render();
            dlist_reset();
            dlist_set_clip(0, 0, 0, 0, 0);
            if (same && block != expected) {
              same = false;
              const size_t first = first_difference(block, expected);
              const ptrdiff_t off = static_cast<ptrdiff_t>(first) - static_cast<ptrdiff_t>(origin);
              ADD_FAILURE() << "pitch " << pitchPx << " runs from " << 1 + kLengths * part << " at " << x
                            << " height 0x" << std::hex << sy << std::dec << " form " << form << " clip " << clip
                            << ": first difference at column " << off % pitchPx << " row " << off / pitchPx;
            }
          }
    dlist_shutdown();
  }
}

// The unscaled copy's runs of every length 1 to 40 from every column parity,
// several to a row with empty rows between, clipped on either side by every
// few columns.
TEST_P(PlainCopyWalks, UnscaledRunsOfEveryLengthAndClipMatchTheReference) {
  const std::vector<RefShape> shapes = copy_shapes();
  CopyLists lists;
  std::mt19937 rng(5);
  for (const RefShape& sh : shapes)
    for (int i = 0; i < 40; ++i) {
      CopyCase k{};
      k.format = DL_FORMAT_565;
      k.shape = &sh;
      k.offsets = i % 2 == 1;
      k.unit = true;
      k.sx = k.sy = 0x10000;
      k.x = i % 4 == 0 ? -static_cast<int32_t>(rng() % 40) : static_cast<int32_t>(rng() % 600);
      k.y = static_cast<int32_t>(rng() % 500) - 20;
      k.clipped = i % 3 != 0;
      k.cl = k.x + static_cast<int32_t>(rng() % 40) - 5;
      k.cr = k.cl + static_cast<int32_t>(rng() % 60);
      k.ct = k.y + static_cast<int32_t>(rng() % 10);
      k.cb = k.ct + static_cast<int32_t>(rng() % 60);
      ASSERT_TRUE(copy_matches_reference(lists, k, rng)) << "case " << i;
    }
}

// The copy of shapes whose rows repeat, as a sprite's straight sides do (the
// rows of one geometry walked), unscaled and at half the width (with the
// height kept or halved): runs of every length 1 to 100 from every column
// mod 5, each for one to nine rows running, rows of two runs (the first of
// them the same run or not) and empty rows between, in both run forms,
// inside and across the screen's edges, under clips that cut the spans on
// either side, the top or the bottom.
TEST_P(PlainCopyWalks, RowsThatRepeatMatchTheReferenceUnscaledAndAtHalf) {
  std::vector<RefShape> shapes;
  for (int part = 0; part < 4; ++part) {
    std::vector<std::vector<std::pair<int, int>>> rows;
    for (int g = 0; g < 25; ++g) {
      const int len = 1 + 25 * part + g, start = g % 5;
      for (int k = 0; k <= g * 7 % 9; ++k) rows.push_back({{start, len}});
      // The run again with one after it, or another first.
      if (g % 4 == 3) rows.push_back({{start, len}, {start + len + 2, 2 + g % 3}});
      if (g % 4 == 1) rows.push_back({{start, 3}, {start + len / 2 + 4, len / 2 + 1}});
      if (g % 6 == 5) rows.push_back({});
    }
    shapes.push_back(runs_shape(112, static_cast<int>(rows.size()), 0, 0, rows));
  }
  CopyLists lists;
  std::mt19937 rng(616);
  for (const RefShape& sh : shapes)
    for (int i = 0; i < 36; ++i) {
      CopyCase k{};
      k.format = DL_FORMAT_565;
      k.shape = &sh;
      k.offsets = i % 2 == 1;
      k.unit = i % 3 == 0;
      k.sx = k.unit ? 0x10000 : 0x8000;
      k.sy = i % 3 == 2 ? 0x8000 : 0x10000;
      const int32_t xs[] = {static_cast<int32_t>(rng() % 400) + 60, -static_cast<int32_t>(rng() % 60),
                            DL_SCREEN_W - 20 - static_cast<int32_t>(rng() % 60)};
      k.x = xs[i % 4 % 3];
      k.y = i % 5 == 4 ? DL_SCREEN_H - 40 : static_cast<int32_t>(rng() % 200) - 20;
      // No clip, the left edge into the spans, the right one, the top and
      // bottom ones.
      k.clipped = i / 3 % 4 != 0;
      k.cl = i / 3 % 4 == 1 ? k.x + static_cast<int32_t>(rng() % 60) : 0;
      k.cr = i / 3 % 4 == 2 ? k.x + 1 + static_cast<int32_t>(rng() % 80) : DL_SCREEN_W;
      k.ct = i / 3 % 4 == 3 ? k.y + static_cast<int32_t>(rng() % 30) : 0;
      k.cb = i / 3 % 4 == 3 ? k.ct + 1 + static_cast<int32_t>(rng() % 60) : DL_SCREEN_H;
      ASSERT_TRUE(copy_matches_reference(lists, k, rng)) << "case " << i;
    }
}

// Every load stays inside its run: single runs of 1 to 100 pixels, each in a
// buffer of exactly its pixels (the image refers to them by offset), drawn at
// scale sx (the unscaled command where unit) by kind (null: the plain copy)
// with the left clip edge every few columns into the span and the right one
// cutting the last columns; the sanitizer build faults on a pixel read before
// or past a run. One target row a case, a screen of them at a time, held to
// the reference.
::testing::AssertionResult runs_in_exact_buffers(Target& t, int32_t sx, bool unit, const KindEntry* kind,
                                                 const uint16_t* const* depth, std::mt19937& rng) {
  std::vector<std::vector<uint16_t>> pixels;
  std::vector<RefShape> refs;
  std::vector<PreparedShape> images;
  std::vector<int> cuts;
  for (int n = 1; n <= 100; ++n)
    for (const int cut : {0, 1, 2, 3, 5, 8, 13, 21}) {
      cuts.push_back(cut);
      pixels.emplace_back(static_cast<size_t>(n));
      for (int c = 0; c < n; ++c)
        pixels.back()[static_cast<size_t>(c)] = static_cast<uint16_t>(2 * (n * 101 + c) + 1);
      RefShape sh;
      sh.w = n;
      sh.h = 1;
      sh.pixels = pixels.back();
      sh.make_runs();
      refs.push_back(sh);
    }
  for (size_t i = 0; i < refs.size(); ++i)
    images.push_back(shp_build_prepared_offsets(pixels[i].data(), refs[i].w, 1, refs[i].w, kKey, 0, 0));
  dlist_set_depth_rows(depth);
  const Ref ref{g_dl.format == DL_FORMAT_565, dlist_level_count(), depth};
  for (size_t first = 0; first < refs.size(); first += DL_SCREEN_H) {
    t.clear(static_cast<uint16_t>(rng()));
    std::vector<uint16_t> expected = t.block;
    const size_t last = std::min(refs.size(), first + DL_SCREEN_H);
    for (size_t i = first; i < last; ++i) {
      const int cut = cuts[i];
      const int32_t x = 20, y = static_cast<int32_t>(i - first);
      const int32_t wide = static_cast<int32_t>((int64_t{sx} * refs[i].w) >> 16);
      // The left edge cut columns into the span, or the right one.
      if ((i / 8) % 2) dlist_set_clip(1, x + cut, y, DL_SCREEN_W, y + 1);
      else dlist_set_clip(1, 0, y, x + std::max(wide - cut, 1), y + 1);
      if (kind)
        kind->queue(x, y, images[i].image(), 0, sx, 0x10000, static_cast<uint16_t>(rng()), 13,
                    static_cast<int>(1 + i % 2), 5);
      else if (unit) dlist_shape(x, y, images[i].image(), 0);
      else dlist_shape_scaled(x, y, images[i].image(), 0, sx, 0x10000);
      render_beside_reference(ref, refs[i], expected);
    }
    dlist_set_clip(0, 0, 0, 0, 0);
    if (t.block != expected) {
      const size_t at = first_difference(t.block, expected);
      const size_t row = at / kPitchPx - kGuard;
      dlist_set_depth_rows(nullptr);
      return ::testing::AssertionFailure() << "kind " << (kind ? kind->kind : DK_COPY) << " scale 0x" << std::hex << sx
                                           << std::dec << " run of " << refs[first + row].w
                                           << " pixels: first difference at column "
                                           << static_cast<int>(at % kPitchPx) - kGuard;
    }
  }
  dlist_set_depth_rows(nullptr);
  return ::testing::AssertionSuccess();
}

TEST_P(PlainCopyWalks, LoadsStayInsideEveryRunAtEveryLengthAndClip) {
  struct Scale {
    int32_t sx;
    bool unit;
  };
  const Scale kScales[] = {{0x10000, true}, {0x8000, false}, {0x18000, false}, {0x7FFF, false}, {0x18001, false}};
  std::mt19937 rng(31);
  ASSERT_EQ(dlist_init(DL_FORMAT_565, 0x400000), 1);
  Target t;
  t.bind();
  for (const Scale sc : kScales) ASSERT_TRUE(runs_in_exact_buffers(t, sc.sx, sc.unit, nullptr, nullptr, rng));
  dlist_shutdown();
}

// One and a half times the width walks the rows of a run alone with steps
// placed by where the rows start in a line: ten rows of one run of 1 to 100
// pixels, in a buffer of exactly their pixels, drawn from every column of a
// line, at the heights 1.5 and 1, with the left clip edge into the spans or
// the right one; the sanitizer build faults on a read past the last row's
// run. A screen of them at a time, held to the reference.
TEST_P(PlainCopyWalks, OneAndAHalfWalksReadNothingPastTheirRuns) {
  constexpr int kRows = 10, kSpacing = 16, kPhases = 16;
  std::vector<std::vector<uint16_t>> pixels;
  std::vector<RefShape> refs;
  std::vector<PreparedShape> images;
  for (int n = 1; n <= 100; ++n) {
    pixels.emplace_back(static_cast<size_t>(n) * kRows);
    for (size_t c = 0; c < pixels.back().size(); ++c) pixels.back()[c] = static_cast<uint16_t>(2 * (n * 1009 + c) + 1);
    RefShape sh;
    sh.w = n;
    sh.h = kRows;
    sh.pixels = pixels.back();
    sh.make_runs();
    refs.push_back(sh);
  }
  for (size_t i = 0; i < refs.size(); ++i)
    images.push_back(shp_build_prepared_offsets(pixels[i].data(), refs[i].w, kRows, refs[i].w, kKey, 0, 0));
  std::mt19937 rng(1616);
  ASSERT_EQ(dlist_init(DL_FORMAT_565, 0x400000), 1);
  Target t;
  t.bind();
  const Ref ref{true, dlist_level_count(), nullptr};
  const int cases = static_cast<int>(refs.size()) * kPhases, perScreen = DL_SCREEN_H / kSpacing;
  for (int first = 0; first < cases; first += perScreen) {
    t.clear(static_cast<uint16_t>(rng()));
    std::vector<uint16_t> expected = t.block;
    for (int i = first; i < std::min(cases, first + perScreen); ++i) {
      const RefShape& sh = refs[static_cast<size_t>(i / kPhases)];
      const int32_t x = 20 + i % kPhases, y = (i - first) * kSpacing, wide = 3 * sh.w / 2, cut = i % 11;
      if (i % 2) dlist_set_clip(1, x + cut, y, DL_SCREEN_W, y + kSpacing);
      else dlist_set_clip(1, 0, y, x + std::max(wide - cut, 1), y + kSpacing);
      dlist_shape_scaled(x, y, images[static_cast<size_t>(i / kPhases)].image(), 0, 0x18000, i % 3 ? 0x18000 : 0x10000);
      render_beside_reference(ref, sh, expected);
    }
    dlist_set_clip(0, 0, 0, 0, 0);
    if (t.block != expected) {
      const size_t at = first_difference(t.block, expected);
      const int row = static_cast<int>(at / kPitchPx) - kGuard, i = first + row / kSpacing;
      ADD_FAILURE() << "run of " << i / kPhases + 1 << " pixels at " << 20 + i % kPhases
                    << ": first difference at column " << static_cast<int>(at % kPitchPx) - kGuard << " row " << row;
      break;
    }
  }
  dlist_shutdown();
}

// The same for every kind at every lane width, the scaled ones at half,
// twice and a fractional size in turn, under a depth map that hides some
// pixels: the vector groups, the last group ending with the span, the spans
// shorter than the lanes and the gathers read nothing outside their run.
TEST_P(WalkerDifferential, EveryKindsLoadsStayInsideEveryRunAtEveryLengthAndClip) {
  std::mt19937 rng(47);
  DepthMap z;
  for (uint16_t& v : z.values) v = static_cast<uint16_t>(rng() % 12);
  ASSERT_EQ(dlist_init(DL_FORMAT_555, 0x400000), 1);
  Target t;
  t.bind();
  const int32_t kScales[] = {0x8000, 0x20000, 0x14000};
  for (const KindEntry& k : kKinds) {
    const bool scaled = (k.kind & 1) != 0;
    ASSERT_TRUE(runs_in_exact_buffers(t, scaled ? kScales[(k.kind / 2) % 3] : 0x10000, !scaled, &k, z.table(), rng));
  }
  dlist_shutdown();
}

// Every kind over runs of every length from 1 to 40 pixels from every column
// parity, two to a row, with the clip cutting them on the left, on the right
// and at the top and bottom in turn, or the screen's edges cutting them, in
// both formats; shaded, depth-tested and scaled as the kind can be.
TEST_P(WalkerDifferential, EveryKindOverRunsOfEveryLengthUnderClipsOnEverySide) {
  std::vector<std::vector<std::pair<int, int>>> rows;
  for (int r = 0; r < 40; ++r) rows.push_back({{r % 5, r + 1}, {47 + r % 3, 40 - r}});
  const RefShape sh = runs_shape(90, 40, 3, 2, rows);
  std::mt19937 rng(4040);
  DepthMap z;
  for (uint16_t& v : z.values) v = static_cast<uint16_t>(rng() % 12);
  const int32_t kScales[] = {0x10000, 0x8000, 0x18000, -0x10000, 0x14000, 0x20000};
  CopyLists lists;
  for (const int format : {DL_FORMAT_565, DL_FORMAT_555})
    for (const KindEntry& kind : kKinds)
      for (int i = 0; i < 4; ++i) {
        const int j = i + kind.kind;  // spreads the rest over the kinds
        CopyCase k{};
        k.format = format;
        k.shape = &sh;
        k.offsets = j % 2 == 0;
        k.kind = &kind;
        k.sx = kScales[j % 6];
        k.sy = kScales[(j / 2) % 3];
        // Inside, across the left and the right screen edge, across the
        // bottom one.
        const int32_t xs[] = {static_cast<int32_t>(rng() % 400) + 100, -static_cast<int32_t>(rng() % 40),
                              DL_SCREEN_W - 50 + static_cast<int32_t>(rng() % 40)};
        k.x = xs[j % 3];
        k.y = j % 5 == 3 ? DL_SCREEN_H - static_cast<int32_t>(rng() % 30) : static_cast<int32_t>(rng() % 300);
        // No clip, the left edge into the runs, the right one, the top and
        // bottom ones.
        k.clipped = i % 4 != 0;
        k.cl = i % 4 == 1 ? k.x + static_cast<int32_t>(rng() % 50) : 0;
        k.cr = i % 4 == 2 ? k.x + 1 + static_cast<int32_t>(rng() % 50) : DL_SCREEN_W;
        k.ct = i % 4 == 3 ? k.y + static_cast<int32_t>(rng() % 10) - 10 : 0;
        k.cb = i % 4 == 3 ? k.ct + 1 + static_cast<int32_t>(rng() % 30) : DL_SCREEN_H;
        k.level = j % 3 == 1 ? static_cast<int>(rng() % 32) : -1;
        k.depth = j % 7 == 4 ? nullptr : z.table();
        k.mode = 1 + (j / 3) % 2;
        k.depthValue = static_cast<int32_t>(rng() % 12);
        k.colour = static_cast<uint16_t>(rng());
        k.alpha = static_cast<uint8_t>(rng() % 40);
        ASSERT_TRUE(copy_matches_reference(lists, k, rng)) << "format " << format << " case " << i;
      }
}

// The depth-tested copy over maps as coherent as a scene's: wholly in front
// of the command, wholly behind it (an equal entry and a negative one hide
// too), in bands of a few rows and of more rows than the walk reads at a
// time, in stripes of columns a few pixels or a step wide,
// one entry behind in the box's first or last corner (where a shape may draw
// nothing) or on its right edge, and a checkerboard; modes 1 and 2, plain and shaded, both formats and run
// forms, with the window cutting the box on one side, at the top and bottom,
// or not at all. The shapes: runs of every length from 1 to 70 from every
// column (most rows with a second run at the box's right edge), a sprite's
// rows of one run within 48 columns, rows of 40 to 59 pixels in a box 60
// wide, boxes 12, 6 and 3 columns wide, and rows of several runs with empty
// rows between.
TEST_P(WalkerDifferential, DepthTestedCopyOverCoherentMapsMatchesTheReference) {
  std::vector<RefShape> shapes;
  std::vector<std::vector<std::pair<int, int>>> rows;
  for (int r = 0; r < 70; ++r) {
    rows.push_back({{r % 16, r + 1}});
    if (r % 16 + r < 80) rows.back().push_back({80 + r % 3, 6 - r % 3});  // to the box's right edge
  }
  shapes.push_back(runs_shape(86, 70, 40, 30, rows));
  rows.clear();
  for (int r = 0; r < 40; ++r) {
    const int half = 6 + (r < 20 ? r : 39 - r);  // 6 to 25 either side of the middle
    rows.push_back({{24 - half + r % 2, 2 * half - 1}});
  }
  shapes.push_back(runs_shape(48, 40, 24, 36, rows));
  rows.clear();
  for (int r = 0; r < 20; ++r) rows.push_back({{r % 5, 40 + r}});
  shapes.push_back(runs_shape(60, 20, 30, 10, rows));
  for (const int w : {12, 6, 3}) {
    rows.clear();
    for (int r = 0; r < 9; ++r) rows.push_back({{r % 2, w - r % 2 - (r % 3 == 0 ? 1 : 0)}});
    shapes.push_back(runs_shape(w, 9, 0, 0, rows));
  }
  shapes.push_back(copy_shapes()[1]);

  struct Map {
    int16_t value;  // the command's
    uint16_t (*entry)(int X, int Y, int left, int top, int right, int bottom);  // the box, right and bottom exclusive
  };
  const Map kMaps[] = {
      {5, [](int, int, int, int, int, int) -> uint16_t { return 1000; }},
      {5, [](int, int, int, int, int, int) -> uint16_t { return 0; }},
      {5, [](int, int, int, int, int, int) -> uint16_t { return 5; }},
      {5, [](int, int, int, int, int, int) -> uint16_t { return 0x8000; }},
      {-3, [](int, int, int, int, int, int) -> uint16_t { return 0; }},
      {5, [](int, int Y, int, int, int, int) -> uint16_t { return (Y / 3) % 2 ? 1000 : 0; }},
      {5, [](int, int Y, int, int, int, int) -> uint16_t { return (Y / 24) % 3 == 1 ? 0 : (Y / 24) % 3 ? 1000 : 7; }},
      {5, [](int X, int, int, int, int, int) -> uint16_t { return (X / 7) % 2 ? 1000 : 0; }},
      {5, [](int X, int, int, int, int, int) -> uint16_t { return (X / 16) % 2 ? 0 : 6; }},
      {5, [](int X, int Y, int l, int t, int, int) -> uint16_t { return X == l && Y == t ? 2 : 9; }},
      {5, [](int X, int Y, int, int, int r, int b) -> uint16_t { return X == r - 1 && Y == b - 1 ? 2 : 9; }},
      {5, [](int X, int Y, int, int t, int r, int b) -> uint16_t { return X == r - 1 && Y == (t + b) / 2 ? 2 : 9; }},
      {5, [](int X, int Y, int, int, int, int) -> uint16_t { return (X + Y) % 2 ? 1000 : 0; }},
  };
  const KindEntry* depthCopy = &kKinds[18];
  ASSERT_EQ(depthCopy->kind, DK_COPY_DEPTH);
  DepthMap z;
  CopyLists lists;
  std::mt19937 rng(1717);
  int n = 0;
  for (const RefShape& sh : shapes)
    for (const Map& m : kMaps)
      for (int i = 0; i < 8; ++i, ++n) {
        CopyCase k{};
        k.format = (i / 4) % 2 ? DL_FORMAT_555 : DL_FORMAT_565;
        k.shape = &sh;
        k.offsets = n % 2 == 0;
        k.kind = depthCopy;
        k.mode = 1 + i % 2;
        k.level = (i / 2) % 2 ? static_cast<int>(1 + rng() % 30) : -1;
        k.depth = z.table();
        k.depthValue = m.value;
        // Inside the screen, or across its left, right or bottom edge.
        const int32_t xs[] = {static_cast<int32_t>(rng() % 400) + 100, static_cast<int32_t>(rng() % 40),
                              DL_SCREEN_W - static_cast<int32_t>(rng() % 40), static_cast<int32_t>(rng() % 500)};
        const int edge = (n / 8) % 5 == 4 ? 1 + static_cast<int>(rng() % 3) : 0;
        k.x = xs[edge];
        k.y = edge == 3 ? DL_SCREEN_H - static_cast<int32_t>(rng() % 30) + sh.hotY : static_cast<int32_t>(rng() % 300) + 80;
        const int32_t left = k.x - sh.hotX, top = k.y - sh.hotY;
        // No clip, the left edge into the box, the right one, or the top and
        // bottom ones.
        const int cut = (n + n / 8) % 4;
        k.clipped = cut != 0;
        k.cl = cut == 1 ? left + 1 + static_cast<int32_t>(rng() % std::max(1, sh.w - 1)) : 0;
        k.cr = cut == 2 ? left + 1 + static_cast<int32_t>(rng() % std::max(1, sh.w - 1)) : DL_SCREEN_W;
        k.ct = cut == 3 ? top + 1 + static_cast<int32_t>(rng() % std::max(1, sh.h / 2)) : 0;
        k.cb = cut == 3 ? top + sh.h - 1 - static_cast<int32_t>(rng() % std::max(1, sh.h / 2)) : DL_SCREEN_H;
        for (int Y = 0; Y < DL_SCREEN_H; ++Y)
          for (int X = 0; X < DL_SCREEN_W; ++X) z.at(X, Y) = m.entry(X, Y, left, top, left + sh.w, top + sh.h);
        ASSERT_TRUE(copy_matches_reference(lists, k, rng))
            << "map " << (&m - kMaps) << " mode " << k.mode << " case " << n;
      }
}

}  // namespace
