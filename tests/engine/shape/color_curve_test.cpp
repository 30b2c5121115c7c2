/*
 * Checks the colour tables that send every 16-bit pixel through one curve per channel, and the
 * three ways of applying them: to a plain buffer, in place on a prepared picture, and into a new
 * copy. Tests that look at finished pixels start the display list first, because it fixes the
 * pixel format; those that look only at curves do without it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/draw/dlist.h"
#include "engine/shape/color_curve.h"
#include "tools/shpmake/shape_builder.h"

namespace {

class ColorCurve : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(dlist_init(GetParam(), 1 << 16)); }
  void TearDown() override { dlist_shutdown(); }
};

TEST_P(ColorCurve, OneHundredEightyIsTheIdentityForEveryPixel) {
  for (int linear = 0; linear < 2; ++linear) {
    // CColorLookupTable derives from CColorCurveTable, so one reference runs the same check on the
    // power curve and on the linear one.
    CColorCurveTable power;
    CColorLookupTable lin;
    CColorCurveTable& t = linear ? lin : power;
    t.Set(180, 180, 180);
    // 5:5:5 pixels use 15 bits, so only the lower half of the 16-bit range is checked for them.
    const uint32_t top = GetParam() == DL_FORMAT_555 ? 0x7FFF : 0xFFFF;
    for (uint32_t v = 0; v <= top; ++v) ASSERT_EQ(t.lookup()[v], v) << "linear " << linear << " pixel " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ColorCurve, ::testing::Values(DL_FORMAT_565, DL_FORMAT_555));

TEST(ColorCurveFixed, NinetyHalvesEachChannelBeforeReduction) {
  ASSERT_TRUE(dlist_init(DL_FORMAT_565, 1 << 16));
  CColorLookupTable t;
  t.Set(90, 90, 90);
  // Red and blue 31 become 15; green 63 becomes 252 / 2 = 126, cut to 124, which is 31. Packed,
  // that is 0x7BEF.
  EXPECT_EQ(t.lookup()[0xFFFF], 0x7BEF);
  EXPECT_EQ(t.lookup()[0x0000], 0x0000);
  // One channel alone: red 31 -> (248 / 2) & 0xF8 = 120 -> 15.
  EXPECT_EQ(t.lookup()[0xF800], 15 << 11);
  uint16_t src[3] = {0xFFFF, 0xF800, 0x001F}, dst[3] = {};
  t.RemapBuffer(src, dst, 3, 1);
  EXPECT_EQ(dst[0], 0x7BEF);
  EXPECT_EQ(dst[1], 15 << 11);
  EXPECT_EQ(dst[2], 15);
  dlist_shutdown();
}

TEST(ColorCurveFixed, ThousandSaturatesFromFortySix) {
  CColorLookupTable t;
  t.Set(1000, 1000, 1000);
  // The values agree with 1000 x 5/9 cut to 555 percent: 45 gives 249.75, cut to 249, and 46 gives
  // 255.3, held at 255.
  EXPECT_EQ(t.red_curve()[45], 249);
  EXPECT_EQ(t.red_curve()[46], 255);
  EXPECT_EQ(t.blue_curve()[255], 255);
  EXPECT_EQ(t.green_percentage(), 1000);
}

TEST(ColorCurveFixed, PowerCurveBendsAndLinearCurveScales) {
  // BuildCurve takes a plain percentage, while Set counts 180 as unchanged: 50 on the linear curve
  // halves, as Set(90) does.
  CColorCurveTable power;
  uint8_t curve[256];
  power.BuildCurve(50, curve);  // exponent 2
  EXPECT_EQ(curve[255], 255);
  EXPECT_EQ(curve[128], 64);  // 255 x (128/255)^2 = 64.25
  power.BuildCurve(0, curve);  // taken as 1: exponent 100
  EXPECT_EQ(curve[254], 172);  // 255 x (254/255)^100 = 172.1
  EXPECT_EQ(curve[128], 0);
  CColorLookupTable lin;
  lin.BuildCurve(50, curve);
  EXPECT_EQ(curve[255], 127);
  EXPECT_EQ(curve[3], 1);
  lin.BuildCurve(-20, curve);  // never wraps below zero
  EXPECT_EQ(curve[200], 0);
}

// A prepared picture: runs in one row at columns 1-2 and 4, key 0.
struct Picture {
  // The second row has one-pixel runs at both edges, so five pixels in all are not key.
  uint16_t px[2 * 6] = {0, 0xFFFF, 0xF800, 0, 0x001F, 0,  //
                        0x07E0, 0, 0, 0, 0, 0xFFFF};
};

TEST(ColorCurveFixed, RemapInPlaceChangesOnlyRunPixels) {
  ASSERT_TRUE(dlist_init(DL_FORMAT_565, 1 << 16));
  CColorLookupTable t;
  t.Set(90, 90, 90);
  Picture pic;
  PreparedShape s = shp_build_prepared(pic.px, 6, 2, 6, 0, 2, 1);
  // The remap overwrites the picture's own bytes, so the comparison below needs this copy.
  std::vector<uint8_t> before = s.bytes();
  t.RemapInPlace(const_cast<ShapeImage*>(s.image()));
  ASSERT_TRUE(shape_image_check(s.image(), s.bytes().size()));
  const ShapeView v(s.image());
  std::vector<uint16_t> seen;
  for (int r = 0; r < v.height; ++r)
    for (const uint8_t* p = v.row(r); ShapeView::count(p) != 0; p = v.next(p))
      for (int i = 0; i < ShapeView::count(p); ++i) seen.push_back(v.pixels(p)[i]);
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x7BEF, 15 << 11, 15, 31 << 5, 0x7BEF}));
  // Header, row table and run headers are as they were.
  EXPECT_EQ(std::vector<uint8_t>(s.bytes().begin(), s.bytes().begin() + 44),
            std::vector<uint8_t>(before.begin(), before.begin() + 44));
  dlist_shutdown();
}

TEST(ColorCurveFixed, CopyRemapWritesAHeldPictureFromOffsetRuns) {
  ASSERT_TRUE(dlist_init(DL_FORMAT_565, 1 << 16));
  CColorLookupTable t;
  t.Set(90, 90, 90);
  Picture pic;
  PreparedShape inl = shp_build_prepared(pic.px, 6, 2, 6, 0, 0, 0);
  PreparedShape off = shp_build_prepared_offsets(pic.px, 6, 2, 6, 0, 0, 0);
  for (const PreparedShape* src : {&inl, &off}) {
    const size_t n = CColorLookupTable::CopyRemapSize(src->image());
    // The 16 extra bytes hold a marker that shows any write past the reported size.
    std::vector<uint8_t> dst(n + 16, 0xAA);
    ASSERT_EQ(t.CopyRemap(src->image(), reinterpret_cast<ShapeImage*>(dst.data())), n);
    ASSERT_TRUE(shape_image_check(dst.data(), n));
    const ShapeView v(reinterpret_cast<const ShapeImage*>(dst.data()));
    // The copy has inline runs whichever form the source used.
    EXPECT_EQ(v.runForm, SHAPE_RUN_INLINE);
    const uint8_t* p = v.row(1);
    EXPECT_EQ(ShapeView::count(p), 1);
    EXPECT_EQ(v.pixels(p)[0], 31 << 5);
    EXPECT_EQ(dst[n], 0xAA);  // nothing past the size it asked for
  }
  EXPECT_EQ(CColorLookupTable::CopyRemapSize(inl.image()), inl.bytes().size());
  dlist_shutdown();
}

}  // namespace
