// The sample's shape source form: what each statement paints, the eight
// directions of a figure, and the errors that name their line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/shapegen/shapegen.h"
#include "tools/shpmake/shpmake.h"

namespace {

uint16_t at(const shapegen::Shape& s, int x, int y) { return s.pixels[static_cast<size_t>(y) * s.width + x]; }

uint32_t u32(const std::vector<uint8_t>& b, size_t o) {
  return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | static_cast<uint32_t>(b[o + 3]) << 24;
}

TEST(ShapeGen, StatementsPaintTheirPixelsAndLeaveTheRestClear) {
  std::vector<shapegen::Shape> shapes;
  std::string error;
  ASSERT_TRUE(shapegen::parse("; a comment\nshape menu\\box 10 6 2 3\nrect 1 1 3 2 255 0 0\n"
                              "frame 0 0 10 6 0 0 255\nend\n",
                              &shapes, &error))
      << error;
  ASSERT_EQ(shapes.size(), 1u);
  const auto& s = shapes[0];
  EXPECT_EQ(s.name, "menu\\box");
  EXPECT_EQ(at(s, 2, 2), shpmake::rgb_to_565(255, 0, 0));
  EXPECT_EQ(at(s, 0, 0), shpmake::rgb_to_565(0, 0, 255));
  EXPECT_EQ(at(s, 9, 5), shpmake::rgb_to_565(0, 0, 255));
  EXPECT_EQ(at(s, 6, 3), shapegen::kKey);
  // The file: tag, size, hot spot, and a run only where something is drawn.
  const auto shp = shapegen::to_shp(s);
  ASSERT_GE(shp.size(), 36u + 4 * 6);
  EXPECT_EQ(std::memcmp(shp.data(), "TLHS", 4), 0);
  EXPECT_EQ(u32(shp, 20), 10u);
  EXPECT_EQ(u32(shp, 24), 6u);
  EXPECT_EQ(u32(shp, 28), 2u);
  EXPECT_EQ(u32(shp, 32), 3u);
}

TEST(ShapeGen, FiguresGiveEightDistinctDirections) {
  std::vector<shapegen::Shape> shapes;
  std::string error;
  ASSERT_TRUE(shapegen::parse("figure hero\\walk 32 48 10 20 200 2\n", &shapes, &error)) << error;
  ASSERT_EQ(shapes.size(), 8u);
  for (int d = 0; d < 8; ++d) {
    EXPECT_EQ(shapes[d].name, "hero\\walk" + std::to_string(d));
    EXPECT_EQ(shapes[d].hotX, 16);
    for (int e = 0; e < d; ++e) EXPECT_NE(shapes[d].pixels, shapes[e].pixels) << d << " and " << e;
  }
  // A colour that packs to the key is nudged so that it still shows.
  ASSERT_TRUE(shapegen::parse("shape k 2 2 0 0\nfill 255 0 255\nend\n", &shapes, &error));
  EXPECT_NE(at(shapes.back(), 0, 0), shapegen::kKey);
}

TEST(ShapeGen, BadStatementsNameTheirLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rect 0 0 1 1 0 0 0\n", "line 1: rect outside a shape"},
      {"shape a 0 4 0 0\n", "line 1: bad size"},
      {"shape a 4 4 0 0\nfill 0 0 300\n", "line 2: fill R G B"},
      {"shape a 4 4 0 0\n\nellipse 1 1 1\n", "line 3: ellipse X Y W H R G B"},
      {"shape a 4 4 0 0\nspray 1\n", "line 2: unknown statement spray"},
      {"figure a 3 3 0 0 0\n", "line 1: bad figure"},
      {"shape a 4\n", "line 1: shape NAME W H HOTX HOTY"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<shapegen::Shape> shapes;
    std::string error;
    EXPECT_FALSE(shapegen::parse(text, &shapes, &error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

}  // namespace
