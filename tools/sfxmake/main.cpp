// Builds a self-extracting update:
//   sfxmake SFXUNZIP PROGRAM FOLDER OUT
// OUT is the built sfxunzip, a header naming PROGRAM (a member, started
// after unpacking; "" starts nothing) and a zip of every file below FOLDER.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/sfxmake/sfxmake.h"

namespace {
constexpr const char* kUsage = "usage: sfxmake SFXUNZIP PROGRAM FOLDER OUT\n";
}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    const std::string word = argv[a];
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      std::fprintf(stderr, "sfxmake: unknown option %s\n", argv[a]);
      return 2;
    }
  if (argc != 5) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream image;
  image << in.rdbuf();
  if (!in) {
    fprintf(stderr, "sfxmake: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<sfxmake::Member> members;
  std::string error, out;
  if (!sfxmake::collect_folder(argv[3], &members, &error) ||
      !sfxmake::build(image.str(), argv[2], members, sfxmake::Options{}, &out, &error)) {
    fprintf(stderr, "sfxmake: %s\n", error.c_str());
    return 1;
  }
  std::ofstream file(argv[4], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file || chmod(argv[4], 0755) != 0) {
    fprintf(stderr, "sfxmake: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
