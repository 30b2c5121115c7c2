// shpmake: writes an SHP shape file from a picture.
//
//   shpmake [--raw WxH] [--key COLOUR] [--hot X,Y] [--damage KIND] INPUT OUTPUT
//
// INPUT is a binary PPM (P6), or with --raw little-endian 5:6:5 pixels of the
// given size. Pixels of the key colour (a 5:6:5 value, decimal or 0x hex;
// default 0xF81F) are transparent. --hot sets the hot spot. --damage writes
// one of the broken forms the loader tests use (--damage list names them).
//
// The short positional form takes raw pixels:
//   shpmake <pixels.raw> <width> <height> <key> <hotX> <hotY> <out.shp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/shpmake/shpmake.h"
#include "tools/long_options.h"

namespace {

int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: shpmake [--raw WxH] [--key COLOUR] [--hot X,Y] [--damage KIND] INPUT OUTPUT\n"
               "       shpmake <pixels.raw> <width> <height> <key> <hotX> <hotY> <out.shp>\n");
  return to == stdout ? 0 : 2;
}

bool read_all(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = tools::reject_unknown_options(
          "shpmake", argc, argv, {{"--damage", 1}, {"--hot", 1}, {"--key", 1}, {"--raw", 1}}))
    return code;
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      return usage(stdout);
    }
  int rawW = -1, rawH = -1, hotX = 0, hotY = 0;
  long key = 0xF81F;
  bool damaged = false;
  shpmake::Damage kind{};
  std::string in, out;
  const bool positional = argc == 8 && argv[1][0] != '-';
  if (positional) {
    char* end = nullptr;
    auto num = [&](const char* v, long* o) {
      *o = std::strtol(v, &end, 0);
      return *end == 0;
    };
    long w, h, hx, hy;
    if (!num(argv[2], &w) || !num(argv[3], &h) || !num(argv[4], &key) || !num(argv[5], &hx) ||
        !num(argv[6], &hy) || w < 0 || h < 0 || w > 32767 || h > 32767 || key < 0 || key > 0xFFFF ||
        hx < -(1 << 20) || hx > (1 << 20) || hy < -(1 << 20) || hy > (1 << 20))
      return usage();
    rawW = static_cast<int>(w);
    rawH = static_cast<int>(h);
    hotX = static_cast<int>(hx);
    hotY = static_cast<int>(hy);
    in = argv[1];
    out = argv[7];
  }
  for (int i = 1; i < argc && !positional; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--raw") {
      const char* v = value();
      if (!v || std::sscanf(v, "%dx%d", &rawW, &rawH) != 2) return usage();
    } else if (a == "--key") {
      const char* v = value();
      if (!v) return usage();
      char* end = nullptr;
      key = std::strtol(v, &end, 0);
      if (*end || key < 0 || key > 0xFFFF) return usage();
    } else if (a == "--hot") {
      const char* v = value();
      if (!v || std::sscanf(v, "%d,%d", &hotX, &hotY) != 2) return usage();
    } else if (a == "--damage") {
      const char* v = value();
      if (!v) return usage();
      if (std::strcmp(v, "list") == 0) {
        for (const std::string& n : shpmake::damage_names()) std::printf("%s\n", n.c_str());
        return 0;
      }
      if (!shpmake::damage_from_name(v, &kind)) {
        std::fprintf(stderr, "shpmake: unknown damage %s\n", v);
        return 2;
      }
      damaged = true;
    } else if (in.empty()) {
      in = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return usage();
    }
  }
  if (in.empty() || out.empty()) return usage();
  std::string bytes, error;
  if (!read_all(in, &bytes)) {
    std::fprintf(stderr, "shpmake: cannot read %s\n", in.c_str());
    return 1;
  }
  shpmake::Picture pic;
  const bool ok = rawW >= 0 ? shpmake::parse_raw565(bytes, rawW, rawH, &pic, &error)
                            : shpmake::parse_ppm(bytes, &pic, &error);
  if (!ok) {
    std::fprintf(stderr, "shpmake: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  std::vector<uint8_t> shp = shpmake::write_shp(pic, static_cast<uint16_t>(key), hotX, hotY);
  if (damaged) shp = shpmake::damage(shp, kind);
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(shp.data()), static_cast<std::streamsize>(shp.size()));
  if (!f) {
    std::fprintf(stderr, "shpmake: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
