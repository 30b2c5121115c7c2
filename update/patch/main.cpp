/*
 * Deals with command-line options first; patch_main runs only when answer_options returns -1, and
 * its result is the exit code.
 */
#include "update/common/no_options.h"
#include "update/patch/patch_applier.h"

namespace {
constexpr const char* kUsage =
    "usage: svpatch\n"
    "  Applies the update unpacked beside it to the installed game, after\n"
    "  asking; it takes no arguments.\n";
}  // namespace

int main(int argc, char** argv) {
  if (const int code = update::answer_options("svpatch", kUsage, argc, argv); code >= 0) return code;
  return patch_main();
}
