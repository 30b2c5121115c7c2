#include <cstdio>
#include <cstring>

#include "update/sfx/sfx_program.h"

namespace {
constexpr const char* kUsage =
    "usage: sfxunzip\n"
    "  Unpacks the update archive joined to this program into a private\n"
    "  folder and starts the program the update names; it takes no\n"
    "  arguments.\n";
}  // namespace

int main(int argc, char** argv) {
  // Answered before anything is unpacked or removed.
  for (int a = 1; a < argc; ++a)
    if (!strcmp(argv[a], "-h") || !strcmp(argv[a], "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      std::fprintf(stderr, "sfxunzip: unknown option %s\n", argv[a]);
      return 2;
    }
  return sfx_main();
}
