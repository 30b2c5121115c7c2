// zbufmake: writes a ZBUF depth map from a 16-bit depth picture.
//   zbufmake [--cell N] (--pgm FILE | --raw FILE --size WxH | --flat V --size WxH) OUT.zbuf
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zbufmake/zbufmake.h"
#include "tools/long_options.h"

namespace {

void usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: zbufmake [options] OUT.zbuf\n"
               "  --cell N       cell height in rows, a power of two (default 16)\n"
               "  --pgm FILE     depth picture as a binary PGM (16-bit samples big-endian)\n"
               "  --raw FILE     depth picture as u16 little-endian values, top row first\n"
               "  --flat V       every pixel at depth V\n"
               "  --size WxH     picture size for --raw and --flat\n");
}

// Appends in blocks without clearing, so the callers pass an empty vector. False means that the
// file could not be opened.
bool read_all(const char* path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = tools::reject_unknown_options(
          "zbufmake", argc, argv,
          {{"--cell", 1}, {"--flat", 1}, {"--pgm", 1}, {"--raw", 1}, {"--size", 1}}))
    return code;
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      usage(stdout);
      return 0;
    }
  uint32_t cell = 16, width = 0, height = 0;
  std::string pgm, raw, outPath;
  // -1 stands for not given, since 0 is a valid depth. The range check below keeps a given value
  // from looking like it.
  long flat = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps i past the value so the loop does not read it as the output name; a missing value
    // exits with 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zbufmake: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--cell") {
      // Base 0 accepts "16" and "0x10" alike, but a leading zero means octal: "010" is 8. Whether
      // the height is usable is left to the encoder.
      cell = static_cast<uint32_t>(std::strtoul(value(), nullptr, 0));
    } else if (a == "--pgm") {
      pgm = value();
    } else if (a == "--raw") {
      raw = value();
    } else if (a == "--flat") {
      flat = std::strtol(value(), nullptr, 0);
      if (flat < 0 || flat > 65535) {
        std::fprintf(stderr, "zbufmake: a depth is 0 to 65535\n");
        return 2;
      }
    } else if (a == "--size") {
      // The x must be in lower case: "64x32" gives 64 and 32.
      if (std::sscanf(value(), "%ux%u", &width, &height) != 2) {
        usage();
        return 2;
      }
    } else if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "zbufmake: unknown option '%s'\n", a.c_str());
      usage();
      return 2;
    } else if (outPath.empty()) {
      outPath = a;
    } else {
      usage();
      return 2;
    }
  }
  // Counts the sources that are absent, and two of the three must be. "--flat 0" alone gives 1 + 1
  // + 0 = 2; no source gives 3, and two sources give 1.
  if (outPath.empty() || (pgm.empty() + raw.empty() + (flat < 0)) != 2) {
    usage();
    return 2;
  }
  std::vector<uint16_t> depth;
  std::string err;
  if (!pgm.empty()) {
    std::vector<uint8_t> bytes;
    if (!read_all(pgm.c_str(), bytes)) {
      std::fprintf(stderr, "zbufmake: cannot open '%s'\n", pgm.c_str());
      return 1;
    }
    // Sets width and height from the file's own header, replacing anything --size gave.
    if (!zbufmake_read_pgm(bytes, depth, width, height, &err)) {
      std::fprintf(stderr, "zbufmake: %s: %s\n", pgm.c_str(), err.c_str());
      return 1;
    }
  } else if (!raw.empty()) {
    std::vector<uint8_t> bytes;
    if (!read_all(raw.c_str(), bytes)) {
      std::fprintf(stderr, "zbufmake: cannot open '%s'\n", raw.c_str());
      return 1;
    }
    // The length must match exactly, as raw data has no header to check: 4 x 2 pixels need 16
    // bytes. Without --size both sides are 0, so only an empty file passes here, and the encoder
    // then refuses the zero size.
    if (bytes.size() != static_cast<size_t>(width) * height * 2) {
      std::fprintf(stderr, "zbufmake: '%s' does not hold width x height u16 values\n", raw.c_str());
      return 1;
    }
    depth.resize(bytes.size() / 2);
    // The low byte comes first, so bytes 34 12 become 0x1234.
    for (size_t k = 0; k < depth.size(); ++k) depth[k] = static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  } else {
    // Without --size this is an empty picture, which the encoder turns down with its message about
    // the map size.
    depth.assign(static_cast<size_t>(width) * height, static_cast<uint16_t>(flat));
  }
  // The encoder checks the size and cell height before the output file is opened, so a bad value
  // does not touch an existing map.
  if (!zbufmake_write_file(outPath, depth, width, height, cell, &err)) {
    std::fprintf(stderr, "zbufmake: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
