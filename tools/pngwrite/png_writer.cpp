/*
 * Turns 16-bit pixels into a complete PNG in memory and, if wanted, writes it to a file. Pixels
 * are widened into rows, compressed together and wrapped in chunks; an empty string means failure,
 * which write_rgb565 checks before it opens the file.
 */
#include "tools/pngwrite/png_writer.h"

#include <zlib.h>

#include <fstream>

namespace pngwrite {

namespace {
// PNG stores its numbers highest byte first.
void put32be(std::string* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<char>(v >> s));
}
// The length counts the data alone, while the checksum covers type and data, hence the joined
// body.
void chunk(std::string* out, const char type[4], const std::string& data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out->append(body);
  put32be(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
}
}  // namespace

std::string encode_rgb565(const std::vector<uint16_t>& pixels, int width, int height) {
  // A longer buffer is accepted and its extra pixels ignored.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return {};
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter
    for (int x = 0; x < width; ++x) {
      const uint16_t p = pixels[static_cast<size_t>(y) * width + x];
      const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      // The top bits are repeated at the bottom so that full intensity stays full: 31 becomes 248
      // + 7 = 255, and 0 stays 0.
      raw.push_back(static_cast<char>(r << 3 | r >> 2));
      raw.push_back(static_cast<char>(g << 2 | g >> 4));
      raw.push_back(static_cast<char>(b << 3 | b >> 2));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    return {};
  // compress2 took size as the room available and set it to the length used, so the rest is cut
  // off.
  packed.resize(size);

  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32be(&header, static_cast<uint32_t>(width));
  put32be(&header, static_cast<uint32_t>(height));
  // The length is given because the literal contains NULs, at which the string would otherwise
  // end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(&out, "IHDR", header);
  chunk(&out, "IDAT", packed);
  chunk(&out, "IEND", "");
  return out;
}

bool write_rgb565(const std::string& path, const std::vector<uint16_t>& pixels, int width, int height) {
  const std::string bytes = encode_rgb565(pixels, width, height);
  if (bytes.empty()) return false;
  // If the file cannot be opened, the stream stays failed through the write and the return value
  // is false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace pngwrite
