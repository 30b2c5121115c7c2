#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/draw/special_blit.h"
#include "tests/engine/draw/draw_fixture.h"

namespace {

using drawtest::Target;

// Each target pixel holds a value of its own position, so a displaced read
// shows where it came from.
uint16_t pattern(int x, int y) { return static_cast<uint16_t>(x + 641 * y); }

class Special : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    drawtest::fresh_list(GetParam(), t_);
  }
  void TearDown() override {
    blit_set_special_form(-1);
    EXPECT_TRUE(t_.guards_intact());
    dlist_shutdown();
  }
  void fill_pattern() {
    for (int y = 0; y < DL_SCREEN_H; ++y) {
      uint16_t* row = &t_.at(0, y);
      for (int x = 0; x < DL_SCREEN_W; ++x) row[x] = pattern(x, y);
    }
  }
  void clear() {
    for (int y = 0; y < DL_SCREEN_H; ++y) std::fill_n(&t_.at(0, y), DL_SCREEN_W, uint16_t{0});
  }
  void render() {
    dlist_render();
    dlist_reset();
  }
  int count_not(uint16_t v) {
    int n = 0;
    for (int y = 0; y < DL_SCREEN_H; ++y)
      for (int x = 0; x < DL_SCREEN_W; ++x) n += t_.at(x, y) != v;
    return n;
  }
  Target t_;
};

TEST_P(Special, ZeroDisplacementCopiesTheTargetOntoItself) {
  fill_pattern();
  PreparedShape zero = drawtest::solid_shape(30, 20, 0x0000);
  const int depthFar = 0;
  drawtest::DepthMap map(0x7FFF);
  dlist_set_depth_rows(map.table());
  dlist_shape_displace(100, 100, zero.image(), 0, 15);
  dlist_shape_displace_scaled(200, 100, zero.image(), 0, 0x18000, 0x18000, 15);
  dlist_shape_displace_shifted(300, 100, zero.image(), 0, 15, 0);
  dlist_shape_displace_depth(400, 100, zero.image(), 0, 15, 2, depthFar);
  dlist_shape_displace_shifted_depth_scaled(500, 100, zero.image(), 0, 0x10000, 0x10000, 15, 0, 2, depthFar);
  render();
  for (int y = 0; y < DL_SCREEN_H; ++y)
    for (int x = 0; x < DL_SCREEN_W; ++x) ASSERT_EQ(t_.at(x, y), pattern(x, y)) << x << "," << y;
}

TEST_P(Special, TheMaskShrinksTowardTheBottomOfTheWindowAndStaysShrunk) {
  fill_pattern();
  // Every pixel asks for the largest vertical offset the mask allows.
  PreparedShape down = drawtest::solid_shape(1, 20, 0x0F00);
  dlist_shape_displace(10, DL_SCREEN_H - 20, down.image(), 0, 15);
  render();
  for (int Y = DL_SCREEN_H - 20; Y < DL_SCREEN_H; ++Y) {
    const int remaining = DL_SCREEN_H - Y;
    const int m = remaining > 15 ? 15 : remaining > 7 ? 7 : remaining > 3 ? 3 : remaining > 1 ? 1 : 0;
    EXPECT_EQ(t_.at(10, Y), pattern(10, Y + m)) << "row " << Y;
  }
}

TEST_P(Special, ShiftedDisplacementAddsTheShiftToEveryPixel) {
  fill_pattern();
  // Tall enough that the mask keeps all its bits over the rows checked.
  PreparedShape zero = drawtest::solid_shape(8, 24, 0x0000);
  PreparedShape ones = drawtest::solid_shape(8, 24, 0x0302);  // dx 2, dy 3
  dlist_shape_displace(50, 50, zero.image(), 0, 15);
  dlist_shape_displace_shifted(100, 50, zero.image(), 0, 15, 0x0101);
  dlist_shape_displace_shifted(150, 50, ones.image(), 0, 15, 0x0101);
  render();
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(t_.at(50 + c, 50 + r), pattern(50 + c, 50 + r));
      EXPECT_EQ(t_.at(100 + c, 50 + r), pattern(101 + c, 51 + r));
      EXPECT_EQ(t_.at(150 + c, 50 + r), pattern(153 + c, 54 + r));
    }
  }
}

