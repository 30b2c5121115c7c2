// shapegen: draws the shapes of a readable source into a shape folder.
//   shapegen SOURCE.txt... OUTDIR  writes OUTDIR/<name>.SHP for each shape
//   of every source, so each screen's pieces can keep a source of their own;
//   a source can paste the shapes of the sources before it
//   --font GLYPHS INDEX SIZE  the wide font that "write" statements use
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tools/shapegen/shapegen.h"

namespace {
std::string slurp(const char* path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  *ok = static_cast<bool>(in);
  return text.str();
}
constexpr const char* kUsage = "usage: shapegen [--font GLYPHS INDEX SIZE] SOURCE.txt... OUTDIR\n";
}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    const std::string word = argv[a];
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  shapegen::Font font;
  if (argc > 4 && std::string(argv[1]) == "--font") {
    bool ok = true, ok2 = true;
    font.glyphs = slurp(argv[2], &ok);
    font.index = slurp(argv[3], &ok2);
    font.size = std::atoi(argv[4]);
    if (!ok || !ok2 || font.size <= 0 || font.size > 64) {
      std::fprintf(stderr, "shapegen: cannot use the font %s %s %s\n", argv[2], argv[3], argv[4]);
      return 1;
    }
    argv += 4;
    argc -= 4;
  }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      std::fprintf(stderr, "shapegen: unknown option %s\n", argv[a]);
      return 2;
    }
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* outdir = argv[argc - 1];
  std::vector<shapegen::Shape> shapes;
  std::set<std::string> seen;
  for (int i = 1; i < argc - 1; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "shapegen: cannot read %s\n", argv[i]);
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Parsed after the sources before it, so that it can paste their shapes.
    const size_t first = shapes.size();
    std::string error;
    if (!shapegen::parse(text.str(), &shapes, &error, font.size ? &font : nullptr)) {
      std::fprintf(stderr, "shapegen: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    for (size_t k = first; k < shapes.size(); ++k) {
      // Names are looked up without regard to case; a second definition
      // would silently replace the first one's file.
      std::string key = shapes[k].name;
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!seen.insert(key).second) {
        std::fprintf(stderr, "shapegen: %s: %s is defined twice\n", argv[i], shapes[k].name.c_str());
        return 1;
      }
    }
  }
  for (const auto& s : shapes) {
    std::string rel = s.name;
    for (char& c : rel)
      if (c == '\\') c = '/';
    std::filesystem::path path = std::filesystem::path(outdir) / (rel + ".SHP");
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    std::vector<uint8_t> bytes = shapegen::to_shp(s);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "shapegen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
