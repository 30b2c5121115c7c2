// stagedraw: a stage's background picture from its cell grid and scenery.
//   stagedraw [--quality Q] MAP.txt SCENERY.txt OUT.jpg
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/jpgmake/jpgmake.h"
#include "tools/long_options.h"
#include "tools/stagedraw/stagedraw.h"

namespace {

// The caller picks the stream: help that was asked for goes to stdout with exit code 0, help after
// a bad command line to stderr with 2.
void usage(FILE* to) {
  std::fprintf(to,
               "usage: stagedraw [options] MAP.txt SCENERY.txt OUT.jpg\n"
               "  MAP.txt      the stage's cells in stagemake's text form\n"
               "  SCENERY.txt  paths, ponds, houses, trees, fences and exits over those cells\n"
               "  --quality Q  JPEG quality, 1-100 (default 85)\n"
               "The picture has the stage's full size: its cells times the cell size.\n");
}

// Binary mode keeps line ends as they are. Only a failure to open gives false; an empty file reads
// as an empty string.
bool read_text(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// In the checks below, 2 means a bad command line and 1 a file that cannot be read, parsed, drawn
// or written. The picture is complete in memory before the writer is called, so bad input leaves
// an existing OUT.jpg alone.
int main(int argc, char** argv) {
  if (int code = tools::reject_unknown_options("stagedraw", argc, argv, {{"--quality", 1}})) return code;
  // Help has a pass of its own, so it wins wherever it stands, ahead of a bad quality or missing
  // names.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      usage(stdout);
      return 0;
    }
  int quality = 85;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--quality") {
      if (a + 1 >= argc) {
        std::fprintf(stderr, "stagedraw: --quality needs a value\n");
        return 2;
      }
      char* end = nullptr;
      // The ++a steps over the value, so the loop does not take it for a name. strtol stops at the
      // first odd character: 85x leaves *end at 'x' and fails, and an empty value gives 0, which
      // the range turns down.
      const long q = std::strtol(argv[++a], &end, 10);
      if (*end || q < 1 || q > 100) {
        std::fprintf(stderr, "stagedraw: bad quality '%s' (1-100)\n", argv[a]);
        return 2;
      }
      quality = static_cast<int>(q);
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "stagedraw: no option '%s'\n", arg.c_str());
      usage(stderr);
      return 2;
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 3) {
    usage(stderr);
    return 2;
  }
  std::string mapText, scenery, error;
  for (int i = 0; i < 2; ++i)
    if (!read_text(names[i], i ? scenery : mapText)) {
      std::fprintf(stderr, "stagedraw: cannot read %s\n", names[i].c_str());
      return 1;
    }
  stagemake::MapData map;
  if (!stagemake::parse_map(mapText, map, &error)) {
    std::fprintf(stderr, "stagedraw: %s: %s\n", names[0].c_str(), error.c_str());
    return 1;
  }
  stagedraw::Picture picture;
  if (!stagedraw::draw(map, scenery, picture, &error)) {
    std::fprintf(stderr, "stagedraw: %s: %s\n", names[1].c_str(), error.c_str());
    return 1;
  }
  JpgMakeOptions options;
  options.width = picture.width;
  options.height = picture.height;
  options.quality = quality;
  options.source = std::move(picture.rgb);
  if (!jpgmake_write_file(names[2], options, &error)) {
    std::fprintf(stderr, "stagedraw: %s: %s\n", names[2].c_str(), error.c_str());
    return 1;
  }
  return 0;
}
