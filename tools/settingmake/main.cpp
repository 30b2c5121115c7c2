// settingmake: makes an interface setting file from its readable UTF-8 source.
//   settingmake control|strings|message SOURCE.txt OUT.ini
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/settingmake/settingmake.h"

namespace {
constexpr const char* kUsage = "usage: settingmake control|strings|message SOURCE.txt OUT.ini\n";
}  // namespace

int main(int argc, char** argv) {
  // Help is looked for before anything else, so it answers with 0 even when other arguments are
  // wrong.
  for (int a = 1; a < argc; ++a) {
    const std::string word = argv[a];
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      std::fprintf(stderr, "settingmake: unknown option %s\n", argv[a]);
      return 2;
    }
  // The program name, the kind and the two paths make four.
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string kindName = argv[1];
  settingmake::Kind kind;
  if (kindName == "control")
    kind = settingmake::Kind::CONTROL;
  else if (kindName == "strings")
    kind = settingmake::Kind::STRINGS;
  else if (kindName == "message")
    kind = settingmake::Kind::MESSAGE;
  else {
    std::fprintf(stderr, "settingmake: unknown kind %s\n", argv[1]);
    return 2;
  }
  // Binary mode hands the bytes over as they are; from_source itself drops a carriage return at a
  // line's end.
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "settingmake: cannot read %s\n", argv[2]);
    return 1;
  }
  std::stringstream source;
  source << in.rdbuf();
  std::string out, error;
  // The whole source is converted before the output is opened, so a source that fails leaves an
  // existing OUT.ini as it was.
  if (!settingmake::from_source(kind, source.str(), &out, &error)) {
    std::fprintf(stderr, "settingmake: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  if (!settingmake::write_file(argv[3], out)) {
    std::fprintf(stderr, "settingmake: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
