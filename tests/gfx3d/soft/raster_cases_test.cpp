// Small hand-made polygons through the four rasterizers: the row and span
// rules at their edges, depth, clipping, guards and bad set-up.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "tests/gfx3d/soft/raster_fixture.h"

namespace {

using namespace rastertest;

constexpr int kW = 20, kH = 12;
// A pixel counts as drawn in touched() once it no longer holds both this colour and the depth
// below, so a face drawn in 0x5555 at depth 0x7FFF would go unnoticed.
constexpr uint16_t kBackground = 0x5555;
// The largest depth that is still positive as a signed 16-bit value, so a depth clamped to 0 to
// 32767 passes against it in a signed or an unsigned compare.
constexpr uint16_t kFar = 0x7FFF;

using RastFn = void (*)(const RasterVertex*, int);

struct NamedRast {
  const char* name;
  RastFn fn;
};

// The order matters: the far-off-screen test uses an entry's position here to pick the matching
// refmodel::Kind.
const NamedRast kAll[] = {{"textured", rast_textured},
                          {"textured_alpha", rast_textured_alpha},
                          {"gouraud", rast_gouraud},
                          {"additive", rast_additive}};

class RasterCases : public ::testing::Test {
 protected:
  Target target{kW, kH};
  std::vector<uint16_t> shadeA = std::vector<uint16_t>(32 * 256),
                        shadeB = std::vector<uint16_t>(32 * 256),
                        colourTable = std::vector<uint16_t>(8 * 4096);
  std::vector<uint16_t> texels = std::vector<uint16_t>(4, 0x1234);

  // The tests that loop over the rasterizers also call this by hand, so that the pixels, clip,
  // buffers and texture left by one rasterizer do not reach the next.
  void SetUp() override {
    std::fill(target.colour.begin(), target.colour.end(), kBackground);
    std::fill(target.depth.begin(), target.depth.end(), kFar);
    // All 32 light rows are alike: A returns a texel's high byte in place and B its low byte, so
    // the sum is the texel itself, 0x1200 + 0x34 = 0x1234, whatever the light.
    for (int L = 0; L < 32; ++L)
      for (int i = 0; i < 256; ++i) {
        shadeA[L * 256 + i] = (uint16_t)(i << 8);
        shadeB[L * 256 + i] = (uint16_t)i;
      }
    rast_init();
    rast_set_format(kW, kH, RAST_FORMAT_565);
    // The pitch goes over in bytes: 20 + 2 * 5 + 3 = 33 elements make 66.
    rast_set_color_buffer(target.colourAt0(), target.pitchElems * 2);
    rast_set_depth_buffer(target.depthAt0());
    rast_set_clip(0, 0, kW - 1, kH - 1);
    rast_set_tables(shadeA.data(), shadeB.data(), colourTable.data());
    // Width mask 1, shift 1 and height mask 1 describe a 2 by 2 texture, which the four texels
    // just fill.
    ASSERT_TRUE(rast_set_texture(texels.data(), 1, 1, false, 1));
  }

  // A polygon of one colour and depth; the colour word suits each rasterizer.
  static std::vector<RasterVertex> poly(std::initializer_list<std::pair<int, int>> pts,
                                        int32_t depth, RastFn fn) {
    std::vector<RasterVertex> v;
    // Textured faces take the word as a light value, and 255 << 16 shifted down by 19 gives the
    // last shade row, 31. The others take red, green and blue from bits 8, 16 and 24 up, and F8,
    // FC, F8 pack to 0xFFFF in 5-6-5.
    const bool textured = fn == rast_textured || fn == rast_textured_alpha;
    for (auto [x, y] : pts)
      v.push_back({x, y, depth, 0, 0,
                   textured ? 255u << 16 : (0xF8u << 8 | 0xFCu << 16 | 0xF8u << 24), 255});
    return v;
  }
  // The count leaves out the closing copy: three vertices give four records and a count of 3.
  static void draw(RastFn fn, const std::vector<RasterVertex>& v) {
    const std::vector<RasterVertex> rec = closed(v);
    fn(rec.data(), (int)v.size());
  }