TEST_P(Special, DepthTestedDisplacementWritesOnlyVisiblePixels) {
  fill_pattern();
  PreparedShape s = drawtest::solid_shape(4, 4, 0x0001);
  drawtest::DepthMap map(100);
  map.at(21, 20) = 300;  // only here is the command in front
  dlist_set_depth_rows(map.table());
  dlist_shape_displace_depth(20, 20, s.image(), 0, 15, 2, 200);
  render();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const bool shown = c == 1 && r == 0;
      EXPECT_EQ(t_.at(20 + c, 20 + r), shown ? pattern(22, 20) : pattern(20 + c, 20 + r)) << c << "," << r;
    }
}

TEST_P(Special, OutlineOfAPixelIsItsFourNeighboursAndOfARectangleAFrameWithoutCorners) {
  t_.clear(0);
  PreparedShape dot = drawtest::solid_shape(1, 1, 0x1111);
  PreparedShape rect = drawtest::solid_shape(3, 2, 0x1111);
  dlist_shape_outline(100, 100, dot.image(), 0, 0xFFFF);
  dlist_shape_outline(200, 200, rect.image(), 0, 0xFFFF);
  dlist_shape_outline_scaled(300, 300, rect.image(), 0, 0x10000, 0x10000, 0xFFFF);  // draws nothing
  render();
  const uint16_t c = GetParam() == DL_FORMAT_555 ? 0x7FFF : 0xFFFF;
  EXPECT_EQ(t_.at(99, 100), c);
  EXPECT_EQ(t_.at(101, 100), c);
  EXPECT_EQ(t_.at(100, 99), c);
  EXPECT_EQ(t_.at(100, 101), c);
  EXPECT_EQ(t_.at(100, 100), 0);
  for (int x = 200; x < 203; ++x) {
    EXPECT_EQ(t_.at(x, 199), c);
    EXPECT_EQ(t_.at(x, 202), c);
  }
  for (int y = 200; y < 202; ++y) {
    EXPECT_EQ(t_.at(199, y), c);
    EXPECT_EQ(t_.at(203, y), c);
  }
  EXPECT_EQ(count_not(0), 4 + 10);
}

TEST_P(Special, OutlineStaysInsideTheClip) {
  t_.clear(0);
  PreparedShape rect = drawtest::solid_shape(4, 4, 0x1111);
  dlist_shape_outline(0, 0, rect.image(), 0, 0xFFFF);
  dlist_shape_outline(DL_SCREEN_W - 4, DL_SCREEN_H - 4, rect.image(), 0, 0xFFFF);
  dlist_set_clip(1, 300, 300, 302, 302);
  dlist_shape_outline(300, 300, rect.image(), 0, 0xFFFF);  // clip inside the shape: nothing outside it
  dlist_set_clip(0, 0, 0, 0, 0);
  render();
  EXPECT_EQ(count_not(0), 8 + 8);
}

TEST_P(Special, MaskedBlendUsesTheMaskShapesLowFiveBits) {
  t_.clear(0);
  const uint16_t w = GetParam() == DL_FORMAT_555 ? 0x7FFF : 0xFFFF;  // shape pixels are in the display's format
  PreparedShape white = drawtest::solid_shape(6, 3, w);
  PreparedShape full = drawtest::solid_shape(6, 3, 0x00FF);  // low five bits 31
  PreparedShape none = drawtest::solid_shape(6, 3, 0x0020);  // low five bits 0
  PreparedShape other = drawtest::solid_shape(6, 2, 0x00FF);  // a different layout
  dlist_shape_masked(10, 10, white.image(), 0, full.image());
  dlist_shape_masked(10, 20, white.image(), 0, none.image());
  dlist_shape_masked(10, 30, white.image(), 0, other.image());
  render();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(t_.at(10 + c, 10 + r), w);
      EXPECT_EQ(t_.at(10 + c, 20 + r), 0);
    }
  EXPECT_EQ(count_not(0), 18);
}

