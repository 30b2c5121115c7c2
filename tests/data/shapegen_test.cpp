// The sample's shape source form: what each statement paints, the eight
// directions of a figure, and the errors that name their line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/fontmake/fontmake.h"
#include "tools/shapegen/shapegen.h"
#include "tools/shpmake/shpmake.h"

namespace {

// Feeds short shape sources to shapegen::parse and checks the pixels, names and error messages
// that come back. Pixels are 16-bit 565 colours stored row by row, with the width as the stride,
// and kKey stands for one left clear. One parsed shape is also turned into file bytes, whose
// header is read back field by field. The failing sources are compared with the whole message,
// line number included.
uint16_t at(const shapegen::Shape& s, int x, int y) { return s.pixels[static_cast<size_t>(y) * s.width + x]; }

// Reads four bytes, lowest first: 0A 00 00 00 gives 10. The top byte is widened to unsigned before
// its shift, because 0x80 or more moved up 24 places would not fit a signed int.
uint32_t u32(const std::vector<uint8_t>& b, size_t o) {
  return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | static_cast<uint32_t>(b[o + 3]) << 24;
}

TEST(ShapeGen, StatementsPaintTheirPixelsAndLeaveTheRestClear) {
  std::vector<shapegen::Shape> shapes;
  std::string error;
  // The rect covers columns 1 to 3 and rows 1 to 2, just inside the one-pixel frame, so the two do
  // not overlap and (6, 3) belongs to neither.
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
  // The header field read last starts at 32 and ends at 36, so this size check must come before
  // the fixed offsets below are used.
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
  // One figure statement yields eight shapes, named with the digits 0 to 7 after the given name;
  // the hot spot's X is half the width, 32 / 2 = 16.
  ASSERT_TRUE(shapegen::parse("figure hero\\walk 32 48 10 20 200 2\n", &shapes, &error)) << error;
  ASSERT_EQ(shapes.size(), 8u);
  for (int d = 0; d < 8; ++d) {
    EXPECT_EQ(shapes[d].name, "hero\\walk" + std::to_string(d));
    EXPECT_EQ(shapes[d].hotX, 16);
    // Comparing each direction with the lower ones covers every pair once, 28 in all.
    for (int e = 0; e < d; ++e) EXPECT_NE(shapes[d].pixels, shapes[e].pixels) << d << " and " << e;
  }
  // A colour that packs to the key is nudged so that it still shows.
  ASSERT_TRUE(shapegen::parse("shape k 2 2 0 0\nfill 255 0 255\nend\n", &shapes, &error));
  // back() is the new shape whether parse adds to the eight figures or replaces them.
  EXPECT_NE(at(shapes.back(), 0, 0), shapegen::kKey);
}

TEST(ShapeGen, GradientsTrianglesLettersAndPastesPaintWhereTheySay) {
  std::vector<shapegen::Shape> shapes;
  std::string error;
  // The gradient runs downward, from black in row 0 to blue in row 9. The triangle's long side
  // joins (11, 0) and (2, 9), where x + y = 11: (4, 2) adds up to 6 and lies inside, (10, 8) adds
  // up to 18 and lies outside.
  ASSERT_TRUE(shapegen::parse("shape a 12 10 0 0\n"
                              "gradient 0 0 2 10 0 0 0 0 0 248\n"
                              "triangle 2 0 11 0 2 9 255 0 0\n"
                              "end\n"
                              "shape b 32 20 0 0\n"
                              "text 1 1 1 0 255 0 I_L\n"
                              "paste a 20 8\n"
                              "end\n",
                              &shapes, &error))
      << error;
  ASSERT_EQ(shapes.size(), 2u);
  const auto& a = shapes[0];
  EXPECT_EQ(at(a, 0, 0), shpmake::rgb_to_565(0, 0, 0));
  EXPECT_EQ(at(a, 1, 9), shpmake::rgb_to_565(0, 0, 248));
  EXPECT_EQ(at(a, 4, 2), shpmake::rgb_to_565(255, 0, 0));     // inside the triangle
  EXPECT_EQ(at(a, 10, 8), shapegen::kKey);                     // beyond its long side
  const auto& b = shapes[1];
  const uint16_t green = shpmake::rgb_to_565(0, 255, 0);
  EXPECT_EQ(at(b, 3, 1), green);           // the I's top bar
  EXPECT_EQ(at(b, 1, 1), shapegen::kKey);  // beside it
  EXPECT_EQ(at(b, 13, 7), green);          // the L's foot, after a space
  EXPECT_EQ(at(b, 20, 8), at(a, 0, 0));    // a's pixels where pasted
  // Pasting at (20, 8) shifts each pixel by that much, so the triangle's (4, 2) lands at (24, 10).
  EXPECT_EQ(at(b, 24, 10), at(a, 4, 2));
  // This is the last pixel of the pasted area, (11, 9) in a, which lies beyond the triangle.
  EXPECT_EQ(at(b, 31, 17), shapegen::kKey);  // and its clear ones clear
}

TEST(ShapeGen, WriteDrawsTheTextInTheGivenFont) {
  // A four-pixel font holding one character, 阿 (Big5 A2 FC... as its index
  // entry says), drawn as a full square.
  shapegen::Font font;
  font.size = 4;
  // Two glyphs of four bytes, one byte a row with the leftmost pixel in the top bit: glyph 0 is
  // blank, and 0xF0 in glyph 1 sets all four pixels of each row.
  font.glyphs = std::string(4, '\0') + std::string(4, '\xF0');
  font.index.assign(2 * fontmake::kBig5Entries, '\0');
  const int at_index = fontmake::big5_index(0xAA, 0xFC);
  // A negative index would make the write below land outside the table.
  ASSERT_GE(at_index, 0);
  // Entries take two bytes, and this sets the first to 1, which selects the second glyph. An entry
  // left at zero counts as a lacking character, as the first failing case below shows.
  font.index[2 * at_index] = 1;
  std::vector<shapegen::Shape> shapes;
  std::string error;
  ASSERT_TRUE(shapegen::parse("shape n 10 6 0 0\nwrite 1 1 255 255 255 阿\nend\n", &shapes, &error, &font))
      << error;
  EXPECT_EQ(at(shapes[0], 1, 1), shpmake::rgb_to_565(255, 255, 255));
  EXPECT_EQ(at(shapes[0], 4, 4), shpmake::rgb_to_565(255, 255, 255));
  // The glyph drawn at (1, 1) fills columns and rows 1 to 4, so column 5 is the first one past it.
  EXPECT_EQ(at(shapes[0], 5, 1), shapegen::kKey);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"write 0 0 1 1 1 明\n", "line 2: the font lacks a character of 明"},
      {"write 0 0 1 1 1 A\n", "line 2: text with narrow characters: A"},
      {"write 0 0 1 1 1\n", "line 2: write X Y R G B TEXT"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<shapegen::Shape> out;
    EXPECT_FALSE(shapegen::parse("shape n 4 4 0 0\n" + text, &out, &error, &font)) << text;
    EXPECT_EQ(error, message) << text;
  }
  std::vector<shapegen::Shape> out;
  // The same character succeeds above; here only the font argument is left out, so the message
  // must be about the font.
  EXPECT_FALSE(shapegen::parse("shape n 4 4 0 0\nwrite 0 0 1 1 1 阿\n", &out, &error));
  EXPECT_EQ(error, "line 2: write needs a font (--font)");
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
      {"shape a 4 4 0 0\ngradient 0 0 4 4 0 0 0 0 0\n", "line 2: gradient X Y W H R G B R G B"},
      {"shape a 4 4 0 0\ntriangle 0 0 1 1 2 2 0 0 999\n", "line 2: triangle X1 Y1 X2 Y2 X3 Y3 R G B"},
      {"shape a 4 4 0 0\ntext 0 0 1 0 0 0 abc\n", "line 2: no letter 'a' (capitals, digits, '.', '-', '_' for a space)"},
      {"shape a 4 4 0 0\ntext 0 0 0 0 0 0 A\n", "line 2: text X Y SCALE R G B WORD"},
      {"shape a 4 4 0 0\npaste a 0 0\n", "line 2: no shape a before this one"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<shapegen::Shape> shapes;
    // Declared inside the loop, so a message from an earlier case cannot satisfy a later one.
    std::string error;
    EXPECT_FALSE(shapegen::parse(text, &shapes, &error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

}  // namespace
