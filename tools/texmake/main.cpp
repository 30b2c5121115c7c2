// texmake: writes a battle texture or picture file (24-bit BMP, 24- or
// 32-bit TGA) and, when asked, the transparency file that pairs with it.
//   texmake [options] OUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/long_options.h"
#include "tools/texmake/texmake.h"

namespace {

// The stream also shows the outcome: help that was asked for goes to stdout and exits with 0,
// while the default stderr serves the command line mistakes that exit with 2.
void usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: texmake [options] OUT\n"
               "  --size WxH        picture size (default 16x16; any width, odd ones included)\n"
               "  --pattern NAME    gradient, checker, bars, flat or ramp (default gradient)\n"
               "  --color RRGGBB    colour of the flat and checker patterns (hex)\n"
               "  --from FILE       take the picture from a binary PPM or PGM (maxval 255)\n"
               "  --format F        bmp, tga24 or tga32 (default: bmp for a .bmp name, else tga24)\n"
               "  --alpha SRC       the alpha of each pixel: a level 0-255, the pattern ramp or\n"
               "                    checker, or a PGM/PPM file of the picture's size (its red\n"
               "                    channel); 255 when not given\n"
               "  --pair FILE       also write the transparency file: grey pixels of the alpha\n"
               "                    (white opaque), a BMP for a .bmp name, else a 24-bit TGA\n"
               "Files are uncompressed and stored bottom row first; BMP rows are padded to a\n"
               "multiple of 4 bytes. A 32-bit TGA carries the alpha in its fourth byte.\n");
}

// Returns false when the file cannot be opened, leaving *out as it was. An empty file still gives
// true and an empty vector, which the callers pass on to read_pnm.
bool read_bytes(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The table names the same seven options that the loop below parses, so a new option has to be
  // added in both places. A non-zero result becomes the exit code.
  if (int code = tools::reject_unknown_options(
          "texmake", argc, argv,
          {{"--alpha", 1}, {"--color", 1}, {"--format", 1}, {"--from", 1}, {"--pair", 1},
           {"--pattern", 1}, {"--size", 1}}))
    return code;
  // Help is looked for before anything is parsed, so "--size 0x0 --help" prints the help instead
  // of stopping at the bad size.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      usage(stdout);
      return 0;
    }
  int width = 16, height = 16;
  texmake::Pattern pattern = texmake::Pattern::Gradient;
  uint32_t color = 0x808080;
  std::string from, alpha, pair, out, format;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i past the value, so the loop does not take it for the output name. A missing value
    // ends the program here, which spares the callers a check.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "texmake: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--size") {
      const std::string v = value();
      char x = 0;
      // All three parts must be read: "16x32" gives 16, 'x' and 32. Sizes of zero or less stop
      // here, so a generated picture has at least one pixel.
      if (std::sscanf(v.c_str(), "%d%c%d", &width, &x, &height) != 3 || (x != 'x' && x != 'X') ||
          width <= 0 || height <= 0) {
        std::fprintf(stderr, "texmake: bad size '%s'\n", v.c_str());
        return 2;
      }
    } else if (a == "--pattern") {
      const std::string v = value();
      if (!texmake::parse_pattern(v, &pattern)) {
        std::fprintf(stderr, "texmake: unknown pattern '%s'\n", v.c_str());
        return 2;
      }
    } else if (a == "--color") {
      // The mask keeps the low 24 bits, the 0xRRGGBB that make_pattern splits into bytes. Text
      // without a leading hex digit gives 0, which is black.
      color = (uint32_t)std::strtoul(value().c_str(), nullptr, 16) & 0xFFFFFF;
    } else if (a == "--from") {
      from = value();
    } else if (a == "--format") {
      // Kept as text until the loop is done, since the default depends on the output name and that
      // may come later on the command line.
      format = value();
      if (format != "bmp" && format != "tga24" && format != "tga32") {
        std::fprintf(stderr, "texmake: unknown format '%s'\n", format.c_str());
        return 2;
      }
    } else if (a == "--alpha") {
      alpha = value();
    } else if (a == "--pair") {
      pair = value();
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "texmake: unknown option '%s'\n", a.c_str());
      usage();
      return 2;
    } else if (out.empty()) {
      out = a;
    } else {
      usage();
      return 2;
    }
  }
  if (out.empty()) {
    usage();
    return 2;
  }

  // Stays empty when a file could not even be opened; the messages below then say "cannot read"
  // instead of a parser's reason.
  std::string error;
  texmake::Image image;
  // A picture from a file brings its own size, so --size and --pattern have no effect with it.
  if (!from.empty()) {
    std::vector<uint8_t> bytes;
    if (!read_bytes(from, &bytes) || !texmake::read_pnm(bytes, &image, &error)) {
      std::fprintf(stderr, "texmake: %s: %s\n", from.c_str(), error.empty() ? "cannot read" : error.c_str());
      return 1;
    }
  } else {
    image = texmake::make_pattern(pattern, width, height, color);
  }

  if (!alpha.empty()) {
    char* end = nullptr;
    const long level = std::strtol(alpha.c_str(), &end, 10);
    texmake::Pattern plane;
    // The tests run in order: level, pattern name, then file. The whole text must be a number, so
    // "128" is a level but "128.pgm" is not. "300" is out of range and ends up as a file name. A
    // file called "ramp" can be reached as "./ramp".
    if (end && *end == 0 && level >= 0 && level <= 255) {
      image.alpha.assign((size_t)image.width * image.height, (uint8_t)level);
    } else if (texmake::parse_pattern(alpha, &plane)) {
      // The level is the red byte of the pattern, so a checker depends on --color: 808080
      // alternates 128 and 0, while 00FF00 gives 0 everywhere.
      image.alpha = texmake::make_plane(plane, image.width, image.height, color);
    } else {
      std::vector<uint8_t> bytes;
      texmake::Image grey;
      if (!read_bytes(alpha, &bytes) || !texmake::read_pnm(bytes, &grey, &error)) {
        std::fprintf(stderr, "texmake: %s: %s\n", alpha.c_str(), error.empty() ? "cannot read" : error.c_str());
        return 1;
      }
      // The writers index the alpha by the picture's pixel number without a bounds check, so a
      // plane of another size must not get through.
      if (grey.width != image.width || grey.height != image.height) {
        std::fprintf(stderr, "texmake: %s: not the picture's size\n", alpha.c_str());
        return 1;
      }
      image.alpha.resize((size_t)grey.width * grey.height);
      for (size_t k = 0; k < image.alpha.size(); ++k) image.alpha[k] = grey.rgb[k * 3];
    }
  }

  // The name gives the default and --format overrides it: "a.bmp" with tga32 is written as TGA
  // data under that name.
  texmake::Format f = texmake::format_for_name(out);
  if (format == "bmp") f = texmake::Format::Bmp;
  if (format == "tga24") f = texmake::Format::Tga24;
  if (format == "tga32") f = texmake::Format::Tga32;
  if (!texmake::write_file(out, texmake::write_image(image, f), &error)) {
    std::fprintf(stderr, "texmake: %s\n", error.c_str());
    return 1;
  }
  // The pair follows its own name, not --format. It is taken from the alpha in memory, so it is
  // right even when the main file is a format that drops alpha; without any alpha it is all white.
  // If this write fails, the main file is already on disk.
  if (!pair.empty() &&
      !texmake::write_file(pair, texmake::write_image(texmake::transparency_of(image), texmake::format_for_name(pair)),
                           &error)) {
    std::fprintf(stderr, "texmake: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