TEST_P(Special, PlaneRowAtTheHorizonUsesDistanceOne) {
  t_.clear(0);
  std::vector<uint16_t> tex(16 * 8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c) tex[r * 16 + c] = static_cast<uint16_t>(0x100 * (r + 1) + c);
  dlist_plane(0, 50, DL_SCREEN_W, 100, 3, 2, tex.data(), 0, 4, 2, 320, 100, 16, 0, 15, 7);
  dlist_plane(0, 200, 10, 10, 0, 0, tex.data(), 0, 4, 2, 0, 200, 16, 0, 16, 7);  // column mask too wide
  render();
  for (int y = 0; y < 100; ++y) ASSERT_EQ(t_.at(5, y), 0) << y;  // above the horizon
  for (int x = 0; x < DL_SCREEN_W; ++x) {
    ASSERT_EQ(t_.at(x, 100), t_.at(x, 101)) << x;
    ASSERT_GE(t_.at(x, 100), 0x100);
  }
  // Distance 1: step = 2 << 16; row = (2 - high32((0x20000 - 0x10000) x 0x40000)) & 7 = 6;
  // column at X = (3 + (X - 320) x 2) & 15.
  EXPECT_EQ(t_.at(320, 100), 0x100 * 7 + 3);
  EXPECT_EQ(t_.at(321, 100), 0x100 * 7 + 5);
  EXPECT_EQ(t_.at(313, 100), 0x100 * 7 + 5);  // 3 - 14, wrapped by the column mask
  EXPECT_EQ(count_not(0), DL_SCREEN_W * 50);
}

TEST_P(Special, RotatedShapeTurnsAboutItsOrigin) {
  t_.clear(0);
  std::vector<uint16_t> px(4 * 1, 0xF81F);
  px[3] = 0x0777;
  PreparedShape s = shp_build_prepared(px.data(), 4, 1, 4, 0xF81F, 0, 0);  // one pixel at u = 3
  dlist_shape_rotated(100, 100, s.image(), 0, 0, 0x10000, 0x10000);
  dlist_shape_rotated(200, 200, s.image(), 0, 64, 0x10000, 0x10000);
  dlist_shape_rotated(300, 300, s.image(), 0, 128 + 256, 0x10000, 0x10000);  // only the low 8 bits count
  render();
  EXPECT_EQ(t_.at(103, 100), 0x0777);
  EXPECT_EQ(t_.at(200, 203), 0x0777);
  EXPECT_EQ(t_.at(297, 300), 0x0777);
  EXPECT_EQ(count_not(0), 3);
}

TEST_P(Special, RotatedShapesNearTheEdgesStayOnTheTarget) {
  t_.clear(0);
  PreparedShape big = drawtest::solid_shape(300, 200, 0x4321, 150, 100);
  for (int a = 0; a < 256; a += 37) {
    dlist_shape_rotated(0, 0, big.image(), 0, static_cast<uint32_t>(a), 0x10000, 0x10000);
    dlist_shape_rotated(DL_SCREEN_W - 1, DL_SCREEN_H - 1, big.image(), 0, static_cast<uint32_t>(a), 0x10000,
                        0x10000);
  }
  render();
  // A filled turned rectangle has no holes: the square around its origin is covered.
  for (int y = DL_SCREEN_H - 60; y < DL_SCREEN_H; ++y)
    for (int x = DL_SCREEN_W - 60; x < DL_SCREEN_W; ++x) ASSERT_EQ(t_.at(x, y), 0x4321) << x << "," << y;
}

