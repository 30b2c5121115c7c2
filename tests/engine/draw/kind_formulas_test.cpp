// Each kind's pixel formula on a one-pixel shape over a known target pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/draw/dlist_internal.h"
#include "engine/draw/shade.h"
#include "tests/engine/draw/draw_fixture.h"

namespace {
using namespace drawtest;

// Queues commands of the different drawing kinds, renders them into a target whose earlier pixels
// are known, and compares the result with written-out values, the shade and alpha tables, or the
// saturation mask rule. Single-pixel cases go through run_case; the tests after them cover clips,
// images, glyphs and the installing of blitters, and the last group sweeps nearly the whole range
// of 16-bit pixels at each lane width and format. A test starts the list, queues, renders, resets
// before it queues more, and shuts down. The list, the installed blitters and the lane width are
// shared by all tests, so whatever one changes has to be set back.
constexpr int X = 100, Y = 50;

// Source, target and want are in the list's own format, but a colour passed to a queue function is
// always 565, even in a 555 case: fill(0xFFFF) there wants 0x7FFF.
struct Case {
  const char* what;
  int format;
  uint16_t source;  // the shape's one pixel
  uint16_t target;  // the target pixel before
  int level;  // shade level when queued (-1 none)
  // Called with the one-pixel shape while the shade level is in force. The rectangle kinds ignore
  // the shape, so their cases leave source at 0.
  std::function<void(const ShapeImage*)> queue;
  uint16_t want;
};

// Runs one case on a list and target of its own, so no command, level or pixel carries over to the
// next.
void run_case(const Case& c) {
  Target t;
  fresh_list(c.format, t);
  t.at(X, Y) = c.target;
  // A non-zero neighbour, so a blitter that writes one pixel too many shows up even if it writes
  // black.
  t.at(X + 1, Y) = 0x1111;
  PreparedShape s = solid_shape(1, 1, c.source);
  dlist_set_shade_level(c.level);
  c.queue(s.image());
  // The level is taken off before rendering, so a shaded result proves that it was recorded when
  // the command was queued.
  dlist_set_shade_level(-1);
  dlist_render();
  dlist_reset();
  EXPECT_EQ(t.at(X, Y), c.want) << c.what << std::hex << " got 0x" << t.at(X, Y) << " want 0x" << c.want;
  EXPECT_EQ(t.at(X + 1, Y), 0x1111) << c.what << ": drew beside the shape";
  EXPECT_TRUE(t.guards_intact());
  dlist_shutdown();
}

auto copy = [](const ShapeImage* s) { dlist_shape(X, Y, s, 0); };
// 0x10000 is a scale of 1.0 in 16.16 fixed point, so the one source pixel still covers exactly one
// target pixel.
auto copy_scaled = [](const ShapeImage* s) { dlist_shape_scaled(X, Y, s, 0, 0x10000, 0x10000); };
auto add = [](const ShapeImage* s) { dlist_shape_add(X, Y, s, 0); };
auto add_scaled = [](const ShapeImage* s) { dlist_shape_add_scaled(X, Y, s, 0, 0x10000, 0x10000); };
auto sub = [](const ShapeImage* s) { dlist_shape_sub(X, Y, s, 0); };
auto grey = [](const ShapeImage* s) { dlist_shape_grey(X, Y, s, 0); };
// Returns a function that holds its own copy of the argument, so the table can keep it after this
// call has ended. The makers below work the same way.
auto alpha = [](uint8_t a) { return [a](const ShapeImage* s) { dlist_shape_alpha(X, Y, s, 0, a); }; };
auto alpha_scaled = [](uint8_t a) {
  return [a](const ShapeImage* s) { dlist_shape_alpha_scaled(X, Y, s, 0, 0x10000, 0x10000, a); };
};
// fresh_list leaves the depth rows null, and the case using this still expects the blended pixel,
// not an untouched target.
auto alpha_depth_scaled = [](uint8_t a) {
  return [a](const ShapeImage* s) { dlist_shape_alpha_depth_scaled(X, Y, s, 0, 0x10000, 0x10000, a, 2, 0); };
};
auto fill = [](uint16_t c) { return [c](const ShapeImage* s) { dlist_shape_fill(X, Y, s, 0, c); }; };
auto wash = [](uint16_t c) { return [c](const ShapeImage* s) { dlist_shape_wash(X, Y, s, 0, c); }; };
auto tint = [](uint16_t c) { return [c](const ShapeImage* s) { dlist_shape_tinted(X, Y, s, 0, c); }; };
auto amap = [](uint16_t c) { return [c](const ShapeImage* s) { dlist_shape_alpha_map(X, Y, s, 0, c); }; };
auto rect = [](uint16_t c) { return [c](const ShapeImage*) { dlist_fill_rect(X, Y, 1, 1, 0, c); }; };
auto half = [](uint16_t c) { return [c](const ShapeImage*) { dlist_blend_rect(X, Y, 1, 1, 0, c); }; };

constexpr int F5 = DL_FORMAT_565, F1 = DL_FORMAT_555;

TEST(KindFormulas, EachKindGivesItsPixel) {
  // Halving shows which table a kind uses. White at 16/32 through the shade tables is 0x7BCF, with
  // green 30, while the alpha tables give 0x7BEF, with green 31. Averages clear the lowest bit of
  // each channel first, so white with white is 0xF7DE and not 0xFFFF. In the 565 sub case 0x8410 -
  // 0x0011 = 0x83FF; blue had to borrow, so it is cleared and 0x83E0 is left, with green one lower
  // than it was.
  const Case cases[] = {
      {"copy", F5, 0x1234, 0xFFFF, -1, copy, 0x1234},
      {"copy shaded 16/32 of red", F5, 0xF800, 0, 16, copy, 0x7800},
      {"copy shaded 16/32 of white", F5, 0xFFFF, 0, 16, copy, 0x7BCF},
      {"scaled copy at unit scale", F1, 0x2345, 0, -1, copy_scaled, 0x2345},
      {"fill stores the colour", F5, 0x1234, 0, -1, fill(0xABCD), 0xABCD},
      {"fill in 555 loses the lowest green bit", F1, 0x1234, 0, -1, fill(0xFFFF), 0x7FFF},
      {"fill colour shaded at queue time", F5, 0x1234, 0, 16, fill(0xF800), 0x7800},
      {"add: blue overflow saturates blue and carries into green", F5, 0x001F, 0x0001, -1, add, 0x003F},
      {"add: red saturates", F5, 0xF800, 0x0800, -1, add, 0xF800},
      {"add: no overflow is the sum", F5, 0x0841, 0x1082, -1, add, 0x18C3},
      {"add 555: green saturates and its carry reaches red", F1, 0x03E0, 0x0020, -1, add, 0x07E0},
      {"scaled add shades its source", F5, 0xF800, 0x0000, 16, add_scaled, 0x7800},
      {"sub: no borrow is the difference", F5, 0x0841, 0x18C3, -1, sub, 0x1082},
      {"sub: borrowing blue becomes 0 and takes one from green", F5, 0x0011, 0x8410, -1, sub, 0x83E0},
      {"sub 555: borrowing red becomes 0", F1, 0x0400, 0x0021, -1, sub, 0x0021 & 0x03FF},
      {"sub of equal pixels is black", F1, 0x5294, 0x5294, -1, sub, 0x0000},
      {"alpha 0 leaves the target", F5, 0xFFFF, 0x1234, -1, alpha(0), 0x1234},
      {"alpha n copies the source", F5, 0x1234, 0xFFFF, -1, alpha(32), 0x1234},
      {"alpha above n is clamped to n", F1, 0x1234, 0x7FFF, -1, alpha(200), 0x1234},
      {"alpha 16 of white over black (alpha tables)", F5, 0xFFFF, 0x0000, -1, alpha(16), 0x7BEF},
      {"scaled alpha blends through the shade tables", F5, 0xFFFF, 0x0000, -1, alpha_scaled(16), 0x7BCF},
      {"depth-tested scaled alpha uses the alpha tables", F5, 0xFFFF, 0x0000, -1, alpha_depth_scaled(16), 0x7BEF},
      {"alpha with a shade level darkens only the shape's share", F5, 0xF800, 0x0000, 16, alpha(32), 0x7800},
      {"wash: white with white", F5, 0x0000, 0xFFFF, -1, wash(0xFFFF), 0xF7DE},
      {"wash: black with white", F5, 0x1234, 0x0000, -1, wash(0xFFFF), 0x7BEF},
      {"wash 555: white with white", F1, 0x0000, 0x7FFF, -1, wash(0xFFFF), 0x7BDE},
      {"wash 555: black with white", F1, 0x0000, 0x0000, -1, wash(0xFFFF), 0x3DEF},
      {"tint averages the shape with the colour", F5, 0xFFFF, 0x1234, -1, tint(0xFFFF), 0xF7DE},
      {"tint 555 of black", F1, 0x0000, 0x1234, -1, tint(0xFFFF), 0x3DEF},
      {"grey of white without a level is 29", F5, 0xFFFF, 0, -1, grey, 29 << 11 | 58 << 5 | 29},
      {"grey 555 of white", F1, 0x7FFF, 0, -1, grey, 29 << 10 | 29 << 5 | 29},
      {"grey at level 0 is black", F5, 0xFFFF, 0x1234, 0, grey, 0},
      {"alpha map index 31 gives the colour exactly", F5, 0x001F, 0xFFFF, -1, amap(0xA5F3), 0xA5F3},
      {"alpha map index 0 leaves the target", F5, 0x0000, 0x1234, -1, amap(0xA5F3), 0x1234},
      {"alpha map colour converted, not shaded", F1, 0x001F, 0x7FFF, -1, amap(0xFFFF), 0x7FFF},
      {"alpha map with level 0 lowers the alpha to 0", F5, 0x001F, 0x1234, 0, amap(0xFFFF), 0x1234},
      {"rect fills", F5, 0, 0x1234, -1, rect(0xFFFF), 0xFFFF},
      {"rect colour shaded by the level", F5, 0, 0x1234, 16, rect(0xFFFF), 0x7BCF},
      {"half rect white with white", F5, 0, 0xFFFF, -1, half(0xFFFF), 0xF7DE},
      {"half rect 555 black with white", F1, 0, 0x0000, -1, half(0xFFFF), 0x3DEF},
  };
  for (const Case& c : cases) run_case(c);
}

// The 50% rectangle pairs pixels in words: an odd start and width must come
// out the same pixel by pixel.
TEST(KindFormulas, HalfRectAveragesEveryPixelOfAnOddWindow) {
  Target t;
  fresh_list(DL_FORMAT_565, t);
  // The largest value is 19 * 0x0C63 = 0xEB59, so nothing wraps and the 20 pixels all differ.
  for (int x = 0; x < 20; ++x) t.at(x, 3) = static_cast<uint16_t>(x * 0x0C63);
  dlist_blend_rect(3, 3, 7, 1, 0, 0x8410);
  dlist_render();
  for (int x = 0; x < 20; ++x) {
    const uint16_t d = static_cast<uint16_t>(x * 0x0C63);
    // Clearing the lowest bit of each channel keeps the shift from moving it into the channel
    // below, and the sum is an int, so red's carry is not lost. At x = 3, d is 0x2529: 0x2508 +
    // 0x8410 = 0xA918, halved to 0x548C.
    const uint16_t want = x >= 3 && x < 10 ? static_cast<uint16_t>(((d & 0xF7DE) + (0x8410 & 0xF7DE)) >> 1) : d;
    EXPECT_EQ(t.at(x, 3), want) << x;
  }
  dlist_shutdown();
}

// A picture as wide as a target whose rows lie end to end is drawn in one
// move: cut at the top, the bottom or both, it still takes exactly the rows
// inside the clip, and a clip at the sides goes row by row.
TEST(KindFormulas, FullWidthImageOnAnUnpaddedTargetTakesExactlyTheClippedRows) {
  constexpr int W = DL_SCREEN_W, H = DL_SCREEN_H, kGuardRows = 2;
  // Rows lie end to end with no side guards, so only the two spare rows above and below can catch
  // a move that runs too far.
  std::vector<uint16_t> block(static_cast<size_t>(W) * (H + 2 * kGuardRows), kGuardValue);
  uint16_t* const target = block.data() + kGuardRows * W;
  std::vector<uint16_t> px(static_cast<size_t>(W) * 100);
  // The factor 7 is odd and there are 64000 pixels, fewer than 65536, so no two values are equal
  // and a copy shifted by any amount is noticed.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(i * 7 + 1);
  // The order here is y, top, bottom, left, right, unlike the arguments of dlist_set_clip. Right
  // and bottom are exclusive.
  struct Clip {
    int y, top, bottom, left, right;
  };
  // The picture is 100 rows high. At y = -20 its rows 20 to 99 show, at 430 only the first 50 fit,
  // and the clip from 40 to 70 with y = 10 leaves rows 30 to 59. The last case cuts the sides, so
  // the rows can't go as one block.
  const Clip kClips[] = {{-20, 0, H, 0, W}, {430, 0, H, 0, W}, {10, 40, 70, 0, W}, {10, 0, H, 3, W - 5}};
  for (const Clip& k : kClips) {
    std::fill(target, target + static_cast<size_t>(W) * H, uint16_t{0});
    dlist_init(DL_FORMAT_565, 0x10000);
    dlist_set_target(target, W * 2);
    dlist_set_clip(1, k.left, k.top, k.right, k.bottom);
    dlist_image(0, k.y, W, 100, px.data(), 0);
    dlist_render();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool inside = y >= k.y && y < k.y + 100 && y >= k.top && y < k.bottom && x >= k.left && x < k.right;
        const uint16_t want = inside ? px[static_cast<size_t>(y - k.y) * W + x] : 0;
        ASSERT_EQ(target[static_cast<size_t>(y) * W + x], want) << x << "," << y << " image at " << k.y;
      }
    // Walks the upper guard rows from the front of the block and the lower ones from its end, in
    // step.
    for (int i = 0; i < kGuardRows * W; ++i) {
      ASSERT_EQ(block[i], kGuardValue) << "above, " << i;
      ASSERT_EQ(block[block.size() - 1 - i], kGuardValue) << "below, " << i;
    }
    dlist_shutdown();
  }
}

