// shpmake: writes an SHP file from raw 16-bit 5:6:5 pixels (little-endian,
// rows top first).
//   shpmake <pixels.raw> <width> <height> <key> <hotX> <hotY> <out.shp>
// key is the transparent colour (for example 0xF81F).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/shpmake/shape_builder.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: shpmake <pixels.raw> <width> <height> <key> <hotX> <hotY> <out.shp>\n");
    return 2;
  }
  const long w = std::strtol(argv[2], nullptr, 0), h = std::strtol(argv[3], nullptr, 0);
  const long key = std::strtol(argv[4], nullptr, 0);
  const long hx = std::strtol(argv[5], nullptr, 0), hy = std::strtol(argv[6], nullptr, 0);
  if (w <= 0 || h <= 0 || w > SHAPE_MAX_SIDE || h > SHAPE_MAX_SIDE || key < 0 || key > 0xFFFF) {
    std::fprintf(stderr, "shpmake: bad size or key\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t need = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "shpmake: cannot read %s\n", argv[1]);
    return 1;
  }
  if (raw.size() < need) {
    std::fprintf(stderr, "shpmake: %s holds %zu bytes, %zu needed\n", argv[1], raw.size(), need);
    return 1;
  }
  std::vector<uint16_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  const std::vector<uint8_t> shp = shp_write_bytes(px.data(), static_cast<int>(w), static_cast<int>(h),
                                                   static_cast<int>(w), static_cast<uint16_t>(key),
                                                   static_cast<int>(hx), static_cast<int>(hy));
  std::ofstream out(argv[7], std::ios::binary);
  out.write(reinterpret_cast<const char*>(shp.data()), static_cast<std::streamsize>(shp.size()));
  if (!out) {
    std::fprintf(stderr, "shpmake: cannot write %s\n", argv[7]);
    return 1;
  }
  return 0;
}