// A shape's rows as runs of box-local columns [start, end), in the order
// they are stored; covered (inside the box) is their union.
struct Runs {
  int w = 0, h = 0, hotX = 0, hotY = 0;
  std::vector<std::vector<std::pair<int, int>>> rows;
  std::vector<char> cover;  // w x h, made by settle()
  void settle() {
    cover.assign(static_cast<size_t>(w) * h, 0);
    for (int r = 0; r < h; ++r)
      for (const auto& run : rows[static_cast<size_t>(r)])
        for (int c = std::max(run.first, 0); c < std::min(run.second, w); ++c) cover[static_cast<size_t>(r) * w + c] = 1;
  }
  bool covered(int c, int r) const {
    return r >= 0 && r < h && c >= 0 && c < w && cover[static_cast<size_t>(r) * w + c];
  }
};

// A random shape with clumps of transparency, its pixels kept beside it.
// Smooth pixels drift across the shape as displacement maps do.
struct RandomShape {
  static constexpr uint16_t kKey = 0xF81F;
  int w = 0, h = 0, hotX = 0, hotY = 0;
  std::vector<uint16_t> px;
  PreparedShape image;
  bool covered(int c, int r) const {
    return r >= 0 && r < h && c >= 0 && c < w && px[static_cast<size_t>(r) * w + c] != kKey;
  }
  // Runs: maximal spans of covered columns, left to right.
  Runs runs() const {
    Runs out{w, h, hotX, hotY, {}, {}};
    out.rows.resize(static_cast<size_t>(h));
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w;) {
        if (!covered(c, r)) {
          ++c;
          continue;
        }
        int e = c;
        while (e < w && covered(e, r)) ++e;
        out.rows[static_cast<size_t>(r)].push_back({c, e});
        c = e;
      }
    out.settle();
    return out;
  }
};

RandomShape random_shape(std::mt19937& rng, bool smooth = false) {
  RandomShape s;
  const int kind = static_cast<int>(rng() % 6);
  s.w = 1 + static_cast<int>(rng() % (kind == 0 ? 640 : kind < 3 ? 120 : 30));
  s.h = 1 + static_cast<int>(rng() % 40);
  s.hotX = static_cast<int>(rng() % (s.w + 9)) - 4;
  s.hotY = static_cast<int>(rng() % (s.h + 9)) - 4;
  s.px.resize(static_cast<size_t>(s.w) * s.h);
  const int holes = static_cast<int>(rng() % 4);
  // Smooth: offsets growing or falling by a step of 1/16 to 4 pixels a
  // column.
  const uint32_t sx = 1 + rng() % 64, sy = (1 + rng() % 64) * (rng() % 2 == 0 ? 1u : ~0u);
  const uint32_t dx0 = rng() % 4096, dy0 = rng() % 4096;
  for (int r = 0; r < s.h; ++r) {
    bool clear = false;
    for (int c = 0; c < s.w; ++c) {
      if (holes && rng() % (7 - holes) == 0) clear = !clear;
      uint16_t v = static_cast<uint16_t>(rng());
      if (smooth) {
        const uint32_t dx = (dx0 + sx * static_cast<uint32_t>(c + r)) >> 4, dy = (dy0 + sy * static_cast<uint32_t>(c)) >> 4;
        v = static_cast<uint16_t>(((dy & 0xFF) << 8) | (dx & 0xFF));
      }
      if (v == RandomShape::kKey) v ^= 1;
      s.px[static_cast<size_t>(r) * s.w + c] = clear ? RandomShape::kKey : v;
    }
  }
  s.image = rng() % 2 == 0 ? shp_build_prepared(s.px.data(), s.w, s.h, s.w, RandomShape::kKey, s.hotX, s.hotY)
                           : shp_build_prepared_offsets(s.px.data(), s.w, s.h, s.w, RandomShape::kKey, s.hotX, s.hotY);
  return s;
}

// An image of exactly the given runs (any order, overlapping, reaching out
// of the box), in either run form; the pixels are of no account.
struct RawShape {
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> pixels = std::vector<uint16_t>(1 << 16, 0x1234);
  const ShapeImage* image() const { return as_shape_image(bytes.data()); }
};

