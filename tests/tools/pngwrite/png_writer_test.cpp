/*
 * Encodes small RGB565 pictures as PNG and takes the result apart again with zlib. The test walks
 * the chunks in file order, checks each checksum, gathers the IDAT data and inflates it to compare
 * the rows byte for byte. Input that has no pixels, or too few for its size, must give an empty
 * string.
 */
#include "tools/pngwrite/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise spread
// its sign into the higher bytes.
uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint8_t>(s[at + 1]) << 16 |
         static_cast<uint8_t>(s[at + 2]) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// The file's chunks are whole and checked, and its pixel stream inflates to
// the rows given, each channel widened from 5 or 6 bits.
TEST(PngWriter, ChunksCheckAndThePixelsInflateBack) {
  const std::vector<uint16_t> pixels = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
  const std::string png = pngwrite::encode_rgb565(pixels, 3, 2);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string idat;
  size_t at = 8;
  std::vector<std::string> types;
  // A chunk has 12 bytes besides its data: length, type and checksum, four each.
  while (at + 12 <= png.size()) {
    const uint32_t n = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    ASSERT_LE(at + 12 + n, png.size());
    // The checksum covers the type and the data but not the length, hence the start at +4 and the
    // n + 4 bytes.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), n + 4);
    EXPECT_EQ(be32(png, at + 8 + n), static_cast<uint32_t>(crc)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(be32(png, at + 8), 3u);
      EXPECT_EQ(be32(png, at + 12), 2u);
    }
    if (type == "IDAT") idat += png.substr(at + 8, n);
    types.push_back(type);
    at += 12 + n;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  std::string raw(2 * (1 + 3 * 3), '\0');
  uLongf size = raw.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&raw[0]), &size, reinterpret_cast<const Bytef*>(idat.data()),
                       idat.size()),
            Z_OK);
  ASSERT_EQ(size, raw.size());
  // Each row: the filter byte 0, then red, green, blue, white, black, grey.
  const std::string want("\0\xFF\0\0\0\xFF\0\0\0\xFF"
                         "\0\xFF\xFF\xFF\0\0\0\x84\x82\x84",
                         20);
  EXPECT_EQ(raw, want);
}

TEST(PngWriter, APictureWithoutPixelsGivesNothing) {
  EXPECT_TRUE(pngwrite::encode_rgb565({}, 0, 0).empty());
  EXPECT_TRUE(pngwrite::encode_rgb565({1, 2}, 2, 2).empty());
}

}  // namespace
