// pakpack: packs a folder into a PAK archive, lists or unpacks one, and sets
// the three header words at offset 12.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pakpack/pakpack.h"
#include "tools/long_options.h"

namespace {

// Prints the help and yields the exit status, so callers can write return usage(): 0 when the help
// was asked for on stdout, 2 when a bad command line sends it to stderr. Failed work ends with 1
// instead, through error_exit.
int usage(FILE* to = stderr) {
  fputs(
      "usage:\n"
      "  pakpack pack OUT.PAK [FOLDER] [--add NAME=FILE]... [--header A,B,C] [--unterminated]\n"
      "      members of FOLDER are named by their relative path with backslashes;\n"
      "      --add stores FILE under NAME as given (duplicates and case variants stay)\n"
      "  pakpack list ARCHIVE\n"
      "  pakpack extract ARCHIVE FOLDER [MEMBER]\n"
      "  pakpack set-header ARCHIVE A B C\n",
      to);
  return to == stdout ? 0 : 2;
}

// Base 0 lets the prefix choose the notation: 16, 0x10 and 020 all give sixteen. A value too large
// for strtoull comes back as its maximum, which the range test also refuses.
bool parse_word(const char* text, uint32_t* out) {
  char* end = nullptr;
  unsigned long long v = strtoull(text, &end, 0);
  // The test of *text is needed because empty text leaves end on the terminator and would
  // otherwise pass as 0.
  if (!*text || *end || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

int error_exit(const std::string& e) {
  fprintf(stderr, "pakpack: %s\n", e.c_str());
  return 1;
}

// Arguments are taken from left to right and each adds to the same list, so their order on the
// command line is the order of members in the archive. The output file is not touched until all
// inputs have been read.
int pack(int argc, char** argv) {
  if (argc < 1) return usage();
  std::string out = argv[0];
  std::vector<pakpack::Member> members;
  pakpack::Options options;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Without a value after it, --add fails this test and, starting with a dash, ends in the usage
    // branch below.
    if (a == "--add" && i + 1 < argc) {
      std::string spec = argv[++i];
      // Splits at the first equals sign: a=b=c stores the file b=c under the name a.
      size_t eq = spec.find('=');
      if (eq == std::string::npos) return usage();
      pakpack::Member m{spec.substr(0, eq), {}};
      if (!pakpack::read_file(spec.substr(eq + 1), &m.data, &error)) return error_exit(error);
      members.push_back(std::move(m));
    } else if (a == "--header" && i + 1 < argc) {
      std::string words = argv[++i];
      for (int w = 0; w < 3; ++w) {
        size_t comma = words.find(',');
        std::string one = words.substr(0, comma);
        if (!parse_word(one.c_str(), &options.header_words[w])) return usage();
        if (comma == std::string::npos) {
          // Fewer than three words are refused: for 1,2 the commas run out at w 1.
          if (w != 2) return usage();
          break;
        }
        words = words.substr(comma + 1);
      }
    } else if (a == "--unterminated") {
      options.allow_unterminated_names = true;
    } else if (!a.empty() && a[0] != '-') {
      if (!pakpack::collect_folder(a, &members, &error)) return error_exit(error);
    } else {
      return usage();
    }
  }
  std::string bytes;
  // The order matters: build must succeed before write_file truncates anything, so a name that is
  // too long leaves an existing archive as it was.
  if (!pakpack::build(members, options, &bytes, &error) || !pakpack::write_file(out, bytes, &error))
    return error_exit(error);
  return 0;
}

// Prints its own message on failure, so a caller that gets 1 only has to return it.
int load(const char* path, std::string* bytes, pakpack::Listing* listing) {
  std::string error;
  if (!pakpack::read_file(path, bytes, &error) || !pakpack::parse(*bytes, listing, &error)) {
    error_exit(std::string(path) + ": " + error);
    return 1;
  }
  return 0;
}

int list(int argc, char** argv) {
  if (argc != 1) return usage();
  std::string bytes;
  pakpack::Listing l;
  if (load(argv[0], &bytes, &l)) return 1;
  printf("entries %u, directory at %u, header words %u %u %u\n", l.count, l.directory_offset,
         l.header_words[0], l.header_words[1], l.header_words[2]);
  printf("%10s %10s  name\n", "size", "offset");
  for (const auto& e : l.entries) printf("%10u %10u  %s\n", e.size, e.offset, e.name.c_str());
  return 0;
}

int extract(int argc, char** argv) {
  if (argc != 2 && argc != 3) return usage();
  std::string bytes;
  pakpack::Listing l;
  if (load(argv[0], &bytes, &l)) return 1;
  std::string error;
  // A MEMBER left out becomes the empty name, which stands for all members.
  if (!pakpack::extract(bytes, l, argc == 3 ? argv[2] : "", argv[1], &error)) return error_exit(error);
  return 0;
}

int set_header(int argc, char** argv) {
  if (argc != 4) return usage();
  uint32_t words[3];
  // All three words are parsed before the archive is opened, so a bad one changes nothing.
  for (int i = 0; i < 3; ++i)
    if (!parse_word(argv[1 + i], &words[i])) return usage();
  std::string error;
  if (!pakpack::set_header_words(argv[0], words, &error)) return error_exit(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = tools::reject_unknown_options("pakpack", argc, argv,
                                               {{"--add", 1}, {"--header", 1}, {"--unterminated"}}))
    return code;
  // Looks through all arguments before a command is chosen, so a request for help beside a command
  // prints the usage and the command does not run.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      return usage(stdout);
    }
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  // The commands get the arguments after their own name, so argv[0] is the first operand there.
  if (cmd == "pack") return pack(argc - 2, argv + 2);
  if (cmd == "list") return list(argc - 2, argv + 2);
  if (cmd == "extract") return extract(argc - 2, argv + 2);
  if (cmd == "set-header") return set_header(argc - 2, argv + 2);
  return usage();
}