void raw_shape(const Runs& runs, bool offsets, RawShape* out) {
  std::vector<uint8_t>& b = out->bytes;
  b.assign(SHAPE_HEADER_BYTES + 4 * static_cast<size_t>(runs.h), 0);
  shape_st32(b.data() + SHAPE_OFF_RUN_FORM, offsets ? SHAPE_RUN_OFFSET : SHAPE_RUN_INLINE);
  const uint16_t* base = out->pixels.data();
  if (offsets) {
    std::memcpy(b.data() + SHAPE_OFF_PIXEL_BASE, &base, sizeof base);
    shape_st32(b.data() + SHAPE_OFF_PIXEL_COUNT, static_cast<uint32_t>(out->pixels.size()));
  }
  shape_st32(b.data() + SHAPE_OFF_WIDTH, static_cast<uint32_t>(runs.w));
  shape_st32(b.data() + SHAPE_OFF_HEIGHT, static_cast<uint32_t>(runs.h));
  shape_st32(b.data() + SHAPE_OFF_BOX_X, static_cast<uint32_t>(-runs.hotX));
  shape_st32(b.data() + SHAPE_OFF_BOX_Y, static_cast<uint32_t>(-runs.hotY));
  auto put16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  for (int r = 0; r < runs.h; ++r) {
    shape_st32(b.data() + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(r), static_cast<uint32_t>(b.size()));
    for (const auto& run : runs.rows[static_cast<size_t>(r)]) {
      const int count = run.second - run.first;
      put16(static_cast<uint16_t>(count));
      put16(static_cast<uint16_t>(static_cast<int16_t>(run.first - runs.hotX)));
      if (offsets) {
        put16(0);
        put16(0);
      } else {
        for (int i = 0; i < count; ++i) put16(0x1234);
      }
    }
    put16(0);
  }
  ASSERT_TRUE(shape_image_check(out->image(), b.size()));
}

struct Clip {
  int left = 0, top = 0, right = DL_SCREEN_W, bottom = DL_SCREEN_H;
};

Clip random_clip(std::mt19937& rng, int x, int y) {
  Clip c;
  if (rng() % 3 == 0) return c;
  c.left = std::max(0, x - 40 + static_cast<int>(rng() % 80));
  c.top = std::max(0, y - 40 + static_cast<int>(rng() % 80));
  c.right = std::min(DL_SCREEN_W, c.left + static_cast<int>(rng() % 160));
  c.bottom = std::min(DL_SCREEN_H, c.top + static_cast<int>(rng() % 100));
  return c;
}

// The outline by its pixels: the pixels beside each run (inside the clip
// columns), the uncovered box columns of a row covered in the row above or
// below, and the covered columns of the first and last rows once more in the
// rows just outside the box (inside the clip rows).
std::vector<uint16_t> outline_want(const Runs& sh, int x, int y, const Clip& clip, uint16_t colour) {
  std::vector<uint16_t> want(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, 0);
  auto put = [&](int X, int Y) { want[static_cast<size_t>(Y) * DL_SCREEN_W + X] = colour; };
  const int bx = x - sh.hotX, by = y - sh.hotY;
  const int left = std::max(clip.left, bx), right = std::min(clip.right, bx + sh.w);
  const int top = std::max(clip.top, by), bottom = std::min(clip.bottom, by + sh.h);
  if (left >= right || top >= bottom) return want;
  for (int Y = top; Y < bottom; ++Y) {
    const int r = Y - by;
    for (const auto& run : sh.rows[static_cast<size_t>(r)])
      for (int X : {bx + run.first - 1, bx + run.second})
        if (X >= clip.left && X < clip.right) put(X, Y);
    for (int X = left; X < right; ++X)
      if (!sh.covered(X - bx, r) && (sh.covered(X - bx, r - 1) || sh.covered(X - bx, r + 1))) put(X, Y);
  }
  for (int X = left; X < right; ++X) {
    if (top == by && by - 1 >= clip.top && by - 1 < clip.bottom && sh.covered(X - bx, 0)) put(X, by - 1);
    if (bottom == by + sh.h && by + sh.h >= clip.top && by + sh.h < clip.bottom && sh.covered(X - bx, sh.h - 1))
      put(X, by + sh.h);
  }
  return want;
}

