/*
 * Checks the font tool at two levels: the library calls that draw numbered glyphs, pack glyph bits
 * and build the Big5 index, then the program itself run on a text description. The library tests
 * compare exact bytes in memory. The command test writes its description into a temporary folder,
 * runs the tool through the shell and reads the two output files back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/fontmake/fontmake.h"

namespace {

// Without SV_TOOLS_DIR, or with it empty, the tool is looked for beside the running test program.
std::string tool() {
  const char* dir = getenv("SV_TOOLS_DIR");
  if (dir && *dir) return std::string(dir) + "/fontmake";
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "fontmake").string();
}

// Returns the raw status of system(), so callers may compare it with 0 only.
int run(const std::string& args) { return system((tool() + " " + args + " >/dev/null 2>&1").c_str()); }

TEST(FontMake, IdGlyphsReadBackTheirNumbers) {
  const struct {
    int number, width, height;
  } cases[] = {{0, 8, 16}, {127, 8, 16}, {5, 16, 16}, {32767, 16, 16}, {1000, 12, 4}};
  // 127 is seven set bits and 32767 fifteen, one for each cell right of the first column at widths
  // 8 and 16.
  for (const auto& c : cases) {
    fontmake::Glyph g = fontmake::id_glyph(c.number, c.width, c.height);
    ASSERT_EQ(g.size(), static_cast<size_t>(c.height));
    EXPECT_EQ(fontmake::read_id_glyph(g, c.width), c.number) << c.number;
  }
  // Neighbouring numbers differ, and a blank box is no pattern.
  EXPECT_NE(fontmake::id_glyph(6, 16, 16), fontmake::id_glyph(7, 16, 16));
  EXPECT_EQ(fontmake::read_id_glyph(fontmake::Glyph(16, std::string(16, '.')), 16), -1);
}

TEST(FontMake, GlyphBitsAreMostSignificantFirstRowByRow) {
  fontmake::Font f;
  f.width = 10;
  f.height = 2;
  f.bytes_per_line = 2;
  // Ten cells need two bytes: "#........#" becomes 80 40. Short rows are filled with blanks, so
  // ".#" is 40 00 and "" is 00 00.
  f.glyphs = {{"#........#", ".#"}, {"", "########"}};
  std::string bytes, error;
  ASSERT_TRUE(fontmake::build_glyphs(f, &bytes, &error)) << error;
  EXPECT_EQ(bytes, std::string("\x80\x40\x40\x00\x00\x00\xff\x00", 8));

  // One row more than the height, then a row wider than the font, are both refused.
  f.glyphs = {{"#", "#", "#"}};
  EXPECT_FALSE(fontmake::build_glyphs(f, &bytes, &error));
  f.glyphs = {{std::string(17, '#')}};
  EXPECT_FALSE(fontmake::build_glyphs(f, &bytes, &error));
}

TEST(FontMake, IndexEntriesAreLittleEndianAtTheBig5Index) {
  fontmake::Index x;
  x.fill = 0x0102;
  x.map = {{0xA440, 0x1234}, {0xA4A1, 7}};
  std::string bytes, error;
  ASSERT_TRUE(fontmake::build_index(x, &bytes, &error)) << error;
  ASSERT_EQ(bytes.size(), 38000u);
  // A lead byte covers 157 trail bytes, 40-7E and A1-FE. A440 is (A4 - 81) * 157 = 5495, and A4A1
  // comes 63 later, at 5558.
  EXPECT_EQ(bytes.substr(5495 * 2, 2), "\x34\x12");
  EXPECT_EQ(bytes.substr(5558 * 2, 2), std::string("\x07\x00", 2));
  EXPECT_EQ(bytes.substr(0, 2), "\x02\x01");

  x.map = {{0xA47F, 1}};  // no Big5 trail byte
  EXPECT_FALSE(fontmake::build_index(x, &bytes, &error));
  // (FA - 81) * 157 + 3 = 19000, one past the last entry of the 38000-byte table.
  x.map = {{0xFA43, 1}};  // beyond the table
  EXPECT_FALSE(fontmake::build_index(x, &bytes, &error));
}

TEST(FontMake, CommandLineWritesWhatTheDescriptionSays) {
  TempDir dir;
  dir.write("font.txt",
            "; a small font\r\n"
            "font 8 3 1\r\n"
            "glyph\r\n"
            "  #......#\r\n"
            "  .#\r\n"
            "\r\n"
            "id 2\r\n"
            "map A440 2\r\n"
            "entries 6000\r\n");
  ASSERT_EQ(run(dir.file("font.txt") + " " + dir.file("g.bin") + " " + dir.file("i.bin")), 0);
  std::string g = dir.read("g.bin");
  // The drawn glyph and the two that "id 2" adds, three one-byte rows each.
  ASSERT_EQ(g.size(), 9u);
  EXPECT_EQ(g.substr(0, 3), std::string("\x81\x40\x00", 3));
  EXPECT_EQ(g.substr(6, 3), std::string("\xff\x82\x80", 3));  // number 2, its place: 0000010 after the column
  std::string i = dir.read("i.bin");
  ASSERT_EQ(i.size(), 12000u);
  EXPECT_EQ(i.substr(5495 * 2, 2), std::string("\x02\x00", 2));

  dir.write("bad.txt", "font 8 0 1\n");
  EXPECT_NE(run(dir.file("bad.txt") + " " + dir.file("x.bin")), 0);
  // One row where the height asks for four: the text ends inside the glyph.
  dir.write("cut.txt", "font 8 4 1\nglyph\n#\n");
  EXPECT_NE(run(dir.file("cut.txt") + " " + dir.file("x.bin")), 0);
  EXPECT_NE(run(dir.file("missing.txt") + " " + dir.file("x.bin")), 0);
  EXPECT_NE(run(""), 0);
}

}  // namespace
