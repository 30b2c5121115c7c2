// Builds a self-extracting update:
//   sfxmake SFXUNZIP PROGRAM FOLDER OUT
// OUT is the built sfxunzip, a header naming PROGRAM (a member, started
// after unpacking; "" starts nothing) and a zip of every file below FOLDER.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/sfxmake/sfxmake.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: sfxmake SFXUNZIP PROGRAM FOLDER OUT\n");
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
