/*
 * Builds pictures in memory and turns them into BMP or TGA bytes. A picture comes from a pattern
 * or from PNM bytes, with an optional alpha plane beside its colours. write_image picks the
 * encoder, and both encoders walk the rows from last to first and swap each pixel to blue, green,
 * red. make_plane and transparency_of convert between grey pictures and one byte a pixel, so a
 * pattern can become alpha and alpha can become a picture of its own. write_file then puts the
 * finished bytes on disk.
 */
#include "tools/texmake/texmake.h"

#include <fstream>

#include "tools/jpgmake/jpgmake.h"

namespace texmake {

namespace {
// Low byte first, as both formats store numbers: 0x0102 becomes 02 01. Bits above the sixteenth
// are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}
// Both users of the alpha go through here, which keeps the empty plane meaning 255. A plane that
// is not empty must hold width x height bytes, as i is not checked.
uint8_t alpha_at(const Image& image, size_t i) { return image.alpha.empty() ? 255 : image.alpha[i]; }
}  // namespace

// The match is exact and in lower case. *out is written on success only, so main may pass a
// variable it has not set.
bool parse_pattern(const std::string& name, Pattern* out) {
  static const struct {
    const char* name;
    Pattern pattern;
  } kNames[] = {{"gradient", Pattern::Gradient}, {"checker", Pattern::Checker},
                {"bars", Pattern::Bars},         {"flat", Pattern::Flat},
                {"ramp", Pattern::Ramp}};
  for (const auto& n : kNames)
    if (name == n.name) {
      *out = n.pattern;
      return true;
    }
  return false;
}

Image make_pattern(Pattern pattern, int width, int height, uint32_t color) {
  Image image;
  // A negative size becomes 0; the picture is then empty and the loops do not run, so the
  // divisions by width below never meet a zero.
  image.width = width > 0 ? width : 0;
  image.height = height > 0 ? height : 0;
  image.rgb.resize((size_t)image.width * image.height * 3);
  const uint8_t cr = (uint8_t)(color >> 16), cg = (uint8_t)(color >> 8), cb = (uint8_t)color;
  static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                      {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      uint8_t* p = &image.rgb[((size_t)y * image.width + x) * 3];
      switch (pattern) {
        case Pattern::Gradient:
          // Dividing by width - 1 lets the last column reach 255: at width 16, x = 15 gives 15 *
          // 255 / 15 = 255 and x = 8 gives 136. A width of 1 divides by 1 and gives 0.
          p[0] = (uint8_t)(x * 255 / (image.width > 1 ? image.width - 1 : 1));
          p[1] = (uint8_t)(y * 255 / (image.height > 1 ? image.height - 1 : 1));
          // x + y ends at width + height - 2, so the bottom right corner gets 255. A 1 x 1 picture
          // would make that 0, hence the 1.
          p[2] = (uint8_t)((x + y) * 255 / (image.width + image.height > 2 ? image.width + image.height - 2 : 1));
          break;
        case Pattern::Checker: {
          // Blocks whose column and row numbers add up to an even number get the colour, so the
          // top left one does. Pixel (5, 2) is in block 1, 0 and is black.
          const bool on = ((x / 4) + (y / 4)) % 2 == 0;
          p[0] = on ? cr : 0, p[1] = on ? cg : 0, p[2] = on ? cb : 0;
          break;
        }
        case Pattern::Bars: {
          // At width 16, x = 5 gives 40 / 16 = 2, the third bar. As x stays below the width, the
          // index stays below 8; widths under 8 leave out some bars.
          const uint8_t* bar = kBars[(size_t)x * 8 / (size_t)image.width];
          p[0] = bar[0], p[1] = bar[1], p[2] = bar[2];
          break;
        }
        case Pattern::Flat:
          p[0] = cr, p[1] = cg, p[2] = cb;
          break;
        case Pattern::Ramp:
          p[0] = p[1] = p[2] = (uint8_t)(x * 255 / (image.width > 1 ? image.width - 1 : 1));
          break;
      }
    }
  return image;
}

std::vector<uint8_t> make_plane(Pattern pattern, int width, int height, uint32_t color) {
  const Image image = make_pattern(pattern, width, height, color);
  // Sized from the image, not the arguments, because make_pattern may have turned a negative size
  // into 0.
  std::vector<uint8_t> plane((size_t)image.width * image.height);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = image.rgb[i * 3];
  return plane;
}

Image transparency_of(const Image& image) {
  Image t;
  t.width = image.width;
  t.height = image.height;
  const size_t n = (size_t)image.width * image.height;
  t.rgb.resize(n * 3);
  for (size_t i = 0; i < n; ++i) t.rgb[i * 3] = t.rgb[i * 3 + 1] = t.rgb[i * 3 + 2] = alpha_at(image, i);
  return t;
}

Format format_for_name(const std::string& name) {
  // The folder part is cut off first, so a dot in "maps.bmp/sky" does not count as an extension.
  // After that the last dot decides: "sky.bmp.tga" is a TGA.
  const size_t slash = name.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos) return Format::Tga24;
  std::string ext = base.substr(dot);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return ext == ".BMP" ? Format::Bmp : Format::Tga24;
}