// Displacement by its pixels: rows top down, columns left to right, each
// covered pixel takes the undisturbed target at (X + dx, Y + dy), with the
// mask halved while it reaches the window's bottom; the window's right edge
// is held m columns inside the screen.
std::vector<uint16_t> displace_want(const RandomShape& sh, int x, int y, const Clip& clip, uint32_t m,
                                    uint32_t shift) {
  std::vector<uint16_t> want(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H);
  for (size_t i = 0; i < want.size(); ++i)
    want[i] = pattern(static_cast<int>(i % DL_SCREEN_W), static_cast<int>(i / DL_SCREEN_W));
  const int bx = x - sh.hotX, by = y - sh.hotY;
  const int left = std::max(clip.left, bx), right = std::min({clip.right, bx + sh.w, DL_SCREEN_W - static_cast<int>(m)});
  const int top = std::max(clip.top, by), bottom = std::min(clip.bottom, by + sh.h);
  for (int Y = top; left < right && Y < bottom; ++Y) {
    bool any = false;
    for (int X = left; X < right; ++X) any = any || sh.covered(X - bx, Y - by);
    if (!any) continue;
    while (m >= static_cast<uint32_t>(bottom - Y)) m >>= 1;
    for (int X = left; X < right; ++X) {
      if (!sh.covered(X - bx, Y - by)) continue;
      const uint32_t s = uint32_t{sh.px[static_cast<size_t>(Y - by) * sh.w + (X - bx)]} + shift;
      want[static_cast<size_t>(Y) * DL_SCREEN_W + X] =
          pattern(X + static_cast<int>(s & m), Y + static_cast<int>((s >> 8) & m));
    }
  }
  return want;
}

// Every vector form the CPU has, and the plain code.
std::vector<int> special_forms() {
  std::vector<int> out;
  for (int f = 0; f <= 2; ++f)
    if (blit_set_special_form(f) == f) out.push_back(f);
  blit_set_special_form(-1);
  return out;
}

// The first pixel of a 640 x 480 picture (rows pitch pixels apart) that
// differs, as "X,Y got G want W", or "" when none does.
std::string first_difference(const uint16_t* got, int pitch, const std::vector<uint16_t>& want) {
  for (int Y = 0; Y < DL_SCREEN_H; ++Y) {
    if (std::memcmp(got + static_cast<size_t>(Y) * pitch, want.data() + static_cast<size_t>(Y) * DL_SCREEN_W,
                    2 * DL_SCREEN_W) == 0)
      continue;
    for (int X = 0; X < DL_SCREEN_W; ++X) {
      const uint16_t g = got[static_cast<size_t>(Y) * pitch + X], w = want[static_cast<size_t>(Y) * DL_SCREEN_W + X];
      if (g != w) return std::to_string(X) + "," + std::to_string(Y) + " got " + std::to_string(g) + " want " +
                         std::to_string(w);
    }
  }
  return "";
}

TEST_P(Special, OutlinesOfRandomShapesMatchTheirDefinitionInEveryForm) {
  std::mt19937 rng(GetParam() * 31 + 5);
  const uint16_t colour = GetParam() == DL_FORMAT_555 ? 0x7FFF : 0xFFFF;  // white in the display's format
  const uint16_t* got = t_.origin();
  for (int i = 0; i < 300; ++i) {
    const RandomShape sh = random_shape(rng);
    const int x = static_cast<int>(rng() % 760) - 60, y = static_cast<int>(rng() % 560) - 40;
    const Clip clip = random_clip(rng, x, y);
    const std::vector<uint16_t> want = outline_want(sh.runs(), x, y, clip, colour);
    for (int form : special_forms()) {
      blit_set_special_form(form);
      clear();
      dlist_set_clip(1, clip.left, clip.top, clip.right, clip.bottom);
      dlist_shape_outline(x, y, sh.image.image(), 0, 0xFFFF);
      dlist_set_clip(0, 0, 0, 0, 0);
      render();
      ASSERT_EQ(first_difference(got, drawtest::kPitchPx, want), "") << "case " << i << " form " << form << " shape " << sh.w << "x"
                                                 << sh.h << " at " << x << "," << y;
    }
  }
}

