// SVSetup: chooses software 3D or a 3D accelerator for the game, stores the
// choice and can start the game.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "setup/setup_app.h"

namespace {
constexpr const char* kUsage =
    "usage: SVSetup [GTK OPTIONS]\n"
    "  Chooses how the game draws (software or a 3D accelerator), stores the\n"
    "  choice in the game's settings and can start the game.\n";
}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a)
    if (!strcmp(argv[a], "-h") || !strcmp(argv[a], "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  // The toolkit takes its own options out; whatever is left that looks like
  // an option is a mistake. Nothing has been opened yet.
  if (!gtk_parse_args(&argc, &argv)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      std::fprintf(stderr, "SVSetup: unknown option %s\n", argv[a]);
      return 2;
    }
  CSetupApp app;
  return app.Run(argc, argv);
}
