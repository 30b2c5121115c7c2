// The update programs take no arguments: help is answered and anything that
// looks like an option is refused before the program looks at, locks or
// removes anything.
#pragma once
#include <cstdio>
#include <cstring>

namespace update {

// -1 when the program should go on; else the exit code: 0 after the usage
// for "-h" or "--help", 2 after naming the first other option.
inline int answer_options(const char* program, const char* usage, int argc, char** argv) {
  for (int a = 1; a < argc; ++a)
    if (!std::strcmp(argv[a], "-h") || !std::strcmp(argv[a], "--help")) {
      std::fputs(usage, stdout);
      return 0;
    }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      std::fprintf(stderr, "%s: unknown option %s\n", program, argv[a]);
      return 2;
    }
  return -1;
}

}  // namespace update
