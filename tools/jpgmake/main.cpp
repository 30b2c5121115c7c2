// jpgmake: writes a JPEG test picture.
//   jpgmake [options] OUT.jpg
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/jpgmake/jpgmake.h"
#include "tools/long_options.h"

namespace {

// Writes the help to stderr when a command line is refused; a request for help passes stdout
// instead, so the text can be piped.
void usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: jpgmake [options] OUT.jpg\n"
               "  --size WxH          picture size (default 64x48)\n"
               "  --pattern NAME      gradient, checker, bars, noise or flat (default gradient)\n"
               "  --color RRGGBB      colour of the flat pattern (hex)\n"
               "  --from FILE         take the picture from a binary PPM or PGM (maxval 255)\n"
               "  --quality N         1 to 100 (default 90)\n"
               "  --gray              grayscale output\n"
               "  --progressive       progressive output\n"
               "  --comment TEXT      add a COM segment (may repeat)\n"
               "  --app12 TEXT        add an APP12 segment (may repeat)\n"
               "  --cut N             keep only the first N bytes\n"
               "  --damage OFF[:HEX]  replace the byte at OFF (default by FF)\n");
}

// Base 0 takes C forms: "20" is 20, "0x14" is also 20 and "010" is 8. end != s refuses an empty
// string, and *end == 0 refuses trailing text such as "12k".
bool parse_long(const char* s, long long& v) {
  char* end = nullptr;
  v = std::strtoll(s, &end, 0);
  return end && end != s && *end == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The number beside a name is how many words follow it as values. Those words are stepped over,
  // so "--comment --draft" takes "--draft" as the comment text.
  if (int code = tools::reject_unknown_options(
          "jpgmake", argc, argv,
          {{"--app12", 1}, {"--color", 1}, {"--comment", 1}, {"--cut", 1}, {"--damage", 1},
           {"--from", 1}, {"--gray"}, {"--pattern", 1}, {"--progressive"}, {"--quality", 1},
           {"--size", 1}}))
    return code;
  // Help wins wherever it stands, before an option is acted on or a file opened.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      usage(stdout);
      return 0;
    }
  JpgMakeOptions o;
  std::string outPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next word as the option's value. i is captured by reference, so the loop then
    // passes over that word; at the end of the command line the program exits with 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "jpgmake: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    long long n = 0;
    if (a == "--size") {
      const char* v = value();
      int w = 0, h = 0;
      char x = 0;
      // "64x48" gives three conversions: 64, 'x' and 48. "64x" gives two and is refused.
      if (std::sscanf(v, "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X')) {
        std::fprintf(stderr, "jpgmake: bad size '%s'\n", v);
        return 2;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--pattern") {
      std::string p = value();
      if (p == "gradient") o.pattern = JpgPattern::Gradient;
      else if (p == "checker") o.pattern = JpgPattern::Checker;
      else if (p == "bars") o.pattern = JpgPattern::Bars;
      else if (p == "noise") o.pattern = JpgPattern::Noise;
      else if (p == "flat") o.pattern = JpgPattern::Flat;
      else {
        std::fprintf(stderr, "jpgmake: unknown pattern '%s'\n", p.c_str());
        return 2;
      }
    } else if (a == "--color") {
      // The mask keeps the low 24 bits, the 0xRRGGBB that flatColor holds.
      o.flatColor = static_cast<uint32_t>(std::strtoul(value(), nullptr, 16)) & 0xFFFFFF;
    } else if (a == "--from") {
      const char* path = value();
      std::FILE* f = std::fopen(path, "rb");
      if (!f) {
        std::fprintf(stderr, "jpgmake: cannot open '%s'\n", path);
        return 1;
      }
      std::vector<uint8_t> bytes;
      uint8_t buf[65536];
      size_t got;
      while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
      std::fclose(f);
      std::string err;
      // Pixels, width and height are set together, because source has to hold width x height x 3
      // bytes.
      if (!jpgmake_read_pnm(bytes, o.source, o.width, o.height, &err)) {
        std::fprintf(stderr, "jpgmake: %s: %s\n", path, err.c_str());
        return 1;
      }
    } else if (a == "--quality") {
      // The comma operator prints the usage and then makes 2 the value returned.
      if (!parse_long(value(), n)) return usage(), 2;
      o.quality = static_cast<int>(n);
    } else if (a == "--gray") {
      o.grayscale = true;
    } else if (a == "--progressive") {
      o.progressive = true;
    } else if (a == "--comment") {
      o.comments.push_back(value());
    } else if (a == "--app12") {
      o.app12.push_back(value());
    } else if (a == "--cut") {
      // Negative numbers are refused because a negative cutAt means that nothing is cut.
      if (!parse_long(value(), n) || n < 0) return usage(), 2;
      o.cutAt = n;
    } else if (a == "--damage") {
      std::string v = value();
      size_t colon = v.find(':');
      // Without a colon, substr takes the whole word. "20:7F" puts 0x7F at offset 20, while "20"
      // leaves damageByte at its default 0xFF.
      if (!parse_long(v.substr(0, colon).c_str(), n) || n < 0) return usage(), 2;
      o.damageAt = n;
      if (colon != std::string::npos) o.damageByte = static_cast<uint8_t>(std::strtoul(v.c_str() + colon + 1, nullptr, 16));
    } else if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      // Reached by words that reject_unknown_options does not count as options, such as "-" or
      // "-3"; they are not taken as the output name either.
      std::fprintf(stderr, "jpgmake: unknown option '%s'\n", a.c_str());
      usage();
      return 2;
    } else if (outPath.empty()) {
      // The first bare word is the output path; a second one is an error.
      outPath = a;
    } else {
      usage();
      return 2;
    }
  }
  if (outPath.empty()) {
    usage();
    return 2;
  }
  std::string err;
  // Failures while doing the work end with 1, mistakes in the command line with 2.
  if (!jpgmake_write_file(outPath, o, &err)) {
    std::fprintf(stderr, "jpgmake: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
