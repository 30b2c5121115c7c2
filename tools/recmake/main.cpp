// recmake: writes an input recording for "-Load".
//   recmake script SCRIPT.txt OUT.rec     the steps of a script (see recording.h)
//   recmake soak OUT.rec [--seed N] [--updates N] [--episode SCRIPT.txt]...
//                                         random play on the map; once a game
//                                         minute the episodes, one after the
//                                         other
//   recmake print REC                     one line per record
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/recmake/recording.h"
#include "tools/long_options.h"

namespace {
// Doubles as the exit status: 0 for help on stdout, 2 for a command line that does not fit. Files
// that cannot be read, parsed or written give 1.
int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: recmake script SCRIPT.txt OUT.rec\n"
               "       recmake soak OUT.rec [--seed N] [--updates N] [--episode SCRIPT.txt]...\n"
               "       recmake print REC\n");
  return to == stdout ? 0 : 2;
}
// Opened as binary because the same function reads script text and recordings. An empty file
// succeeds with an empty string.
bool slurp(const std::string& name, std::string* out) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}
// Needs no check after opening: a stream that failed to open stays failed, so the result covers
// both opening and writing.
bool write(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
// Reads and parses one script and prints its own error, so callers just exit with 1. It serves the
// script command and each episode of a soak.
bool script(const std::string& name, recmake::Recording* r) {
  std::string text, error;
  if (!slurp(name, &text)) {
    std::fprintf(stderr, "recmake: cannot read %s\n", name.c_str());
    return false;
  }
  if (!recmake::parse_script(text, r, &error)) {
    std::fprintf(stderr, "recmake: %s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (int code = tools::reject_unknown_options("recmake", argc, argv,
                                               {{"--episode", 1}, {"--seed", 1}, {"--updates", 1}}))
    return code;
  // Comes before the argument count is checked, since help alone has too few arguments for a
  // command.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") return usage(stdout);
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  recmake::Recording r;
  if (cmd == "script" && argc == 4) {
    if (!script(argv[2], &r)) return 1;
    // to_bytes stores the records only, so this output is where the marks can be seen. The number
    // is the index of the record that follows the mark, counted from 0.
    for (const auto& m : r.marks) std::printf("mark %s %d\n", m.name.c_str(), m.record);
    if (!write(argv[3], recmake::to_bytes(r))) {
      std::fprintf(stderr, "recmake: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (cmd == "soak") {
    recmake::SoakOptions o;
    for (int i = 3; i < argc; ++i) {
      const std::string a = argv[i];
      // Each soak option takes a value, so an argument with nothing after it is an error; this
      // also keeps argv[++i] below in range.
      if (i + 1 >= argc) return usage();
      if (a == "--seed") {
        o.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      } else if (a == "--updates") {
        o.updates = std::atoi(argv[++i]);
        // atoi gives 0 for text that is no number, so this catches that as well as zero and
        // negative counts.
        if (o.updates <= 0) return usage();
      } else if (a == "--episode") {
        recmake::Recording e;
        if (!script(argv[++i], &e)) return 1;
        // Episodes keep the order of the command line, and a script named twice is added twice.
        o.episodes.push_back(e);
      } else {
        return usage();
      }
    }
    // The soak is generated only after all options and episodes have been read, so an unreadable
    // script leaves OUT.rec untouched.
    if (!write(argv[2], recmake::to_bytes(recmake::random_soak(o)))) {
      std::fprintf(stderr, "recmake: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (cmd == "print" && argc == 3) {
    std::string bytes;
    if (!slurp(argv[2], &bytes)) {
      std::fprintf(stderr, "recmake: cannot read %s\n", argv[2]);
      return 1;
    }
    // Only whole records are taken; a shorter piece at the end is ignored, and an empty file
    // prints nothing and still exits with 0.
    r = recmake::from_bytes(bytes);
    // The index printed first counts from 0, as the marks of the script command do, so the two can
    // be compared.
    for (size_t i = 0; i < r.records.size(); ++i) {
      const InputRecord& x = r.records[i];
      std::printf("%zu keys %08x mouse %08x at %d,%d char %u\n", i, x.keyBits, x.mouseBits, x.x, x.y, x.lastChar);
    }
    return 0;
  }
  // Also reached when script or print has the wrong number of arguments.
  return usage();
}
