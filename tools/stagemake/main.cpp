// stagemake: a stage's .MAP and OBJS files from their text form, and back.
//   stagemake map IN.txt OUT.MAP
//   stagemake objs IN.txt OUT.OBJ
//   stagemake print FILE [OUT.txt]     (an OBJS file or a .MAP file)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/stagemake/stagemake.h"

namespace {

// Returns 2, the exit status for bad usage, so that main can print the text and leave in one
// statement; the help option ignores it and returns 0.
int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: stagemake map IN.txt OUT.MAP\n"
               "       stagemake objs IN.txt OUT.OBJ\n"
               "       stagemake print FILE [OUT.txt]\n");
  return 2;
}

// Fails only if the file cannot be opened. An empty file gives an empty vector, which is left to
// the parser or reader to judge.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// One check at the end also covers a failed open, since a stream that did not open stays in its
// error state through the write.
bool write_file(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for in a pass of its own, so it wins over an unknown option or a missing
  // argument.
  for (int a = 1; a < argc; ++a) {
    const std::string word = argv[a];
    if (word == "-h" || word == "--help") {
      usage(stdout);
      return 0;
    }
  }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      // A lone "-" does not get here; it passes as an ordinary file name.
      std::fprintf(stderr, "stagemake: unknown option %s\n", argv[a]);
      return 2;
    }
  if (argc < 3) return usage();
  const std::string command = argv[1];
  std::vector<uint8_t> in;
  if (!read_file(argv[2], in)) {
    std::fprintf(stderr, "stagemake: cannot read %s\n", argv[2]);
    return 1;
  }
  // A view into the bytes of in, which must stay unchanged while text is in use.
  const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
  std::string error;
  std::vector<uint8_t> bytes;
  if (command == "map" && argc == 4) {
    stagemake::MapData map;
    if (!stagemake::parse_map(text, map, &error)) {
      std::fprintf(stderr, "stagemake: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    bytes = stagemake::write_map(map);
  } else if (command == "objs" && argc == 4) {
    stagemake::ObjsData objs;
    if (!stagemake::parse_objs(text, objs, &error)) {
      std::fprintf(stderr, "stagemake: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    bytes = stagemake::write_objs(objs);
  } else if (command == "print" && (argc == 3 || argc == 4)) {
    std::string out;
    // The content picks the format, not the file name. write_map leaves the first four bytes zero,
    // so its files do not match the tag.
    if (in.size() >= 4 && std::string_view(text.substr(0, 4)) == "OBJS") {
      stagemake::ObjsData objs;
      if (stagemake::read_objs(in, objs, &error)) out = stagemake::print_objs(objs);
    } else {
      stagemake::MapData map;
      if (stagemake::read_map(in, map, &error)) out = stagemake::print_map(map);
    }
    // The readers set a message on every failure, so an empty string means success.
    if (!error.empty()) {
      std::fprintf(stderr, "stagemake: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // Must return here, because argv[3] below exists only when argc is 4.
    if (argc == 3) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      return 0;
    }
    bytes.assign(out.begin(), out.end());
  } else {
    return usage();
  }
  const char* target = argv[3];
  if (!write_file(target, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "stagemake: cannot write %s\n", target);
    return 1;
  }
  return 0;
}