  // Depth is checked too, so a pixel still counts when drawing leaves its colour as it was.
  // Coordinates may reach kGuard pixels outside the target, but no further.
  bool touched(int x, int y) {
    return target.c(x, y) != kBackground || target.d(x, y) != kFar;
  }
  int touchedRows() {
    int rows = 0;
    for (int y = -kGuard; y < kH + kGuard; ++y) {
      bool any = false;
      for (int x = -kGuard; x < kW + kGuard; ++x) any |= touched(x, y);
      rows += any;
    }
    return rows;
  }
  // On an untouched row first and last stay at -1000, a column that is never scanned, so comparing
  // them with a real column fails.
  int touchedInRow(int y, int* first, int* last) {
    int count = 0;
    *first = *last = -1000;
    for (int x = -kGuard; x < kW + kGuard; ++x)
      if (touched(x, y)) {
        if (!count) *first = x;
        *last = x;
        ++count;
      }
    return count;
  }
};

TEST_F(RasterCases, PolygonOnOneRowDrawsThatRow) {
  for (const NamedRast& r : kAll) {
    SetUp();
    // In the reference model each chain starts at the far end of its flat edge: one at x = 14, the
    // other at x = 9, which gives a span. Starting both at the shared vertex, x = 2, would leave
    // it empty.
    draw(r.fn, poly({{2, 5}, {9, 5}, {14, 5}}, 100, r.fn));
    EXPECT_EQ(touchedRows(), 1) << r.name;
    int first, last;
    EXPECT_GT(touchedInRow(5, &first, &last), 0) << r.name;
  }
}

TEST_F(RasterCases, SpanWhoseEndsMeetDrawsNothing) {
  for (const NamedRast& r : kAll) {
    // A vertical sliver: xl = xr on every row.
    SetUp();
    draw(r.fn, poly({{6, 1}, {6, 9}, {6, 4}}, 100, r.fn));
    EXPECT_EQ(touchedRows(), 0) << r.name;
    // A wide polygon clipped to one column: the clipped ends meet.
    SetUp();
    // The ends 2 and 15 both become 7. The check for an empty span comes after clipping, so even
    // the rasterizers that include the right end draw nothing in a clip one column wide.
    rast_set_clip(7, 0, 7, kH - 1);
    draw(r.fn, poly({{2, 2}, {15, 2}, {15, 8}, {2, 8}}, 100, r.fn));
    EXPECT_EQ(touchedRows(), 0) << r.name;
  }
}

TEST_F(RasterCases, OnlyGouraudLeavesTheRightEndUndrawn) {
  for (const NamedRast& r : kAll) {
    SetUp();
    // The span runs from 3 to 9 on every row: six pixels without the right end, seven with it. Row
    // 4 is read because it lies clear of the top and bottom edges.
    draw(r.fn, poly({{3, 2}, {9, 2}, {9, 6}, {3, 6}}, 100, r.fn));
    int first, last;
    touchedInRow(4, &first, &last);
    EXPECT_EQ(first, 3) << r.name;
    EXPECT_EQ(last, r.fn == rast_gouraud ? 8 : 9) << r.name;
  }
}

TEST_F(RasterCases, BothWindingsDrawTheSamePixels) {
  for (const NamedRast& r : kAll) {
    SetUp();
    draw(r.fn, poly({{1, 1}, {15, 3}, {11, 10}, {3, 8}}, 100, r.fn));
    const std::vector<uint16_t> cw = target.colour;
    SetUp();
    // The same vertices in reverse order, so the chain that was on the left is now on the right
    // and the span ends must be sorted before drawing.
    draw(r.fn, poly({{3, 8}, {11, 10}, {15, 3}, {1, 1}}, 100, r.fn));
    EXPECT_EQ(target.colour, cw) << r.name;
  }
}

TEST_F(RasterCases, RowsOutsideTheClipAndTheGuardsStayUntouched) {
  for (const NamedRast& r : kAll) {
    SetUp();
    rast_set_clip(4, 3, 12, 7);
    // Far larger than the target and its guards.
    draw(r.fn, poly({{-30, -30}, {50, -20}, {45, 40}, {-25, 35}}, 100, r.fn));
    for (int y = -kGuard; y < kH + kGuard; ++y)
      for (int x = -kGuard; x < kW + kGuard; ++x) {
        const bool inside = x >= 4 && x <= 12 && y >= 3 && y <= 7;
        // Clip bounds are inclusive, but a Gouraud span cut at column 12 still leaves out its
        // right end, so it stops at 11.
        const bool drawnAllowedCol = r.fn == rast_gouraud ? x < 12 : true;
        EXPECT_EQ(touched(x, y), inside && drawnAllowedCol) << r.name << " " << x << "," << y;
      }
    // Wholly above the clip: nothing at all.
    SetUp();
    // The polygon's lowest vertex is on row 5, one above the first row of the clip.
    rast_set_clip(0, 6, kW - 1, kH - 1);
    draw(r.fn, poly({{2, 0}, {15, 1}, {9, 5}}, 100, r.fn));
    EXPECT_EQ(touchedRows(), 0) << r.name;
  }
}

TEST_F(RasterCases, ClipWiderThanTheTargetStopsAtTheTarget) {
  for (const NamedRast& r : kAll) {
    SetUp();
    // The guards show a write outside the target. Pixels inside are not checked here, only that
    // none outside changes.
    rast_set_clip(-100, -100, 1000, 1000);
    draw(r.fn, poly({{-30, -30}, {50, -20}, {45, 40}, {-25, 35}}, 100, r.fn));
    for (int y = -kGuard; y < kH + kGuard; ++y)
      for (int x = -kGuard; x < kW + kGuard; ++x) {
        const bool inside = x >= 0 && x < kW && y >= 0 && y < kH;
        if (!inside) {
          EXPECT_FALSE(touched(x, y)) << r.name << " " << x << "," << y;
        }
      }
  }
}

TEST_F(RasterCases, EqualDepthDrawsAndNearerDepthHides) {
  for (const NamedRast& r : kAll) {
    SetUp();
    // The stored depth is set by hand, which touched() would report as drawn, so the checks below
    // read colour and depth directly.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) target.d(x, y) = x < 10 ? 200 : 199;
    draw(r.fn, poly({{2, 2}, {17, 2}, {17, 6}, {2, 6}}, 200, r.fn));
    EXPECT_NE(target.c(5, 4), kBackground) << r.name << ": equal depth draws";
    EXPECT_EQ(target.c(14, 4), kBackground) << r.name << ": nearer stored depth hides";
    EXPECT_EQ(target.d(14, 4), 199) << r.name;
  }
}

TEST_F(RasterCases, OpaqueUntexturedFacesDrawnNearToFarKeepTheNearOne) {
  auto colouredQuad = [](int32_t depth, uint32_t colour) {
    std::vector<RasterVertex> v;
    for (auto [x, y] : {std::pair{2, 2}, {12, 2}, {12, 8}, {2, 8}})
      v.push_back({x, y, depth, 0, 0, colour, 255});
    return v;
  };
  draw(rast_gouraud, colouredQuad(100, 0xF8u << 8));   // near, red
  // 500 is greater than the stored 100, so the later face must fail the depth test and leave both
  // colour and depth alone.
  draw(rast_gouraud, colouredQuad(500, 0xF8u << 24));  // far, blue
  EXPECT_EQ(target.c(5, 5), 0xF800);
  EXPECT_EQ(target.d(5, 5), 100);
}

TEST_F(RasterCases, BlackAdditivePolygonOnlyWritesDepth) {
  std::vector<RasterVertex> v;
  for (auto [x, y] : {std::pair{2, 2}, {12, 2}, {12, 8}, {2, 8}}) v.push_back({x, y, 300, 0, 0, 0, 77});
  target.c(5, 5) = 0xFFFF;
  draw(rast_additive, v);
  // 0x5555 has the low bits of red and green clear already, so adding 0 leaves it unchanged.
  EXPECT_EQ(target.c(4, 4), kBackground);
  EXPECT_EQ(target.c(5, 5), 0xF7DF) << "adding 0 still drops the low bit of red and green";
  EXPECT_EQ(target.d(4, 4), 300);
}

TEST_F(RasterCases, DepthsOutOfRangeAreClampedToWhatBothComparesAgreeOn) {
  // A depth above 0x7FFF would compare as negative in the signed test and
  // pass everywhere; clamped it stays behind a cleared buffer's 0x7FFF.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) target.d(x, y) = 0x7FFE;
  // 90000 is held at 32767, one more than the stored 32766, so it is hidden. Its low 16 bits
  // alone, 24464, would have passed.
  draw(rast_textured, poly({{2, 2}, {12, 2}, {12, 8}, {2, 8}}, 90000, rast_textured));
  EXPECT_EQ(target.c(5, 5), kBackground);
  // A negative depth becomes 0, the nearest value, and 0 is what gets stored.
  draw(rast_textured, poly({{2, 2}, {12, 2}, {12, 8}, {2, 8}}, -500, rast_textured));
  EXPECT_EQ(target.c(5, 5), 0x1234);
  EXPECT_EQ(target.d(5, 5), 0);
}

TEST_F(RasterCases, VerticesFarOffScreenDrawWithoutOverflow) {
  // A ground polygon cut at the near plane projects far beyond 16.16.
  for (int32_t far : {40000, 1 << 20, 1 << 30, INT32_MAX}) {
    // At INT32_MAX the span is 4294967294 wide, more than a signed 32-bit value holds, and each x
    // needs 16 more bits for its fraction.
    for (const NamedRast& r : kAll) {
      SetUp();
      // The left and right sides are vertical and lie outside the target, so every row should be
      // filled from one clip edge to the other.
      draw(r.fn, poly({{-far, -5}, {far, -5}, {far, kH + 5}, {-far, kH + 5}}, 100, r.fn));
      // Gouraud spans leave their right end, here the clip's last column.
      const int lastX = r.fn == rast_gouraud ? kW - 2 : kW - 1;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x <= lastX; ++x)
          ASSERT_TRUE(touched(x, y)) << r.name << " far " << far << " at " << x << "," << y;
      // The same polygon through the reference model.
      Target model(kW, kH);
      std::fill(model.colour.begin(), model.colour.end(), kBackground);
      std::fill(model.depth.begin(), model.depth.end(), kFar);
      refmodel::State ms;
      ms.colour = model.colourAt0();
      ms.depth = model.depthAt0();
      ms.pitchBytes = model.pitchElems * 2;
      // Format 1 selects 5-6-5 packing in the model, to match the RAST_FORMAT_565 given in SetUp.
      ms.width = kW, ms.height = kH, ms.format = 1;
      ms.clipX0 = 0, ms.clipY0 = 0, ms.clipX1 = kW - 1, ms.clipY1 = kH - 1;
      // The model takes sizes where rast_set_texture takes masks, so 2 here stands against 1
      // there.
      ms.texels = texels.data(), ms.texWidth = 2, ms.texHeight = 2;
      ms.shadeA = shadeA.data(), ms.shadeB = shadeB.data(), ms.colourTable = colourTable.data();
      // Listed in the order of kAll, since the index below is the entry's offset in that array.
      const refmodel::Kind kinds[] = {refmodel::Kind::Textured, refmodel::Kind::TexturedAlpha,
                                      refmodel::Kind::Gouraud, refmodel::Kind::Additive};
      refmodel::draw(ms, kinds[&r - kAll],
                     toModel(poly({{-far, -5}, {far, -5}, {far, kH + 5}, {-far, kH + 5}}, 100, r.fn)));
      EXPECT_EQ(target.colour, model.colour) << r.name << " far " << far;
    }
  }
}

