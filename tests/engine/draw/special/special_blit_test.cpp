#include <gtest/gtest.h>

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
    EXPECT_TRUE(t_.guards_intact());
    dlist_shutdown();
  }
  void fill_pattern() {
    for (int y = 0; y < DL_SCREEN_H; ++y)
      for (int x = 0; x < DL_SCREEN_W; ++x) t_.at(x, y) = pattern(x, y);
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
