#include <cstdio>
#include <cstring>

#include "update/patch/patch_applier.h"

namespace {
constexpr const char* kUsage =
    "usage: svpatch\n"
    "  Applies the update unpacked beside it to the installed game, after\n"
    "  asking; it takes no arguments.\n";
}  // namespace

int main(int argc, char** argv) {
  // Answered before anything is looked at, locked or removed.
  for (int a = 1; a < argc; ++a)
    if (!strcmp(argv[a], "-h") || !strcmp(argv[a], "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      std::fprintf(stderr, "svpatch: unknown option %s\n", argv[a]);
      return 2;
    }
  return patch_main();
}
