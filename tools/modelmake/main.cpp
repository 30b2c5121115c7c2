// modelmake: battle model files from their text form, and back.
//   modelmake build IN.txt OUT
//   modelmake print FILE [OUT.txt]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/long_options.h"
#include "tools/modelmake/modelmake.h"

namespace {

// The stream is a parameter because help that was asked for goes to stdout, while the reminder
// after a bad command line goes to stderr.
void usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: modelmake build IN.txt OUT     a model file from its text form\n"
               "       modelmake print FILE [OUT.txt] a model file as text (on stdout without OUT)\n"
               "build refuses a model the game would not read (more than 32 materials, a\n"
               "name over 119 bytes, an index past its count ...). The text form (the whole\n"
               "description is in tools/modelmake/modelmake.h), one statement a line, '#'\n"
               "starting a comment:\n"
               "  head N                  the file's first 16-bit word, which the game does not read\n"
               "  material [double[=N]] [texture=NAME] [alpha=NAME] [colors=RRGGBB,RRGGBB,RRGGBB]\n"
               "                          materials are numbered 0, 1, ... in line order; double\n"
               "                          sets the double-sided byte (=N another value); the names\n"
               "                          are files of the Texture folder; colors are not read\n"
               "  vertices N              vertices in each key frame (default: the first frame's)\n"
               "  face A B C [M]          vertex indices and material number, as stored\n"
               "  frame                   starts a key frame; its \"v\" lines follow in order\n"
               "  v X Y Z U V NX NY NZ [W]  a vertex: position, texture coordinates, normal, and\n"
               "                          the unused float W\n"
               "  action NAME loop|once|loop=N [FRAME:TIME ...]\n"
               "                          a named action with its keys (key-frame index:time)\n"
               "A NAME is a word of printable ASCII without '\"' or '#', or a quoted string with\n"
               "\\\\, \\\" and \\xNN escapes (Big5 names). Numbers take C forms (0x1F, -3, 0.25).\n"
               "The game reads a face (A, B, C) as the triangle (A, C, B) and v as -v.\n");
}

// Binary mode keeps the bytes as they are, with no line-end conversion. assign replaces whatever
// *out held. False means that the file could not be opened.
bool read_file(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Replaces an existing file. If the open fails, the stream is already in its failed state, write
// does nothing and the result is false.
bool write_file(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // The list is empty because this tool has commands and no options of its own: a word like "-x"
  // ends it here with 2, while "-h" and "--help" pass on to the loop below.
  if (int code = tools::reject_unknown_options("modelmake", argc, argv, {})) return code;
  // Has to come before the argument count is tested, since "modelmake --help" has an argc of just
  // 2.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      usage(stdout);
      return 0;
    }
  if (argc < 3) {
    usage();
    return 2;
  }
  const std::string command = argv[1];
  // build needs both IN and OUT, so argc is exactly 4. print takes 3, or 4 when an output file is
  // named.
  if ((command != "build" || argc != 4) && (command != "print" || (argc != 3 && argc != 4))) {
    usage();
    return 2;
  }
  std::vector<uint8_t> in;
  if (!read_file(argv[2], &in)) {
    std::fprintf(stderr, "modelmake: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string error;
  modelmake::Model model;
  if (command == "build") {
    // A view into the bytes of in, not a copy, so in has to stay unchanged while the text is
    // parsed. The explicit length means a zero byte does not end the text.
    const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
    if (!modelmake::parse_text(text, &model, &error)) {
      std::fprintf(stderr, "modelmake: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // parse_text judges the form of the statements, not whether indices and sizes fit, and
    // write_model tests nothing. This step therefore stands between them, and a refused model
    // leaves OUT untouched.
    const std::string problem = modelmake::check(model);
    if (!problem.empty()) {
      std::fprintf(stderr, "modelmake: %s: %s\n", argv[2], problem.c_str());
      return 1;
    }
    const std::vector<uint8_t> bytes = modelmake::write_model(model);
    if (!write_file(argv[3], bytes.data(), bytes.size())) {
      std::fprintf(stderr, "modelmake: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  // print does not call check, so a model that build would refuse can still be shown as text.
  size_t rest = 0;
  if (!modelmake::read_model(in, &model, &error, &rest)) {
    std::fprintf(stderr, "modelmake: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  // The notice goes to stderr to stay out of the text on stdout, and the exit code is still 0. A
  // file built again from that text lacks these bytes.
  if (rest) std::fprintf(stderr, "modelmake: %s: %zu bytes after the last action are not printed\n", argv[2], rest);
  const std::string text = modelmake::print_text(model);
  if (argc == 3) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (!write_file(argv[3], text.data(), text.size())) {
    std::fprintf(stderr, "modelmake: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