// The image starts at x = -1 and so loses its first column, while the clip takes its last row; the
// part is read from a picture whose rows are longer than the window.
TEST(KindFormulas, RawImageCopiesOrShadesItsRows) {
  Target t;
  fresh_list(DL_FORMAT_565, t);
  std::vector<uint16_t> px(5 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(0xF800 | i);
  dlist_set_clip(1, 0, 0, 640, 11);  // cut off the last image row
  dlist_image(-1, 8, 5, 4, px.data(), 0);
  // Turned off before rendering, yet row 11 must stay black: the image keeps the clip it was
  // queued with.
  dlist_set_clip(0, 0, 0, 0, 0);
  // Part of a picture with a longer row: the window 2 x 2 at source (1, 1).
  dlist_set_shade_level(16);
  dlist_image_part(20, 20, 2, 2, 1, 1, 5, px.data(), 0);
  dlist_set_shade_level(-1);
  dlist_render();
  for (int y = 8; y < 12; ++y)
    for (int x = -1; x < 4; ++x) {
      // Column -1 lies in the guard band, which guards_intact checks further down.
      if (x < 0) continue;
      const uint16_t want = y < 11 ? px[(y - 8) * 5 + (x + 1)] : 0;
      EXPECT_EQ(t.at(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(t.at(4, 8), 0);
  // With rows of 5 pixels, source (1, 1) is px[6] and source (2, 2), the window's far corner, is
  // px[12].
  EXPECT_EQ(t.at(20, 20), shade_px(shade_table(16), px[6]));
  EXPECT_EQ(t.at(21, 21), shade_px(shade_table(16), px[12]));
  EXPECT_EQ(t.at(22, 20), 0);
  EXPECT_TRUE(t.guards_intact());
  dlist_shutdown();
}

TEST(KindFormulas, PictureBlockShowsThePictureAtItsScrollOffset) {
  Target t;
  fresh_list(DL_FORMAT_565, t);
  std::vector<uint16_t> pic(8 * 6);
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<uint16_t>(i + 1);
  BlockPicture rec{pic.data(), 2, 1, 8, 8, 6};
  // Target (X, Y) shows picture (X + 2, Y + 1); the window is (0,0)-(10,10),
  // and the picture ends at column 5, row 4 of the target.
  dlist_block(0, 0, 10, 10, 0, &rec);
  dlist_render();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The window is larger than what is left of the picture, so both the shown part and the
      // untouched rest are tested. Target (0, 0) shows pic[10], which is 11, and (5, 4) shows the
      // last pixel, 48.
      const bool inside = x + 2 < 8 && y + 1 < 6;
      EXPECT_EQ(t.at(x, y), inside ? pic[(y + 1) * 8 + x + 2] : 0) << x << "," << y;
    }
  dlist_shutdown();
}

// The set points into the caller's vector and copies nothing, so bits has to outlive the set and
// must not be resized while it is in use.
GlyphSet glyph_set(std::vector<uint8_t>& bits, int count, int bytesPerRow, int width, int height) {
  GlyphSet g;
  g.count = count;
  g.bytesPerRow = bytesPerRow;
  g.width = width;
  g.height = height;
  g.bits = bits.data();
  return g;
}

TEST(KindFormulas, GlyphsDrawTheirSetBitsMostSignificantFirst) {
  Target t;
  fresh_list(DL_FORMAT_565, t);
  // Two glyphs of 2 rows x 2 bytes; the data ends exactly at the last row so
  // a read of four bytes per row would leave it (ASan sees that).
  auto* bits = new uint8_t[8]{0x80, 0x01, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x02};
  GlyphSet g;
  g.count = 2;
  g.bytesPerRow = 2;
  g.width = 16;
  g.height = 2;
  g.bits = bits;
  dlist_glyph(10, 10, &g, 0, 0, 0xFFFF);
  dlist_glyph(30, 10, &g, 0, 1, 0xF800);
  dlist_glyph(50, 10, &g, 0, 2, 0xFFFF);  // index = count: nothing
  dlist_render();
  // Glyph 0 has 0x80 0x01 in its top row, which is columns 0 and 15, so x = 10 and 25. Glyph 1
  // starts at byte 4: 0xC0 sets columns 0 and 1, and the 0x02 ending its second row is column 14,
  // so x = 44.
  EXPECT_EQ(t.at(10, 10), 0xFFFF);
  EXPECT_EQ(t.at(11, 10), 0);
  EXPECT_EQ(t.at(25, 10), 0xFFFF);
  EXPECT_EQ(t.at(30, 10), 0xF800);
  EXPECT_EQ(t.at(31, 10), 0xF800);
  EXPECT_EQ(t.at(44, 11), 0xF800);
  for (int x = 50; x < 66; ++x) EXPECT_EQ(t.at(x, 10), 0);
  delete[] bits;
  dlist_shutdown();
}

TEST(KindFormulas, GlyphWiderThan32DrawsNoColumnPastBit31AndShadesAsOpacity) {
  Target t;
  fresh_list(DL_FORMAT_565, t);
  // One row of six full bytes, so all 48 columns have their bit set and only the 32-column limit
  // can leave x = 32 and 47 black.
  std::vector<uint8_t> bits(6, 0xFF);
  GlyphSet g = glyph_set(bits, 1, 6, 48, 1);
  t.at(5, 0) = 0xFFFF;
  dlist_set_shade_level(16);
  dlist_glyph(0, 0, &g, 0, 0, 0xF800);
  dlist_set_shade_level(-1);
  dlist_render();
  // Opacity 16/32: scale(16, d) + the colour shaded by 16.
  const uint16_t under = scale_px(alpha_table(16), 0xFFFF);
  EXPECT_EQ(t.at(5, 0), static_cast<uint16_t>(under + 0x7800));
  // The target is black here, so only the shaded colour remains: red 31 becomes 15, which is
  // 0x7800.
  EXPECT_EQ(t.at(31, 0), 0x7800);
  EXPECT_EQ(t.at(32, 0), 0);
  EXPECT_EQ(t.at(47, 0), 0);
  dlist_shutdown();
}

TEST(KindFormulas, ScaledOutlineDrawsNothingAndEveryKindIsInstalledAtStartUp) {
  // The special kinds come with the list's start-up, whatever else the
  // program links: take them out first so only that start-up can put them back.
  for (int k : {DK_PLANE, DK_DISPLACE, DK_OUTLINE, DK_MASKED, DK_ROTATED, DK_DISPLACE_SHIFTED_DEPTH_SCALED})
    blit_set_kind(k, nullptr);
  EXPECT_FALSE(blit_kind_built(DK_ROTATED));
  Target t;
  // Starting the list has to bring back the kinds taken out above; the loop over DL_KINDS further
  // down checks that.
  fresh_list(DL_FORMAT_565, t);
  PreparedShape s = solid_shape(3, 3, 0x1234);
  dlist_shape_outline_scaled(5, 5, s.image(), 0, 0x10000, 0x10000, 0xFFFF);
  dlist_render();
  // The area reaches two pixels beyond the 3 x 3 shape at (5, 5), so an outline around it would be
  // seen as well.
  for (int y = 3; y < 10; ++y)
    for (int x = 3; x < 10; ++x) EXPECT_EQ(t.at(x, y), 0);
  for (int k = 0; k < DL_KINDS; ++k) EXPECT_TRUE(blit_kind_built(k)) << k;
  // A later module installs a blitter; its depth twin that shares it follows.
  static int calls = 0;
  blit_set_kind(DK_OUTLINE, [](const DrawCommand&) { ++calls; });
  EXPECT_TRUE(blit_kind_built(DK_OUTLINE_DEPTH));
  // Drops the scaled outline queued earlier, so the next render holds just the one command to be
  // counted.
  dlist_reset();
  dlist_shape_outline(5, 5, s.image(), 0, 0xFFFF);
  dlist_render();
  EXPECT_EQ(calls, 1);
  blit_set_kind(DK_OUTLINE, nullptr);
  EXPECT_FALSE(blit_kind_built(DK_OUTLINE_DEPTH));
  dlist_shutdown();
  // Starting the list again replaces the removed outline blitter, so later tests don't find it
  // missing.
  fresh_list(DL_FORMAT_565, t);
  EXPECT_TRUE(blit_kind_built(DK_OUTLINE_DEPTH));
  dlist_shutdown();
}

}  // namespace

namespace {

// A 256 x 256 shape holding every pixel value once (no transparent key in
// the way: the key is a value the test never needs).
struct AllPixels {
  std::vector<uint16_t> px = std::vector<uint16_t>(65536);
  PreparedShape shape;
  AllPixels() {
    // The counter is wider than a pixel because a 16-bit one would wrap to 0 before reaching 65536
    // and the loop would not end.
    for (uint32_t i = 0; i < 65536; ++i) px[i] = static_cast<uint16_t>(i);
    // The key 0xFFFF makes the last pixel, at (255, 255), transparent. The sweeps below therefore
    // stop at p < 65535.
    shape = shp_build_prepared(px.data(), 256, 256, 256, 0xFFFF, 0, 0);
  }
};

// The blend kinds' fast forms against the tables over every pixel value, at
// every lane width the CPU has, over a random target.
template <class Body>
void each_width_and_format(Body&& body) {
  for (int lanes : {8, 16, 32}) {
    if (blit_set_lane_width(lanes) != lanes) continue;  // the CPU has no such lanes
    for (int format : {DL_FORMAT_565, DL_FORMAT_555}) {
      Target t;
      fresh_list(format, t);
      body(lanes, format, t);
      dlist_shutdown();
    }
  }
  // The width is not part of the list and survives its shutdown, so the last one tried must not
  // stay in force for other tests.
  blit_set_lane_width(0);
}

// Fills the 256 x 256 corner with pseudo-random pixels and returns a copy, since drawing
// overwrites the values that the expectations need. Pixel i sits where AllPixels has value i, so
// source p always lands on under[p]. The seed is advanced in place: each call gives new pixels,
// yet every run repeats the same ones.
std::vector<uint16_t> random_under(Target& t, uint32_t& seed) {
  std::vector<uint16_t> under(65536);
  for (uint32_t i = 0; i < 65536; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The upper half is used because the low bits of such a generator repeat after very short
    // periods.
    under[i] = static_cast<uint16_t>(seed >> 16);
    t.at(i % 256, i / 256) = under[i];
  }
  return under;
}

TEST(KindFormulas, AlphaOfEveryPixelAtEveryLevelMatchesTheAlphaTables) {
  AllPixels all;
  uint32_t seed = 54321;
  each_width_and_format([&](int lanes, int format, Target& t) {
    // Both ends are included: 0 gives the shape no weight and 32 gives the target none. The two
    // weights always add up to 32.
    for (int a = 0; a <= 32; a += 1) {
      const std::vector<uint16_t> under = random_under(t, seed);
      dlist_shape_alpha(0, 0, all.shape.image(), 0, static_cast<uint8_t>(a));
      dlist_render();
      dlist_reset();
      for (uint32_t p = 0; p < 65535; ++p)
        ASSERT_EQ(t.at(p % 256, p / 256), static_cast<uint16_t>(scale_px(alpha_table(a), static_cast<uint16_t>(p)) +
                                                                scale_px(alpha_table(32 - a), under[p])))
            << "lanes " << lanes << " format " << format << " level " << a << " pixel " << p << " over " << under[p];
    }
  });
}

TEST(KindFormulas, AddAndSubOfRandomPairsSaturateByTheMaskRule) {
  AllPixels all;
  uint32_t seed = 12345;
  each_width_and_format([&](int lanes, int format, Target& t) {
    // Each round draws new targets, so a source value meets four of them per operation in each
    // pairing.
    for (int round = 0; round < 4; ++round) {
      for (bool add : {true, false}) {
        const std::vector<uint16_t> under = random_under(t, seed);
        if (add) dlist_shape_add(0, 0, all.shape.image(), 0);
        else dlist_shape_sub(0, 0, all.shape.image(), 0);
        dlist_render();
        dlist_reset();
        for (uint32_t p = 0; p < 65535; ++p) {
          // Held in 32 bits so that the carry out of red, at bit 16 in 565, survives the addition.
          const uint32_t s = p, d = under[p];
          uint32_t want;
          if (add) {
            const uint32_t sum = d + s;
            // XOR of both operands with the sum leaves the carry into each bit. Shifted by 5, the
            // carry out of blue is bit 0; green's and red's are bits 6 and 11 in 565, 5 and 10 in
            // 555. For 0x001F + 0x0001 the sum is 0x0020, the XOR 0x003E and the pattern 1, so
            // blue is filled and 0x003F results.
            want = (sum | add_mask_by_rule(format == DL_FORMAT_565, ((s ^ d ^ sum) >> 5) & 0xFFF)) & 0xFFFF;
          } else if (format == DL_FORMAT_565) {
            // In 565 a borrow by red leaves the 16-bit word, so 1 is added when d < s to make it
            // show at bit 0. For 0x0000 - 0x0800, r is 0xF801 and the pattern has bit 0 set; red
            // is cleared and 0x0001 remains.
            const uint32_t r = ((d - s) + (d < s ? 1 : 0)) & 0xFFFF;
            want = r & sub_mask_by_rule(true, (d ^ s ^ r) & 0xFFF);
          } else {
            // In 555 red ends at bit 14, so its borrow shows at bit 15, which is bit 10 of the
            // shifted pattern, and nothing has to be added.
            const uint32_t r = (d - s) & 0xFFFF;
            want = r & sub_mask_by_rule(false, ((d ^ s ^ r) >> 5) & 0xFFF);
          }
          ASSERT_EQ(t.at(p % 256, p / 256), want)
              << "lanes " << lanes << " format " << format << " " << (add ? "add" : "sub") << " " << s << " " << d;
        }
      }
    }
  });
}

}  // namespace
