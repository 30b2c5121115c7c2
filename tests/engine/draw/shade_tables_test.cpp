/*
 * Checks the lookup tables behind shading, greying, alpha scaling and saturating arithmetic
 * against the same results worked out channel by channel, for both 16-bit display formats. The
 * parameterised tests run once per format on a list set up by their fixture and go through the
 * levels 0 to n. The plain tests call dlist_init themselves, several times where they change
 * format, and shut down once at the end. Tables depend on the current format and level count, so
 * each test fetches them after the initialisation they belong to.
 */
#include <gtest/gtest.h>

#include "engine/draw/dlist.h"
#include "engine/draw/shade.h"
#include "tests/engine/draw/draw_fixture.h"

namespace {

struct Channels {
  uint32_t r, g, b;
};
// In 5:6:5, 0x7BCF splits into 15, 30, 15. In 5:5:5 bit 15 belongs to no channel and is dropped.
Channels split(uint16_t p, bool f565) {
  if (f565) return {uint32_t(p >> 11) & 31, uint32_t(p >> 5) & 63, uint32_t(p) & 31};
  return {uint32_t(p >> 10) & 31, uint32_t(p >> 5) & 31, uint32_t(p) & 31};
}

class ShadeTables : public ::testing::TestWithParam<int> {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test reads tables that were not
  // built.
  void SetUp() override { ASSERT_EQ(dlist_init(GetParam(), 0x10000), 1); }
  void TearDown() override { dlist_shutdown(); }
  bool f565() const { return GetParam() == DL_FORMAT_565; }
};

// Every level against the channel-by-channel rule: each channel scaled as an
// 8-bit value by f = 255 L / n, green's two byte parts scaled apart and added.
TEST_P(ShadeTables, ShadeOfEveryPixelAtEveryLevelFollowsTheChannelRule) {
  const int n = dlist_level_count();
  ASSERT_EQ(n, 32);
  for (int L = 0; L <= n; ++L) {
    const ShadeTable* t = shade_table(L);
    ASSERT_NE(t, nullptr);
    // Integer division: level 16 of 32 gives 4080 / 32 = 127, level 0 gives 0 and level n exactly
    // 255.
    const uint32_t f = 255u * L / n;
    for (uint32_t p = 0; p < 65536; ++p) {
      const Channels c = split(static_cast<uint16_t>(p), f565());
      uint32_t want;
      if (f565()) {
        const uint32_t r = (((c.r << 3) * f / 255) & 0xFF) >> 3;
        const uint32_t b = (((c.b << 3) * f / 255) & 0xFF) >> 3;
        // Scaling green's low and high three bits apart loses a fraction twice. For green 63 at f
        // = 127 the parts give 13 >> 2 = 3 and 111 >> 2 = 27, together 30, where scaling 63 in one
        // piece would give 31.
        const uint32_t g = ((((c.g & 7) << 2) * f / 255 & 0xFF) >> 2) + ((((c.g >> 3) << 5) * f / 255 & 0xFF) >> 2);
        want = r << 11 | g << 5 | b;
      } else {
        const uint32_t r = ((c.r << 3) * f / 255) >> 3;
        const uint32_t b = ((c.b << 3) * f / 255) >> 3;
        // Five-bit green splits into three low and two high bits. For 31 at f = 127 the parts give
        // 3 + 11 = 14, while red and blue of 31 give 15.
        const uint32_t g = ((((c.g & 7) << 3) * f / 255) >> 3) + ((((c.g >> 3) << 6) * f / 255) >> 3);
        want = r << 10 | g << 5 | b;
      }
      const uint16_t got = shade_px(t, static_cast<uint16_t>(p));
      // Returning at the first mismatch keeps one wrong rule from printing thousands of failures,
      // and the message shows the pixels in hex.
      if (got != want) {
        ADD_FAILURE() << "level " << L << " pixel 0x" << std::hex << p << " got 0x" << got << " want 0x" << want;
        return;
      }
    }
  }
  // The ends: level n is the identity on colour bits, level 0 is black.
  for (uint32_t p = 0; p < 65536; ++p) {
    ASSERT_EQ(shade_px(shade_table(n), p), f565() ? p : (p & 0x7FFF));
    ASSERT_EQ(shade_px(shade_table(0), p), 0);
  }
}

TEST_P(ShadeTables, GreyIsOneValueInEveryChannelAndNeverCarries) {
  const int n = dlist_level_count();
  for (int L = 0; L <= n; ++L) {
    const GreyTable* t = grey_table(L);
    for (uint32_t p = 0; p < 65536; ++p) {
      const Channels c = split(grey_px(t, static_cast<uint16_t>(p)), f565());
      // The bound of 29 keeps the grey inside a five-bit field, and its double, at most 58, inside
      // the six-bit green of 5:6:5, so no channel spills into its neighbour.
      ASSERT_LE(c.b, 29u);
      ASSERT_EQ(c.r, c.b);
      ASSERT_EQ(c.g, f565() ? 2 * c.b : c.b);
    }
  }
  const Channels white = split(grey_px(grey_table(n), 0xFFFF), f565());
  EXPECT_EQ(white.r, 29u);
  EXPECT_EQ(white.g, f565() ? 58u : 29u);
}

// The two shares of a blend add up to the pixel within one step per channel:
// 5:6:5 rounds down (never above), 5:5:5 to nearest.
TEST_P(ShadeTables, AlphaSharesAddUpToThePixel) {
  const int n = dlist_level_count();
  for (int L = 0; L <= n; ++L) {
    const AlphaTable* a = alpha_table(L);
    // Levels L and n - L are the two weights of one blend, so their shares should rebuild the
    // pixel.
    const AlphaTable* b = alpha_table(n - L);
    // The stride saves time, yet still reaches every value of each channel.
    for (uint32_t p = 0; p < 65536; p += 7) {
      const uint16_t q = f565() ? p : (p & 0x7FFF);
      const Channels want = split(q, f565());
      const Channels sa = split(scale_px(a, q), f565()), sb = split(scale_px(b, q), f565());
      // The sums are made signed before subtracting, as a share one short would wrap round in
      // unsigned arithmetic. Red 31 at level 16 gives 15 + 15 - 31 = -1.
      const int dr = int(sa.r + sb.r) - int(want.r), dg = int(sa.g + sb.g) - int(want.g),
                db = int(sa.b + sb.b) - int(want.b);
      if (f565()) {
        ASSERT_TRUE(dr <= 0 && dr >= -1 && dg <= 0 && dg >= -1 && db <= 0 && db >= -1) << L << " " << p;
      } else {
        ASSERT_TRUE(std::abs(dr) <= 1 && std::abs(dg) <= 1 && std::abs(db) <= 1) << L << " " << p;
      }
    }
    if (L == n) {
      // Full weight has to return the pixel exactly, with no rounding step allowed, so here every
      // pixel is tried.
      for (uint32_t p = 0; p < 65536; ++p) ASSERT_EQ(scale_px(a, p), f565() ? p : (p & 0x7FFF));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ShadeTables, ::testing::Values(DL_FORMAT_565, DL_FORMAT_555),
                         [](const auto& info) { return info.param == DL_FORMAT_565 ? "f565" : "f555"; });

// One worked value: the format the list is initialised with, the kind of table, the level, and the
// pixel before and after.
struct Example {
  const char* what;
  int format;
  int table;  // 0 shade, 1 alpha
  int level;
  uint16_t pixel;
  uint16_t want;
};

TEST(ShadeTableExamples, ValuesTheRulesGive) {
  // The alpha rows show the rounding on red 31. A 32nd of it is 0.97, which becomes 1 in 5:5:5
  // (0x0400) and 0 in 5:6:5; half of it is 15.5, which becomes 15 in both.
  const Example cases[] = {
      {"565 half red", DL_FORMAT_565, 0, 16, 0xF800, 0x7800},
      {"565 half white: green parts round down apart", DL_FORMAT_565, 0, 16, 0xFFFF, 0x7BCF},
      {"555 alpha 1/32 of red rounds up", DL_FORMAT_555, 1, 1, 0x7C00, 0x0400},
      {"565 alpha 1/32 of red rounds down", DL_FORMAT_565, 1, 1, 0xF800, 0x0000},
      {"555 alpha 16/32 of red: a half rounds down", DL_FORMAT_555, 1, 16, 0x7C00, 0x3C00},
      {"565 alpha 16/32 of red", DL_FORMAT_565, 1, 16, 0xF800, 0x7800},
  };
  for (const Example& e : cases) {
    ASSERT_EQ(dlist_init(e.format, 0x10000), 1);
    const uint16_t got = e.table == 0 ? shade_px(shade_table(e.level), e.pixel) : scale_px(alpha_table(e.level), e.pixel);
    EXPECT_EQ(got, e.want) << e.what;
  }
  dlist_shutdown();
}

TEST(ShadeTableExamples, ShadeColourLeavesColoursAloneWithoutAValidLevel) {
  ASSERT_EQ(dlist_init(DL_FORMAT_565, 0x10000), 1);
  // A negative level returns the colour as it came. Level 32 does too, which is also what the
  // table for level 32 would give.
  EXPECT_EQ(shade_colour(0xFFFF, -1), 0xFFFF);
  EXPECT_EQ(shade_colour(0xFFFF, 32), 0xFFFF);
  EXPECT_EQ(shade_colour(0xFFFF, 16), 0x7BCF);
  dlist_shutdown();
}

TEST(ShadeTableExamples, AlphaMapGivesTheColourAtFullIndexAndTheTargetAtZero) {
  for (int format : {DL_FORMAT_565, DL_FORMAT_555}) {
    ASSERT_EQ(dlist_init(format, 0x10000), 1);
    const uint16_t colour = format == DL_FORMAT_565 ? 0xA5F3 : 0x52F3;
    alpha_map_build(colour);
    // Index 31 stands for full weight although the levels run to 32, so its inverse must be level
    // 0, which turns even a white target black.
    const AlphaMapEntry& full = alpha_map()[31];
    EXPECT_EQ(full.colour, colour);
    EXPECT_EQ(shade_px(full.inverse, 0xFFFF), 0);
    const AlphaMapEntry& none = alpha_map()[0];
    EXPECT_EQ(none.colour, 0);
    EXPECT_EQ(shade_px(none.inverse, 0x1234), 0x1234 & (format == DL_FORMAT_565 ? 0xFFFF : 0x7FFF));
    // Index bits above the low five do not count.
    EXPECT_EQ(alpha_map()[31 + 64].colour, colour);
    // A rebuild of the levels forgets the colour: building again is real work.
    ASSERT_EQ(dlist_alloc_shades(16), 1);
    // The colour is the same as before on purpose: entries kept from the first build would belong
    // to the 32-level tables. The ends of the index range must now meet levels 0 and 16.
    alpha_map_build(colour);
    EXPECT_EQ(alpha_map()[31].inverse, shade_table(0));
    EXPECT_EQ(alpha_map()[0].inverse, shade_table(16));
  }
  dlist_shutdown();
}

TEST(ShadeTableExamples, SaturationMasksSitWhereEachChannelCarries) {
  ASSERT_EQ(dlist_init(DL_FORMAT_565, 0x10000), 1);
  // These index bits are the carry positions shifted down by five: in 5:6:5 blue carries into bit
  // 5, green into bit 11 and red into bit 16, giving bits 0, 6 and 11.
  EXPECT_EQ(add_mask_table()[1 << 11], 0xF800);
  EXPECT_EQ(add_mask_table()[1 << 6], 0x07E0);
  EXPECT_EQ(add_mask_table()[1], 0x001F);
  // Subtraction masks hold the channels to keep. Bit 0 drops red here, whereas in 5:5:5 bit 10
  // does, so the index layout differs between formats.
  EXPECT_EQ(sub_mask_table()[1], 0x07FF);
  EXPECT_EQ(sub_mask_table()[(1 << 11) | (1 << 5)], 0xF800);
  ASSERT_EQ(dlist_init(DL_FORMAT_555, 0x10000), 1);
  EXPECT_EQ(add_mask_table()[1 << 10], 0x7C00);
  EXPECT_EQ(add_mask_table()[1 << 5], 0x03E0);
  EXPECT_EQ(sub_mask_table()[1 << 10], 0x03FF);
  EXPECT_EQ(sub_mask_table()[(1 << 5) | 1], 0x7C00);
  // Every pattern, several carries at once among them.
  for (int format : {DL_FORMAT_565, DL_FORMAT_555}) {
    ASSERT_EQ(dlist_init(format, 0x10000), 1);
    const bool f565 = format == DL_FORMAT_565;
    for (uint32_t k = 0; k < 4096; ++k) {
      ASSERT_EQ(add_mask_table()[k], drawtest::add_mask_by_rule(f565, k)) << format << " " << k;
      ASSERT_EQ(sub_mask_table()[k], drawtest::sub_mask_by_rule(f565, k)) << format << " " << k;
    }
  }
  dlist_shutdown();
}

}  // namespace
