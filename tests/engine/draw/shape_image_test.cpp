// The prepared image layout, its checker and the builders in tools/shpmake.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/draw/shape_image.h"
#include "tests/engine/draw/draw_fixture.h"

namespace {
using namespace drawtest;

// The builders treat this value as transparent: pixels equal to it end up in no run.
constexpr uint16_t K = 0xF81F;

// 4 x 2: row 0 = [K, 1, 2, K], row 1 = [3, K, K, 4]
const uint16_t kPixels[8] = {K, 1, 2, K, 3, K, K, 4};

TEST(ShapeImage, BuilderLaysOutRunsRelativeToTheHotSpot) {
  // The last two arguments are the hot spot, column 1 and row 2. Row 2 lies below the two-row
  // shape, so the hot spot need not be inside the box.
  PreparedShape s = shp_build_prepared(kPixels, 4, 2, 4, K, 1, 2);
  const auto& b = s.bytes();
  ASSERT_TRUE(shape_image_check(b.data(), b.size()));
  const ShapeView v(s.image());
  EXPECT_EQ(v.runForm, SHAPE_RUN_INLINE);
  EXPECT_EQ(v.width, 4);
  EXPECT_EQ(v.height, 2);
  // The box corner is the negated hot spot, so a shape placed at (x, y) has its top left pixel at
  // (x - 1, y - 2).
  EXPECT_EQ(v.boxX, -1);
  EXPECT_EQ(v.boxY, -2);
  const uint8_t* r0 = v.row(0);
  EXPECT_EQ(ShapeView::count(r0), 2);
  EXPECT_EQ(ShapeView::x(r0), 0);  // column 1 minus hot spot 1
  EXPECT_EQ(v.pixels(r0)[0], 1);
  EXPECT_EQ(v.pixels(r0)[1], 2);
  // A run with count 0 ends the row.
  EXPECT_EQ(ShapeView::count(v.next(r0)), 0);
  const uint8_t* r1 = v.row(1);
  // Each run's x counts from the hot spot, not from the end of the run before: columns 0 and 3
  // become -1 and 2.
  EXPECT_EQ(ShapeView::x(r1), -1);
  EXPECT_EQ(ShapeView::x(v.next(r1)), 2);
  EXPECT_EQ(v.pixels(v.next(r1))[0], 4);
}

TEST(ShapeImage, OffsetFormRefersToTheCallersPixels) {
  std::vector<uint16_t> px(kPixels, kPixels + 8);
  PreparedShape s = shp_build_prepared_offsets(px.data(), 4, 2, 4, K, 0, 0);
  ASSERT_TRUE(shape_image_check(s.bytes().data(), s.bytes().size()));
  const ShapeView v(s.image());
  EXPECT_EQ(v.runForm, SHAPE_RUN_OFFSET);
  // Row 1 starts with the pixel at index 4, and the view returns the caller's own address, so the
  // vector has to outlive every use of the image.
  EXPECT_EQ(v.pixels(v.row(1)), px.data() + 4);
  // Drawn, it reads the pixels as they are at render time.
  Target t;
  fresh_list(DL_FORMAT_565, t);
  dlist_shape(10, 10, s.image(), 0);
  // Changed after the command is recorded but before rendering, to show that recording takes no
  // copy of the pixels. With hot spot (0, 0), index 1 lands at (11, 10).
  px[1] = 0x7777;
  dlist_render();
  EXPECT_EQ(t.at(11, 10), 0x7777);
  EXPECT_EQ(t.at(13, 11), 4);
  EXPECT_EQ(t.at(10, 10), 0);
  dlist_shutdown();
}

TEST(ShapeImage, CheckerRejectsImagesTheWalkersCouldLeave) {
  PreparedShape good = shp_build_prepared(kPixels, 4, 2, 4, K, 0, 0);
  const std::vector<uint8_t> base = good.bytes();
  // Each case damages a fresh copy of one valid image in a single way. The lambdas capture
  // nothing, so they convert to plain function pointers.
  struct Bad {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
  };
  const Bad cases[] = {
      {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(20); }},
      {"cut inside the row table", [](std::vector<uint8_t>& b) { b.resize(SHAPE_OFF_ROWS + 4); }},
      {"cut before the last row's end", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }},
      {"row offset past the end", [](std::vector<uint8_t>& b) { shape_st32(&b[SHAPE_OFF_ROWS], 100000); }},
      {"odd row offset", [](std::vector<uint8_t>& b) { shape_st32(&b[SHAPE_OFF_ROWS], shape_ld32(&b[SHAPE_OFF_ROWS]) + 1); }},
      {"row offset inside the header", [](std::vector<uint8_t>& b) { shape_st32(&b[SHAPE_OFF_ROWS], 8); }},
      {"run count past the end", [](std::vector<uint8_t>& b) {
         // The second table entry leads to row 1, whose first 16-bit word is a run count. 60000
         // pixels of two bytes each reach far beyond this small image.
         shape_st16(&b[shape_ld32(&b[SHAPE_OFF_ROWS + 4])], 60000);
       }},
      {"height beyond the limit", [](std::vector<uint8_t>& b) { shape_st32(&b[SHAPE_OFF_HEIGHT], 40000); }},
      {"height larger than the row table", [](std::vector<uint8_t>& b) { shape_st32(&b[SHAPE_OFF_HEIGHT], 50); }},
      {"hot spot far away", [](std::vector<uint8_t>& b) { shape_st32(&b[SHAPE_OFF_BOX_X], 0x7FFFFFFF); }},
      {"offset form without pixels", [](std::vector<uint8_t>& b) { shape_st32(&b[SHAPE_OFF_RUN_FORM], 1); }},
  };
  // The undamaged image must pass first, otherwise the rejections below would prove nothing about
  // the damage.
  ASSERT_TRUE(shape_image_check(base.data(), base.size()));
  for (const Bad& c : cases) {
    std::vector<uint8_t> b = base;
    c.spoil(b);
    EXPECT_FALSE(shape_image_check(b.data(), b.size())) << c.what;
  }
  EXPECT_FALSE(shape_image_check(nullptr, 100));

  // In the offset form the pixels lie outside the image, so the byte size cannot bound them; the
  // stored pixel count has to.
  std::vector<uint16_t> px(kPixels, kPixels + 8);
  PreparedShape off = shp_build_prepared_offsets(px.data(), 4, 2, 4, K, 0, 0);
  std::vector<uint8_t> b = off.bytes();
  shape_st32(&b[SHAPE_OFF_PIXEL_COUNT], 7);  // the last run (pixel 7) no longer inside
  EXPECT_FALSE(shape_image_check(b.data(), b.size()));
}