TEST_F(RasterCases, TexturesOfOtherThanPowerOfTwoSizesAreRefused) {
  std::vector<uint16_t> t(12, 0x4321);
  EXPECT_FALSE(rast_set_texture(t.data(), 2, 2, false, 3));    // width 3
  EXPECT_FALSE(rast_set_texture(t.data(), 3, 1, false, 2));    // shift does not match
  EXPECT_FALSE(rast_set_texture(t.data(), 3, 2, false, 2));    // height 3
  EXPECT_FALSE(rast_set_texture(nullptr, 3, 2, false, 3));
  // SetUp had already bound a valid texture, so an untouched target also shows that a refused call
  // does not leave the earlier one in use.
  draw(rast_textured, poly({{2, 2}, {12, 2}, {12, 8}, {2, 8}}, 100, rast_textured));
  EXPECT_EQ(touchedRows(), 0) << "a refused texture draws nothing";
  // 4 by 2 needs eight texels, and t holds twelve.
  EXPECT_TRUE(rast_set_texture(t.data(), 3, 2, false, 1));     // 4 wide, 2 high
  draw(rast_textured, poly({{2, 2}, {12, 2}, {12, 8}, {2, 8}}, 100, rast_textured));
  EXPECT_EQ(target.c(5, 5), 0x4321);
}

