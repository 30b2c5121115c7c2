// The JPEG pattern writer and the depth-map writer: their byte layouts and
// their command-line fronts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/depth/zbuffer.h"
#include "engine/files/pak.h"
#include "engine/picture/jpeg.h"
#include "tests/support/temp_dir.h"
#include "tools/jpgmake/jpgmake.h"
#include "tools/zbufmake/zbufmake.h"

namespace {

// SV_TOOLS_DIR wins when set and not empty. Otherwise the path comes from the running test
// program's own location through /proc, so the working directory does not matter.
std::string tool(const char* name) {
  const char* dir = getenv("SV_TOOLS_DIR");
  if (dir && *dir) return std::string(dir) + "/" + name;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

int run(const char* name, const std::string& args) {
  return system((tool(name) + " " + args + " >/dev/null 2>&1").c_str());
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Compares the whole output with a file assembled by hand, so a change in field order, padding or
// byte order fails here.
TEST(ZbufMake, WritesTheExactLayout) {
  // 2 x 4 map, cells of 2 rows: column 0 is 5,5 / 6,7 and column 1 is 9,9 / 9,9.
  const std::vector<uint16_t> depth = {5, 9, 5, 9, 6, 9, 7, 9};
  std::vector<uint8_t> out;
  ASSERT_TRUE(zbufmake_encode(depth, 2, 4, 2, out));
  auto w32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // A run is four bytes, the count and then the depth, each 16 bits with the low byte first.
  auto run16 = [](std::vector<uint8_t>& b, uint16_t count, uint16_t d) {
    b.insert(b.end(), {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(d),
                       static_cast<uint8_t>(d >> 8)});
  };
  std::vector<uint8_t> want = {'Z', 'B', 'U', 'F'};
  // Width 2, height 4 and cell height 2 lead the header words; the last two are offsets. The cell
  // table starts at 64, and its four 4-byte entries end at 80, where the runs begin.
  for (uint32_t v : {2u, 4u, 2u, 0u, 2u, 2u, 64u, 80u}) w32(want, v);
  want.resize(64, 0);
  // Column-major cell table: (x 0, r 0), (0, 1), (1, 0), (1, 1).
  for (uint32_t v : {80u, 84u, 92u, 96u}) w32(want, v);
  // Cell (0, 0) holds one run, so the next cell starts at 84. Cell (0, 1) holds two different
  // depths and needs two runs, which moves the third cell on by 8 bytes to 92.
  run16(want, 2, 5);
  run16(want, 1, 6);
  run16(want, 1, 7);
  run16(want, 2, 9);
  run16(want, 2, 9);
  EXPECT_EQ(out, want);
}

TEST(ZbufMake, RefusesWhatCannotBeWritten) {
  std::vector<uint8_t> out;
  const std::vector<uint16_t> eight(8, 1);
  EXPECT_FALSE(zbufmake_encode(eight, 2, 4, 3, out));   // not a power of two
  EXPECT_FALSE(zbufmake_encode(eight, 2, 4, 8, out));   // height not a multiple of it
  // A 4 x 4 map needs 16 values and only 8 are given.
  EXPECT_FALSE(zbufmake_encode(eight, 4, 4, 2, out));   // picture too small
  EXPECT_FALSE(zbufmake_encode(eight, 0, 4, 2, out));
}

TEST(ZbufMake, TheCommandWritesMapsTheDepthMapLoads) {
  TempDir dir;
  pak_init();
  // A raw picture of 64 x 48 values, each its own row number.
  std::string raw;
  // Raw samples are two bytes with the low byte first, and all rows fit in the low byte. Using the
  // row number as the depth exposes rows that are swapped or shifted.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) raw += std::string{static_cast<char>(y), 0};
  dir.write("depth.raw", raw);
  ASSERT_EQ(run("zbufmake", "--cell 8 --raw " + dir.file("depth.raw") + " --size 64x48 " + dir.file("a.zbf")), 0);
  ASSERT_EQ(run("zbufmake", "--flat 300 --size 64x48 " + dir.file("b.zbf")), 0);
  // A 16-bit PGM stores its samples big-endian.
  std::string pgm = "P5\n# depth\n64 48\n65535\n";
  // The bytes 1, 2 must load as 0x0102, or 258; reading them low byte first would give 0x0201.
  for (int i = 0; i < 64 * 48; ++i) pgm += std::string{1, 2};
  dir.write("depth.pgm", pgm);
  ASSERT_EQ(run("zbufmake", "--cell 16 --pgm " + dir.file("depth.pgm") + " " + dir.file("c.zbf")), 0);

  // The row pointers start null and are filled in through SetOutputRows, so they are read only
  // after a Load and a Scroll. Each new map repeats both calls before its depths are compared.
  const uint16_t* rows[CZBuffer::kOutputRows] = {};
  CZBuffer z(64, 48);
  z.SetOutputRows(rows);
  ASSERT_TRUE(z.Load(dir.file("a.zbf").c_str(), 0, 0));
  z.Scroll(0, 0, 0, 0);
  EXPECT_EQ(z.CellHeight(), 8);
  EXPECT_EQ(rows[0][5], 0);
  EXPECT_EQ(rows[47][63], 47);
  ASSERT_TRUE(z.Load(dir.file("b.zbf").c_str(), 0, 0));
  z.Scroll(0, 0, 0, 0);
  EXPECT_EQ(rows[20][20], 300);
  ASSERT_TRUE(z.Load(dir.file("c.zbf").c_str(), 0, 0));
  z.Scroll(0, 0, 0, 0);
  EXPECT_EQ(rows[10][10], 0x0102);

  // 47 rows do not divide into cells of 16.
  EXPECT_NE(run("zbufmake", "--flat 1 --size 64x47 --cell 16 " + dir.file("d.zbf")), 0);
  // The raw file holds 64 x 48 x 2 = 6144 bytes, while 64 x 40 calls for 5120, so a file longer
  // than its stated size is refused too.
  EXPECT_NE(run("zbufmake", "--raw " + dir.file("depth.raw") + " --size 64x40 " + dir.file("d.zbf")), 0);
  // An output path alone names no source of depths.
  EXPECT_NE(run("zbufmake", dir.file("d.zbf")), 0);
}

TEST(JpgMake, TheCommandWritesMarkersCutsAndGrayscale) {
  TempDir dir;
  ASSERT_EQ(run("jpgmake", "--size 40x24 --pattern bars --comment hello --app12 Ducky " + dir.file("a.jpg")), 0);
  ASSERT_EQ(run("jpgmake", "--size 40x24 --pattern bars --gray --quality 50 " + dir.file("g.jpg")), 0);
  ASSERT_EQ(run("jpgmake", "--size 40x24 --cut 100 " + dir.file("c.jpg")), 0);
  // A picture taken from a PPM keeps its size.
  std::string ppm = "P6 3 2 255\n" + std::string(18, '\x80');
  // The 18 bytes after the PPM header are 3 x 2 pixels of three channels.
  dir.write("in.ppm", ppm);
  ASSERT_EQ(run("jpgmake", "--from " + dir.file("in.ppm") + " " + dir.file("p.jpg")), 0);

  const std::vector<uint8_t> a = bytes_of(dir.read("a.jpg"));
  // 0xFE is the JPEG comment marker and 0xEC is APP12, one for each option given above.
  EXPECT_GE(jpgmake_find_marker(a, 0xFE), 0);
  EXPECT_GE(jpgmake_find_marker(a, 0xEC), 0);
  int32_t w = 0, h = 0;
  ASSERT_EQ(jpg_open_picture(a.data(), static_cast<int32_t>(a.size()), &w, &h), 1);
  jpg_close_picture();
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 24);

  // A grayscale picture has one component in its frame header.
  const std::vector<uint8_t> g = bytes_of(dir.read("g.jpg"));
  const int64_t sof = jpgmake_find_marker(g, 0xC0);
  ASSERT_GE(sof, 0);
  // Counted from the marker's 0xFF byte, two bytes of marker, two of length, one of precision and
  // four of height and width come first, which puts the component count at offset 9.
  EXPECT_EQ(g[static_cast<size_t>(sof) + 9], 1);

  EXPECT_EQ(dir.read("c.jpg").size(), 100u);
  const std::vector<uint8_t> p = bytes_of(dir.read("p.jpg"));
  ASSERT_EQ(jpg_open_picture(p.data(), static_cast<int32_t>(p.size()), &w, &h), 1);
  jpg_close_picture();
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);

  // A zero width, an unknown pattern and a missing output path must each end in a failing status.
  EXPECT_NE(run("jpgmake", "--size 0x10 " + dir.file("z.jpg")), 0);
  EXPECT_NE(run("jpgmake", "--pattern stripes " + dir.file("z.jpg")), 0);
  EXPECT_NE(run("jpgmake", "--size 8x8"), 0);
}

TEST(JpgMake, DamageReplacesOneByte) {
  JpgMakeOptions o;
  o.width = 16;
  o.height = 16;
  std::vector<uint8_t> good, bad;
  ASSERT_TRUE(jpgmake_encode(o, good));
  // Byte 1 is the second half of the start-of-image marker, FF D8, so the replacement really
  // changes the file.
  o.damageAt = 1;
  o.damageByte = 0x00;
  ASSERT_TRUE(jpgmake_encode(o, bad));
  ASSERT_EQ(bad.size(), good.size());
  EXPECT_EQ(bad[1], 0x00);
  // With that byte put back the two files must match, which shows that nothing else moved.
  bad[1] = good[1];
  EXPECT_EQ(bad, good);
  // The last valid position is size - 1; the size itself is one past the end.
  o.damageAt = static_cast<int64_t>(good.size());
  EXPECT_FALSE(jpgmake_encode(o, bad));
}

}  // namespace