TEST(ShapeImage, ShpWriterGivesTheFileLayout) {
  const std::vector<uint8_t> f = shp_write_bytes(kPixels, 4, 2, 4, K, 3, -2);
  // 36 bytes of fixed fields and two 4-byte row offsets make 44, which is also where row 0 must
  // begin.
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(std::memcmp(f.data(), "TLHS", 4), 0);
  EXPECT_EQ(shape_ld32(&f[4]), 0u);
  EXPECT_EQ(shape_ld32(&f[20]), 4u);
  EXPECT_EQ(shape_ld32(&f[24]), 2u);
  // The hot spot is stored with its sign and not negated, unlike the box corner of a prepared
  // image.
  EXPECT_EQ(static_cast<int32_t>(shape_ld32(&f[28])), 3);
  EXPECT_EQ(static_cast<int32_t>(shape_ld32(&f[32])), -2);
  const uint32_t r0 = shape_ld32(&f[36]), r1 = shape_ld32(&f[40]);
  EXPECT_EQ(r0, 44u);
  // Row 0: x 1, count 2, pixels 1 2, then 0xFFFF.
  EXPECT_EQ(shape_ld16(&f[r0]), 1);
  EXPECT_EQ(shape_ld16(&f[r0 + 2]), 2);
  EXPECT_EQ(shape_ld16(&f[r0 + 4]), 1);
  EXPECT_EQ(shape_ld16(&f[r0 + 6]), 2);
  EXPECT_EQ(shape_ld16(&f[r0 + 8]), 0xFFFF);
  // Row 0 takes five 16-bit words: x, count, two pixels and the end mark, so 10 bytes.
  EXPECT_EQ(r1, r0 + 10);
  // File runs put x before the count, and x is the plain column, untouched by the hot spot (3,
  // -2). Row 1 therefore reads 0, 1, 3 for its first run and 3, 1, 4 for its second.
  EXPECT_EQ(shape_ld16(&f[r1]), 0);
  EXPECT_EQ(shape_ld16(&f[r1 + 2]), 1);
  EXPECT_EQ(shape_ld16(&f[r1 + 4]), 3);
  EXPECT_EQ(shape_ld16(&f[r1 + 6]), 3);
  EXPECT_EQ(shape_ld16(&f[r1 + 10]), 4);
  EXPECT_EQ(shape_ld16(&f[r1 + 8]), 1);
  EXPECT_EQ(shape_ld16(&f[f.size() - 2]), 0xFFFF);
}

}  // namespace
