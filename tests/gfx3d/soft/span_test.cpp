// The span fillers on short crafted spans: depth rules, screen-door levels,
// texel alpha, wrapping and the saturating adds.
#include <gtest/gtest.h>

#include "gfx3d/soft/span.h"
#include "tests/gfx3d/soft/raster_fixture.h"

namespace {

using namespace rastertest;

constexpr int32_t kOne = 65536;

// Tables under which a display texel comes out unchanged at every level,
// and a 4:4:4:4 texel comes out as its level and colour.
struct PlainTables {
  std::vector<uint16_t> a, b, ct;
  PlainTables() : a(32 * 256), b(32 * 256), ct(8 * 4096) {
    for (int L = 0; L < 32; ++L)
      for (int i = 0; i < 256; ++i) {
        a[L * 256 + i] = (uint16_t)(i << 8);
        b[L * 256 + i] = (uint16_t)i;
      }
    for (int L = 0; L < 8; ++L)
      for (int c = 0; c < 4096; ++c) ct[L * 4096 + c] = (uint16_t)((L << 12) | c);
  }
};

class SpanTest : public ::testing::Test {
 protected:
  Target target{16, 8};
  PlainTables tables;
  std::vector<uint16_t> texels = std::vector<uint16_t>(16, 0x1234);

  void SetUp() override {
    std::fill(target.colour.begin(), target.colour.end(), 0xAAAA);
    std::fill(target.depth.begin(), target.depth.end(), 0x7FFF);
    bind(false, 4, 2);
  }
  void bind(bool alpha, int w, int h) {
    rast_init();
    rast_set_format(target.width, target.height, RAST_FORMAT_565);
    rast_set_color_buffer(target.colourAt0(), target.pitchElems * 2);
    rast_set_depth_buffer(target.depthAt0());
    rast_set_tables(tables.a.data(), tables.b.data(), tables.ct.data());
    int shift = 0;
    while ((1 << shift) < w) ++shift;
    ASSERT_TRUE(rast_set_texture(texels.data(), w - 1, shift, alpha, h - 1));
  }
  ptrdiff_t at(int x, int y) const { return (ptrdiff_t)y * target.pitchElems + x; }
};

TEST_F(SpanTest, DepthPassesOnEqualAndStoresBeforeDrawing) {
  const int32_t z = 1000;
  target.d(0, 0) = z - 1;  // nearer: skipped
  target.d(1, 0) = z;      // equal: drawn
  target.d(2, 0) = z + 1;  // farther: drawn
  target.d(3, 0) = 0x7FFF;
  span_tex(at(0, 0), 3, 0, 0, 0, 0, z * kOne, 0, 255 * kOne, 0);
  EXPECT_EQ(target.c(0, 0), 0xAAAA);
  EXPECT_EQ(target.d(0, 0), z - 1);
  for (int x = 1; x < 4; ++x) {
    EXPECT_EQ(target.c(x, 0), 0x1234) << x;
    EXPECT_EQ(target.d(x, 0), z) << x;
  }
  EXPECT_EQ(target.c(4, 0), 0xAAAA) << "count + 1 pixels only";
}

TEST_F(SpanTest, DitherLevelsDrawTheirPatternsAndAlwaysWriteDepth) {
  const int expectedCount[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16};
  for (int level = 0; level < 16; ++level) {
    SetUp();
    // An 8 x 4 block starting at x = 4, so the pattern follows the screen x.
    for (int y = 0; y < 4; ++y)
      span_tex_dither(at(4, y), 7, 0, 0, 0, 0, 500 * kOne, 0, 255 * kOne, 0, level, 4, y);
    int drawn = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 4; x < 12; ++x) {
        const bool d = target.c(x, y) == 0x1234;
        EXPECT_EQ(d, refmodel::ditherDraws(level, x, y)) << level << " " << x << " " << y;
        EXPECT_EQ(target.d(x, y), 500);
        drawn += d;
      }
    EXPECT_EQ(drawn, 2 * expectedCount[level]) << level;
  }
}

TEST_F(SpanTest, TexelAlphaPicksTheMaskLevel) {
  bind(true, 4, 2);
  struct Case {
    uint16_t texel;
    int polyLevel;  // -1: the plain member
    int expectLevel;
  } cases[] = {
      {0xF123, -1, 15}, {0x0123, -1, 0}, {0x7123, -1, 7},
      {0xF123, 9, 9},   {0xF123, 0, 0},  {0x8123, 15, 8}, {0x8123, 7, 3},  // 7 x 8 / 15
  };
  for (const Case& c : cases) {
    SetUp();
    bind(true, 4, 2);
    std::fill(texels.begin(), texels.end(), c.texel);
    for (int y = 0; y < 4; ++y) {
      if (c.polyLevel < 0)
        span_tex4(at(0, y), 3, 0, 0, 0, 0, 7 * kOne, 0, 255 * kOne, 0, 0, y);
      else
        span_tex4_dither(at(0, y), 3, 0, 0, 0, 0, 7 * kOne, 0, 255 * kOne, 0, c.polyLevel, 0, y);
    }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // Light 255 is level 7 of the colour table.
        const uint16_t drawnColour = (uint16_t)((7 << 12) | (c.texel & 0x0FFF));
        const bool drawn = target.c(x, y) == drawnColour;
        EXPECT_EQ(drawn, refmodel::ditherDraws(c.expectLevel, x, y))
            << std::hex << c.texel << std::dec << " " << c.polyLevel << " " << x << "," << y;
        EXPECT_EQ(target.d(x, y), 7);
      }
  }
}