// Runs as a hand-made or foreign image may hold them: out of order,
// overlapping, touching (the pixel beside one run lies in the other and is
// painted), repeated, reaching out of the box on either side; in boxes
// narrow and as wide as the screen, under random clips, in both run forms.
TEST_P(Special, OutlinesOfRunsInAnyOrderMatchTheirDefinitionInEveryForm) {
  std::mt19937 rng(GetParam() * 7 + 1);
  const uint16_t colour = GetParam() == DL_FORMAT_555 ? 0x7FFF : 0xFFFF;
  const uint16_t* got = t_.origin();
  const std::vector<std::vector<std::pair<int, int>>> kRows = {
      {{5, 9}, {0, 3}},                   // out of order
      {{0, 6}, {3, 9}},                   // overlapping
      {{0, 4}, {4, 8}},                   // touching
      {{2, 5}, {2, 5}},                   // repeated
      {{-3, 2}, {6, 12}},                 // from left of the box (width 10) to its right
      {{-9, -4}, {14, 20}},               // wholly outside the box
      {{1, 2}},                           // a single pixel
      {},                                 // none
  };
  for (int i = 0; i < 200; ++i) {
    Runs sh;
    const bool wide = i % 4 == 3;
    sh.w = wide ? 400 + static_cast<int>(rng() % 241) : 10;
    sh.h = 1 + static_cast<int>(rng() % 12);
    sh.hotX = static_cast<int>(rng() % 7) - 3;
    sh.hotY = static_cast<int>(rng() % 5) - 2;
    for (int r = 0; r < sh.h; ++r) {
      std::vector<std::pair<int, int>> row = kRows[rng() % kRows.size()];
      const int scale = wide ? 1 + static_cast<int>(rng() % 50) : 1;
      for (auto& run : row) run = {run.first * scale, run.second * scale};
      sh.rows.push_back(row);
    }
    sh.settle();
    RawShape raw;
    raw_shape(sh, rng() % 2 == 0, &raw);
    const int x = static_cast<int>(rng() % 700) - 30, y = static_cast<int>(rng() % 520) - 20;
    Clip clip = random_clip(rng, x, y);
    if (wide && rng() % 2 == 0) clip = Clip{};
    const std::vector<uint16_t> want = outline_want(sh, x, y, clip, colour);
    for (int form : special_forms()) {
      blit_set_special_form(form);
      clear();
      dlist_set_clip(1, clip.left, clip.top, clip.right, clip.bottom);
      dlist_shape_outline(x, y, raw.image(), 0, 0xFFFF);
      dlist_set_clip(0, 0, 0, 0, 0);
      render();
      ASSERT_EQ(first_difference(got, drawtest::kPitchPx, want), "") << "case " << i << " form " << form << " shape " << sh.w << "x"
                                                 << sh.h << " at " << x << "," << y;
    }
  }
}