TEST_F(RasterCases, FlagsAndAlphaProduct) {
  // Starts from no flags at all; the two calls that follow must add to each other, not replace.
  rast_clear_flags(~0u);
  rast_set_flags(RAST_FLAG_INTERLACE);
  rast_set_flags(RAST_FLAG_ADDITIVE);
  EXPECT_EQ(rast_get_flags(), RAST_FLAG_INTERLACE | RAST_FLAG_ADDITIVE);
  // The alpha argument switches RAST_FLAG_TEXTURE_ALPHA on, and the call with false below switches
  // it off; the other flags must survive both.
  rast_set_texture(texels.data(), 1, 1, true, 1);
  EXPECT_EQ(rast_get_flags(), RAST_FLAG_INTERLACE | RAST_FLAG_ADDITIVE | RAST_FLAG_TEXTURE_ALPHA);
  rast_set_texture(texels.data(), 1, 1, false, 1);
  rast_clear_flags(RAST_FLAG_INTERLACE);
  EXPECT_EQ(rast_get_flags(), RAST_FLAG_ADDITIVE);

  // Entries are a * b / 15 rounded down: 7 * 8 = 56 gives 3, and 14 * 1 gives 0. The model works
  // out its dither level by the same division.
  EXPECT_EQ(g_alphaProduct[15][15], 15);
  EXPECT_EQ(g_alphaProduct[15][8], 8);
  EXPECT_EQ(g_alphaProduct[7][8], 3);
  EXPECT_EQ(g_alphaProduct[14][1], 0);
  EXPECT_EQ(g_alphaProduct[0][15], 0);
}

TEST_F(RasterCases, MissingBuffersOrDegenerateInputDrawNothing) {
  for (const NamedRast& r : kAll) {
    SetUp();
    const auto v = poly({{2, 2}, {12, 2}, {12, 8}}, 100, r.fn);
    draw(r.fn, {v[0], v[1]});  // two vertices
    r.fn(nullptr, 3);
    // Only the rasterizer loses its depth buffer; target.depth still exists, so the one check
    // below covers all three draws. The next SetUp binds it again.
    rast_set_depth_buffer(nullptr);
    draw(r.fn, v);
    EXPECT_EQ(touchedRows(), 0) << r.name;
  }
}

}  // namespace
