// avimake: writes an uncompressed AVI movie of solid-colour frames with an
// optional 16-bit PCM square-wave track.
//   avimake OUT.avi [--size WxH] [--fps N] [--frames N] [--bits 24|16]
//                   [--no-video] [--no-audio] [--audio-ms N] [--rate N] [--channels 1|2]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/avimake/avi_writer.h"
#include "tools/long_options.h"

namespace {
// The stream decides the exit code: 0 for help that was asked for, 2 for a mistake.
int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: avimake OUT.avi [--size WxH] [--fps N] [--frames N] [--bits 24|16]\n"
               "               [--no-video] [--no-audio] [--audio-ms N] [--rate N]"
               " [--channels 1|2]\n");
  return to == stdout ? 0 : 2;
}
}  // namespace

int main(int argc, char** argv) {
  // The number beside an option is how many values it takes. A result other than zero becomes the
  // exit code.
  if (int code = tools::reject_unknown_options(
          "avimake", argc, argv,
          {{"--audio-ms", 1}, {"--bits", 1}, {"--channels", 1}, {"--fps", 1}, {"--frames", 1},
           {"--no-audio"}, {"--no-video"}, {"--rate", 1}, {"--size", 1}}))
    return code;
  // Looks through all arguments before any is interpreted, so a request for help wins wherever it
  // stands.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      return usage(stdout);
    }
  // An option where the output name belongs is a mistake, not a file name.
  if (argc < 2 || argv[1][0] == '-') return usage();
  avimake::AviSpec spec;
  std::string out = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i past the value it returns. At the end of the line it gives null, the condition using
    // it fails, and the option ends in the usage branch.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--no-video") {
      spec.video = false;
    } else if (a == "--no-audio") {
      spec.audio = false;
    } else if (a == "--size" && (v = next())) {
      int w = 0, h = 0;
      // Both numbers must be read: "64" alone converts one and is refused. Their range is left to
      // build_avi.
      if (std::sscanf(v, "%dx%d", &w, &h) != 2) return usage();
      spec.width = w;
      spec.height = h;
    } else if ((a == "--fps" || a == "--frames" || a == "--bits" || a == "--audio-ms" ||
                a == "--rate" || a == "--channels") &&
               (v = next())) {
      long n = std::strtol(v, nullptr, 10);
      if (a == "--fps") spec.fps = static_cast<uint32_t>(n);
      if (a == "--frames") spec.frames = static_cast<int32_t>(n);
      if (a == "--bits") spec.bits = static_cast<int>(n);
      if (a == "--audio-ms") spec.audioMs = static_cast<int32_t>(n);
      if (a == "--rate") spec.audioRate = static_cast<uint32_t>(n);
      if (a == "--channels") spec.channels = static_cast<uint16_t>(n);
    } else {
      return usage();
    }
  }
  std::string bytes = avimake::build_avi(spec);
  // build_avi returns nothing for an unusable description, such as --no-video together with
  // --no-audio, so that counts as a usage mistake. A failed write gives 1 instead.
  if (bytes.empty()) return usage();
  if (!avimake::write_file(out, bytes)) {
    std::fprintf(stderr, "avimake: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
