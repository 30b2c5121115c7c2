// texmake: the BMP and TGA layouts it writes, and its command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/texmake/texmake.h"

namespace {

// Reads in the host's byte order, while u16 below puts its bytes together low byte first on any
// host. Neither checks the range, so the tests assert the size beforehand.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

// No two values are alike, so a swapped row, channel or alpha shows up as a wrong number. A width
// of 3 makes 9-byte rows, which BMP has to pad.
texmake::Image three_by_two() {
  texmake::Image im;
  im.width = 3, im.height = 2;
  im.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9,  // top row
            10, 11, 12, 13, 14, 15, 16, 17, 18};
  im.alpha = {21, 22, 23, 24, 25, 26};
  return im;
}

// The headers take 14 + 40 = 54 bytes, and each row of 9 is filled up to 12, the next multiple of
// four. A positive height means the bottom row comes first, and pixels are stored blue, green,
// red, so the file's first pixel is 10, 11, 12 turned round.
TEST(Texmake, BmpRowsArePaddedAndStoredBottomUp) {
  const auto b = texmake::write_bmp(three_by_two());
  ASSERT_EQ(b.size(), 54u + 2 * 12);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(u32(b, 2), b.size());
  EXPECT_EQ(u32(b, 10), 54u);
  EXPECT_EQ(u32(b, 14), 40u);
  EXPECT_EQ(u32(b, 18), 3u);
  EXPECT_EQ(u32(b, 22), 2u);
  EXPECT_EQ(u16(b, 28), 24);
  EXPECT_EQ(u32(b, 30), 0u);
  const std::vector<uint8_t> rows(b.begin() + 54, b.end());
  EXPECT_EQ(rows, (std::vector<uint8_t>{12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0,  //
                                        3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
}

// TGA rows have no padding, so after the 18-byte header the size is just pixels times 3 or 4. Type
// 2 is uncompressed true colour.
TEST(Texmake, TgaIsUncompressedTrueColourBottomUp) {
  const auto t24 = texmake::write_tga(three_by_two(), 24);
  const auto t32 = texmake::write_tga(three_by_two(), 32);
  ASSERT_EQ(t24.size(), 18u + 6 * 3);
  ASSERT_EQ(t32.size(), 18u + 6 * 4);
  for (const auto* t : {&t24, &t32}) {
    EXPECT_EQ((*t)[0], 0);  // no identification field
    EXPECT_EQ((*t)[1], 0);  // no colour map
    EXPECT_EQ((*t)[2], 2);
    EXPECT_EQ(u16(*t, 12), 3);
    EXPECT_EQ(u16(*t, 14), 2);
  }
  EXPECT_EQ(t24[16], 24);
  EXPECT_EQ(t32[16], 32);
  // The low four bits of the descriptor count the alpha bits, 8 here; the clear bit 5 means rows
  // run from the bottom up.
  EXPECT_EQ(t32[17], 8);
  EXPECT_EQ(std::vector<uint8_t>(t24.begin() + 18, t24.begin() + 24), (std::vector<uint8_t>{12, 11, 10, 15, 14, 13}));
  EXPECT_EQ(std::vector<uint8_t>(t32.begin() + 18, t32.begin() + 26),
            (std::vector<uint8_t>{12, 11, 10, 24, 15, 14, 13, 25}));
  // The transparency image of a pair is the alpha as grey.
  const auto grey = texmake::transparency_of(three_by_two());
  EXPECT_EQ(std::vector<uint8_t>(grey.rgb.begin(), grey.rgb.begin() + 6), (std::vector<uint8_t>{21, 21, 21, 22, 22, 22}));
}

// The path is quoted for the shell, and the trailing space lets callers append arguments directly.
std::string tool() {
  const char* dir = std::getenv("SV_TOOLS_DIR");
  return std::string("'") + (dir ? dir : "") + "/texmake' ";
}
// Gives the exit code, or -1 when the command did not exit normally, so a crash does not pass for
// success. It still differs from 0, though, and so satisfies the EXPECT_NE checks.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
// A missing file reads as an empty vector, which is why sizes are asserted before bytes are
// indexed.
std::vector<uint8_t> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Works inside the temporary folder so that bare file names can be used on the command line. cd is
// declared after dir and is therefore destroyed before it.
TEST(Texmake, CommandLineWritesImagesAndTransparencyPairs) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  EXPECT_EQ(run(tool() + "--help > help.txt"), 0);
  const auto help = read("help.txt");
  EXPECT_NE(std::string(help.begin(), help.end()).find("usage: texmake"), std::string::npos);
  EXPECT_NE(run(tool() + "--no-such-option 2>/dev/null"), 0);
  EXPECT_NE(run(tool() + "--size 0x3 x.bmp 2>/dev/null"), 0);

  // A PPM picture of odd width into a BMP (chosen by the name in any case).
  std::ofstream("in.ppm", std::ios::binary) << "P6\n5 1\n255\n" << std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09"
                                                                              "\x0A\x0B\x0C\x0D\x0E\x0F", 15);
  ASSERT_EQ(run(tool() + "--from in.ppm pic.BMP"), 0);
  const auto bmp = read("pic.BMP");
  // Five pixels make 15 bytes, padded to 16. The first pixel, 01 02 03, is stored as 03 02 01.
  ASSERT_EQ(bmp.size(), 54u + 16);
  EXPECT_EQ(bmp[54], 3);
  EXPECT_EQ(bmp[56], 1);

  // A 32-bit TGA with an alpha ramp, and its grey transparency file.
  ASSERT_EQ(run(tool() + "--size 3x1 --pattern flat --color 102030 --format tga32 --alpha ramp --pair alpha.bmp c.tga"), 0);
  // The ramp runs from 0 to 255 over the width, rounding down: with three pixels the middle one is
  // 255 / 2 = 127. The pair file repeats each alpha in all three channels, 9 bytes padded to 12.
  const auto tga = read("c.tga");
  ASSERT_EQ(tga.size(), 18u + 12);
  EXPECT_EQ(std::vector<uint8_t>(tga.begin() + 18, tga.end()),
            (std::vector<uint8_t>{0x30, 0x20, 0x10, 0, 0x30, 0x20, 0x10, 127, 0x30, 0x20, 0x10, 255}));
  const auto pair = read("alpha.bmp");
  ASSERT_EQ(pair.size(), 54u + 12);
  EXPECT_EQ(std::vector<uint8_t>(pair.begin() + 54, pair.begin() + 63), (std::vector<uint8_t>{0, 0, 0, 127, 127, 127, 255, 255, 255}));
  // A flat level and a PGM as the alpha; a TGA for another name.
  std::ofstream("a.pgm", std::ios::binary) << "P5 3 1 255\n" << std::string("\x05\x06\x07", 3);
  ASSERT_EQ(run(tool() + "--size 3x1 --format tga32 --alpha a.pgm d.tga"), 0);
  // Byte 18 starts the first pixel, and its fourth byte is the alpha, taken from the first PGM
  // value.
  EXPECT_EQ(read("d.tga")[18 + 3], 5);
  ASSERT_EQ(run(tool() + "--size 3x1 --alpha 9 --pair e_a.tga e.bmp"), 0);
  // The pair's format follows its own name, not that of the main picture: a 24-bit TGA of 9 pixel
  // bytes beside a BMP.
  EXPECT_EQ(read("e_a.tga").size(), 18u + 9);
  EXPECT_EQ(read("e_a.tga")[18], 9);
  EXPECT_NE(run(tool() + "--size 2x1 --alpha a.pgm f.tga 2>/dev/null"), 0);  // not the picture's size
}

}  // namespace
