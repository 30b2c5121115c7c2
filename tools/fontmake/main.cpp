// fontmake DESCRIPTION GLYPH-FILE [INDEX-FILE]
// Writes the glyph file, and the Big5 index file when one is named.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/fontmake/fontmake.h"
#include "tools/long_options.h"

namespace {
void usage(FILE* to) {
  std::fprintf(to,
               "usage: fontmake DESCRIPTION GLYPH-FILE [INDEX-FILE]\n"
               "Writes a 1-bit glyph file and, when named, a Big5 index file from a text\n"
               "description; its statements are described at the top of tools/fontmake/fontmake.h.\n");
}
}  // namespace

int main(int argc, char** argv) {
  // A non-zero result becomes the exit code before any file is opened.
  if (int code = tools::reject_unknown_options("fontmake", argc, argv, {})) return code;
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      usage(stdout);
      return 0;
    }
  // argc counts the program name too, so 3 means a description and a glyph file, and 4 adds the
  // index file. Wrong usage exits with 2, failing work with 1.
  if (argc < 3 || argc > 4) {
    usage(stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fontmake: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  fontmake::Font font;
  fontmake::Index index;
  bool has_index = false;
  std::string error, glyphs, table;
  // The steps run left to right and stop at the first that fails, so a bad description or glyph
  // leaves the glyph file unwritten.
  if (!fontmake::parse_description(text.str(), &font, &index, &has_index, &error) ||
      !fontmake::build_glyphs(font, &glyphs, &error) || !fontmake::write_file(argv[2], glyphs, &error)) {
    std::fprintf(stderr, "fontmake: %s\n", error.c_str());
    return 1;
  }
  // By now the glyph file is written, and it stays when this step fails.
  if (argc == 4) {
    if (!fontmake::build_index(index, &table, &error) || !fontmake::write_file(argv[3], table, &error)) {
      std::fprintf(stderr, "fontmake: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
