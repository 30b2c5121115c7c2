// The command-line rule every tool keeps: an option the tool does not know,
// with one dash or two, is named in the error and ends the tool with 2,
// instead of being taken for a file name or answered with the bare usage.
#pragma once
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tools {

// An option the tool takes, with the number of words that follow it as its
// values (a value may begin with a dash).
struct Option {
  const char* name;
  int values = 0;
};

// A word that begins with a dash is an option unless it is "-" alone or a
// negative number ("-3", "-0.5", "-1,-2").
inline bool looks_like_option(const char* word) {
  return word[0] == '-' && word[1] != 0 && !std::isdigit(static_cast<unsigned char>(word[1])) &&
         word[1] != '.';
}

// 0 when every word that looks like an option is one of `known` (or when
// help is asked for, which the tool answers itself); else 2, after the
// message naming the first that is not.
inline int reject_unknown_options(const char* tool, int argc, char** argv,
                                  std::initializer_list<Option> known) {
  for (int a = 1; a < argc; ++a)
    if (!std::strcmp(argv[a], "--help") || !std::strcmp(argv[a], "-h")) return 0;
  for (int a = 1; a < argc; ++a) {
    if (!looks_like_option(argv[a])) continue;
    const Option* found = nullptr;
    for (const Option& k : known)
      if (!std::strcmp(argv[a], k.name)) found = &k;
    if (!found) {
      std::fprintf(stderr, "%s: unknown option %s\n", tool, argv[a]);
      return 2;
    }
    a += found->values;
  }
  return 0;
}

}  // namespace tools