std::vector<uint8_t> write_bmp(const Image& image) {
  // Rounds the row up to a multiple of 4: width 5 needs 15 bytes, and 18 with the low two bits
  // cleared is 16, so one pad byte.
  const uint32_t stride = ((uint32_t)image.width * 3 + 3) & ~3u;
  const uint32_t data = stride * (uint32_t)image.height;
  std::vector<uint8_t> out;
  out.reserve(54 + data);
  out.push_back('B');
  out.push_back('M');
  // The 54 bytes are the 14-byte file header and the 40-byte info header. A 16 x 16 picture has
  // rows of 48 bytes, 768 bytes of data and 822 in the file.
  put32(out, 54 + data);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, (uint32_t)image.width);
  // A positive height tells readers that the bottom row comes first, so it must agree with the
  // direction of the loop below.
  put32(out, (uint32_t)image.height);
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // no compression
  put32(out, data);
  put32(out, 2835);  // 72 dots an inch
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgb[((size_t)y * image.width + x) * 3];
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    // Pads the row with zeros up to the stride, counted from where the row began.
    out.resize(start + stride, 0);
  }
  return out;
}

std::vector<uint8_t> write_tga(const Image& image, int bits) {
  const bool alpha = bits == 32;
  std::vector<uint8_t> out;
  out.push_back(0);  // no identification field
  out.push_back(0);  // no colour map
  out.push_back(2);  // uncompressed true colour
  // The colour map fields, unused as there is no map. They still take their place in the fixed
  // 18-byte header.
  out.insert(out.end(), 5, 0);
  put16(out, 0);
  put16(out, 0);
  put16(out, (uint32_t)image.width);
  put16(out, (uint32_t)image.height);
  out.push_back(alpha ? 32 : 24);
  out.push_back(alpha ? 8 : 0);  // alpha bits; origin at the bottom left
  for (int y = image.height - 1; y >= 0; --y)
    for (int x = 0; x < image.width; ++x) {
      const size_t i = (size_t)y * image.width + x;
      const uint8_t* p = &image.rgb[i * 3];
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      if (alpha) out.push_back(alpha_at(image, i));
    }
  return out;
}

std::vector<uint8_t> write_image(const Image& image, Format format) {
  switch (format) {
    case Format::Bmp: return write_bmp(image);
    case Format::Tga24: return write_tga(image, 24);
    case Format::Tga32: return write_tga(image, 32);
  }
  return {};
}

bool read_pnm(const std::vector<uint8_t>& bytes, Image* out, std::string* error) {
  // Filled locally and moved out on success, so a failed read leaves the caller's picture alone.
  // The result has no alpha plane.
  Image image;
  if (!jpgmake_read_pnm(bytes, image.rgb, image.width, image.height, error)) return false;
  *out = std::move(image);
  return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  // A failed open leaves the stream in a failed state that write does not clear, so this one test
  // covers both steps.
  if (!f) {
    set_error(error, "cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace texmake