// Random and smooth offsets, masks below, at and beyond 32 (how far the
// widest form reaches in one step), shapes up to the screen's width, clips
// on every edge and spans reaching the screen's last rows.
TEST_P(Special, DisplacementOfRandomShapesMatchesItsDefinitionInEveryForm) {
  std::mt19937 rng(GetParam() * 17 + 3);
  const uint16_t* got = t_.origin();
  for (int i = 0; i < 300; ++i) {
    const RandomShape sh = random_shape(rng, rng() % 2 == 0);
    const int x = static_cast<int>(rng() % 760) - 60, y = static_cast<int>(rng() % 560) - 40;
    static const uint32_t kMasks[] = {0, 1, 3, 7, 15, 31, 63, 255};
    const uint32_t m = kMasks[rng() % 8];
    const bool shifted = rng() % 2 == 0;
    const uint32_t shift = shifted ? rng() & 0xFFFF : 0;
    const Clip clip = random_clip(rng, x, y);
    const std::vector<uint16_t> want = displace_want(sh, x, y, clip, m, shift);
    for (int form : special_forms()) {
      blit_set_special_form(form);
      fill_pattern();
      dlist_set_clip(1, clip.left, clip.top, clip.right, clip.bottom);
      if (shifted) dlist_shape_displace_shifted(x, y, sh.image.image(), 0, m, shift);
      else dlist_shape_displace(x, y, sh.image.image(), 0, m);
      dlist_set_clip(0, 0, 0, 0, 0);
      render();
      ASSERT_EQ(first_difference(got, drawtest::kPitchPx, want), "") << "case " << i << " form " << form << " shape " << sh.w << "x"
                                                 << sh.h << " at " << x << "," << y << " mask " << m;
    }
  }
}

// A target of exactly 640 x 480 pixels with nothing after it: spans on its
// last rows read no further than the pixels they use (the sanitizers see to
// the reads).
TEST_P(Special, DisplacementOnTheLastRowsReadsNothingPastTheTarget) {
  std::mt19937 rng(GetParam() * 3 + 11);
  std::vector<uint16_t> tight(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H);
  dlist_set_target(tight.data(), DL_SCREEN_W * 2);
  for (int i = 0; i < 60; ++i) {
    const RandomShape sh = random_shape(rng, i % 2 == 0);
    const int x = static_cast<int>(rng() % 700) - 30, y = DL_SCREEN_H - static_cast<int>(rng() % 40);
    const uint32_t m = i % 3 == 0 ? 31 : 15;
    const std::vector<uint16_t> want = displace_want(sh, x, y + sh.hotY - sh.h + 1, Clip{}, m, 0);
    for (int form : special_forms()) {
      blit_set_special_form(form);
      for (int Y = 0; Y < DL_SCREEN_H; ++Y)
        for (int X = 0; X < DL_SCREEN_W; ++X) tight[static_cast<size_t>(Y) * DL_SCREEN_W + X] = pattern(X, Y);
      dlist_shape_displace(x, y + sh.hotY - sh.h + 1, sh.image.image(), 0, m);
      render();
      ASSERT_EQ(first_difference(tight.data(), DL_SCREEN_W, want), "") << "case " << i << " form " << form << " mask " << m;
    }
  }
  t_.bind();
}

INSTANTIATE_TEST_SUITE_P(Formats, Special, ::testing::Values(DL_FORMAT_565, DL_FORMAT_555));

TEST(SpecialTrig, FixedPointValuesAndPoles) {
  EXPECT_EQ(blit_sin(0), 0);
  EXPECT_EQ(blit_sin(64), 65536);
  EXPECT_EQ(blit_sin(32), 46340);  // 0.70710678 x 65536 = 46340.95
  EXPECT_EQ(blit_sin(-32), -46340);  // truncated toward zero
  EXPECT_EQ(blit_cos(0), 65536);
  EXPECT_EQ(blit_cos(128), -65536);
  EXPECT_EQ(blit_cos(64), 0);
  EXPECT_EQ(blit_tan(32), 65535);  // tan(pi/4) a hair under 1
  EXPECT_EQ(blit_tan(64), 0x7FFFFFFF);
  EXPECT_EQ(blit_tan(192), 0x7FFFFFFF);
  EXPECT_EQ(blit_cot(0), 0x7FFFFFFF);
  EXPECT_EQ(blit_cot(128), 0x7FFFFFFF);
  EXPECT_EQ(blit_cot(64), 0);
  EXPECT_EQ(blit_tan(63), static_cast<int32_t>(40.735483 * 65536));
}

}  // namespace
