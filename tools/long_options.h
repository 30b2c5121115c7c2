// The command-line rule every tool keeps: a long option the tool does not
// know is named in the error and ends the tool with 2, instead of being
// taken for a file name or answered with the bare usage.
#pragma once
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tools {

// 0 when every word that begins with "--" is one of `known` (or when help
// is asked for, which the tool answers itself); else 2, after the message.
inline int reject_unknown_long_options(const char* tool, int argc, char** argv,
                                       std::initializer_list<const char*> known) {
  for (int a = 1; a < argc; ++a)
    if (!std::strcmp(argv[a], "--help") || !std::strcmp(argv[a], "-h")) return 0;
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--", 2) != 0) continue;
    bool ok = false;
    for (const char* k : known) ok = ok || !std::strcmp(argv[a], k);
    if (!ok) {
      std::fprintf(stderr, "%s: unknown option %s\n", tool, argv[a]);
      return 2;
    }
  }
  return 0;
}

}  // namespace tools