TEST_F(SpanTest, CoordinatesWrapAtWidthAndHeight) {
  // A 4 x 2 texture: v wraps at 2, not at the width.
  bind(false, 4, 2);
  for (int i = 0; i < 8; ++i) texels[i] = (uint16_t)(0x100 + i);
  // u = 5, v = 3 -> texel (1, 1); u steps by one texel and wraps after 3.
  span_tex(at(0, 0), 3, 5 * kOne, kOne, 3 * kOne, 0, 0, 0, 255 * kOne, 0);
  EXPECT_EQ(target.c(0, 0), 0x105);
  EXPECT_EQ(target.c(1, 0), 0x106);
  EXPECT_EQ(target.c(2, 0), 0x107);
  EXPECT_EQ(target.c(3, 0), 0x104);
  // Negative coordinates wrap too.
  span_tex(at(0, 1), 0, -1 * kOne, 0, -1 * kOne, 0, 0, 0, 255 * kOne, 0);
  EXPECT_EQ(target.c(0, 1), 0x107);
}

TEST_F(SpanTest, LightPicksTheShadeLevel) {
  // Level = light >> 19 for display texels: tables that give the level.
  for (int L = 0; L < 32; ++L)
    for (int i = 0; i < 256; ++i) {
      tables.a[L * 256 + i] = (uint16_t)(L << 8);
      tables.b[L * 256 + i] = (uint16_t)i;
    }
  span_tex(at(0, 0), 2, 0, 0, 0, 0, 0, 0, 0, (1 << 19) - 1);  // levels 0, 0, 1
  span_tex(at(0, 1), 0, 0, 0, 0, 0, 0, 0, 255 * kOne, 0);      // 255 -> level 31
  span_tex(at(0, 2), 0, 0, 0, 0, 0, 0, 0, 128 * kOne, 0);      // 128 -> level 16
  EXPECT_EQ(target.c(1, 0), 0x0034);
  EXPECT_EQ(target.c(2, 0), 0x0134);
  EXPECT_EQ(target.c(0, 1), (31 << 8) + 0x34);
  EXPECT_EQ(target.c(0, 2), (16 << 8) + 0x34);
}

TEST(SpanAdd, SaturatingAddsKeepTheirBitEffects) {
  struct Case {
    bool is565;
    uint16_t colour, pixel, expect;
  } cases[] = {
      {true, 0xFFFF, 0xFFFF, 0xFFFF},  // white on white stays white
      {false, 0x7FFF, 0x7FFF, 0xFFFF},  // in 5:5:5 the unused top bit takes red's carry
      {true, 0x0000, 0xFFFF, 0xF7DF},  // + 0 drops the low bit of red and green
      {false, 0x0000, 0x7FFF, 0x7BDF},
      {true, 0x001F, 0x0001, 0x003F},  // a blue carry saturates blue and sets green's low bit
      {false, 0x001F, 0x0001, 0x003F},
      {true, 0xF000, 0x1000, 0xF800},  // red saturates
      {false, 0x7800, 0x0800, 0xFC00},
      {true, 0x07C0, 0x0040, 0x0FC0},  // green saturates; its carry sets red's low bit
      {true, 0x4208, 0x2104, 0x630C},  // no carry: plain sum of the masked parts
  };
  for (const Case& c : cases) {
    const uint16_t got = c.is565 ? span_add565(c.colour, c.pixel) : span_add555(c.colour, c.pixel);
    EXPECT_EQ(got, c.expect) << std::hex << c.colour << " + " << c.pixel << (c.is565 ? " 565" : " 555");
  }
}

TEST_F(SpanTest, EveryAddMemberAddsInItsOwnFormat) {
  // 0x001F + 0x0001 and 0x7800 + 0x0800 as above, through the members.
  std::fill(texels.begin(), texels.end(), 0x001F);
  target.c(0, 0) = 0x0001;
  span_tex_add565(at(0, 0), 0, 0, 0, 0, 0, 0, 0, 255 * kOne, 0);
  EXPECT_EQ(target.c(0, 0), 0x003F);
  std::fill(texels.begin(), texels.end(), 0x7800);
  target.c(0, 1) = 0x0800;
  span_tex_add555(at(0, 1), 0, 0, 0, 0, 0, 0, 0, 255 * kOne, 0);
  EXPECT_EQ(target.c(0, 1), 0xFC00);
  target.c(0, 2) = 0x0800;
  span_tex_dither_add555(at(0, 2), 3, 0, 0, 0, 0, 0, 0, 255 * kOne, 0, 15, 0, 2);
  EXPECT_EQ(target.c(0, 2), 0xFC00);
  target.c(0, 3) = 0x0800;
  span_tex_dither_add565(at(0, 3), 3, 0, 0, 0, 0, 0, 0, 255 * kOne, 0, 15, 0, 3);
  EXPECT_EQ(target.c(0, 3), span_add565(0x7800, 0x0800));
}

}  // namespace
