// Texture and picture files as the battle reads them: uncompressed 24-bit
// BMP (rows padded to 4 bytes) and uncompressed 24- or 32-bit TGA, both
// stored bottom row first, from a PPM/PGM picture or a generated pattern,
// and the grey transparency file that pairs with an image (white opaque,
// black transparent).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace texmake {

// A picture, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;    // 3 bytes a pixel: red, green, blue
  std::vector<uint8_t> alpha;  // 1 byte a pixel; empty means 255 everywhere
};

enum class Pattern {
  Gradient,  // red across, green down, blue along the diagonal
  Checker,   // 4 x 4 blocks of the colour and black
  Bars,      // eight vertical colour bars
  Flat,      // the colour everywhere
  Ramp,      // grey from black at the left to white at the right
};

enum class Format { Bmp, Tga24, Tga32 };

// False for a name no pattern has.
bool parse_pattern(const std::string& name, Pattern* out);
// color: 0xRRGGBB.
Image make_pattern(Pattern pattern, int width, int height, uint32_t color = 0x808080);
// One level a pixel: the grey of a pattern (its red channel).
std::vector<uint8_t> make_plane(Pattern pattern, int width, int height, uint32_t color = 0x808080);

// The transparency image of a pair: grey pixels whose level is the image's
// alpha (255 where it has none).
Image transparency_of(const Image& image);

// Bmp for a name ending in .bmp in any letter case, else Tga24.
Format format_for_name(const std::string& name);

std::vector<uint8_t> write_bmp(const Image& image);
// bits 24 or 32; 32 takes the image's alpha.
std::vector<uint8_t> write_tga(const Image& image, int bits);
std::vector<uint8_t> write_image(const Image& image, Format format);

// A binary PPM (P6) or PGM (P5) with maxval 255.
bool read_pnm(const std::vector<uint8_t>& bytes, Image* out, std::string* error);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace texmake
