// soasm: assembles script text into a compiled module, or disassembles one.
//   soasm IN.sas OUT.SO
//   soasm -d IN.SO [OUT.txt]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/soasm/soasm.h"
#include "tools/long_options.h"

namespace {
// False means only that the file could not be opened; an empty file gives an empty string and
// true.
bool read_all(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}
// Binary mode keeps the bytes as they are on every platform, and an existing file is replaced.
bool write_all(const char* path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}
void print_usage(FILE* to) {
  fprintf(to,
          "usage: soasm IN.sas OUT.SO        assemble script text into a module\n"
          "       soasm -d IN.SO [OUT.txt]   disassemble a module into that text\n"
          "The text form is described at the top of tools/soasm/soasm.h.\n");
}
// Wrong usage ends with status 2, while a failed read, write or translation ends with 1.
int usage() {
  print_usage(stderr);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (int code = tools::reject_unknown_options("soasm", argc, argv, {{"-d"}})) return code;
  // Help is looked for in every position and before any file is opened, so it wins over the other
  // arguments.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      print_usage(stdout);
      return 0;
    }
  // The switch counts only as the first argument; anywhere else the call falls through to the
  // assembling form and its strict count of two paths.
  if (argc >= 3 && std::string(argv[1]) == "-d") {
    std::string in;
    if (!read_all(argv[2], in)) {
      fprintf(stderr, "soasm: cannot read %s\n", argv[2]);
      return 1;
    }
    auto r = soasm::disassemble(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    if (!r.ok) {
      fprintf(stderr, "soasm: %s: %s\n", argv[2], r.error.c_str());
      return 1;
    }
    if (argc >= 4) {
      if (!write_all(argv[3], r.text.data(), r.text.size())) {
        fprintf(stderr, "soasm: cannot write %s\n", argv[3]);
        return 1;
      }
    } else {
      // Writes by length and leaves standard output to the listing alone, since messages go to
      // stderr.
      fwrite(r.text.data(), 1, r.text.size(), stdout);
    }
    return 0;
  }
  if (argc != 3) return usage();
  std::string src;
  if (!read_all(argv[1], src)) {
    fprintf(stderr, "soasm: cannot read %s\n", argv[1]);
    return 1;
  }
  auto r = soasm::assemble(src);
  if (!r.ok) {
    fprintf(stderr, "soasm: %s: %s\n", argv[1], r.error.c_str());
    return 1;
  }
  // The output file is opened only after assembly has succeeded, so an error in the source leaves
  // an earlier module untouched.
  if (!write_all(argv[2], r.image.data(), r.image.size())) {
    fprintf(stderr, "soasm: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
