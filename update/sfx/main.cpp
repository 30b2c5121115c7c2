/*
 * Lets the shared option handling answer the command line first and runs the self-extractor only
 * when that returns a negative code.
 */
#include "update/common/no_options.h"
#include "update/sfx/sfx_program.h"

namespace {
constexpr const char* kUsage =
    "usage: sfxunzip\n"
    "  Unpacks the update archive joined to this program into a private\n"
    "  folder and starts the program the update names; it takes no\n"
    "  arguments.\n";
}  // namespace

int main(int argc, char** argv) {
  if (const int code = update::answer_options("sfxunzip", kUsage, argc, argv); code >= 0) return code;
  return sfx_main();
}
