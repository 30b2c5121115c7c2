// wavmake: writes a WAV file of a tone, a ramp or silence.
//   wavmake OUT.wav [--rate N] [--channels 1|2] [--bits 8|16] [--frames N | --ms N]
//                   [--tone HZ [--amp A]] [--ramp] [--fmt18]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/wavmake/wav_writer.h"
#include "tools/long_options.h"

namespace {
// Returns the exit code, so callers can simply return its result: 0 for help that was asked for, 2
// for a mistake.
int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: wavmake OUT.wav [--rate N] [--channels 1|2] [--bits 8|16]\n"
               "               [--frames N | --ms N] [--tone HZ [--amp A]] [--ramp] [--fmt18]\n");
  return to == stdout ? 0 : 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (int code = tools::reject_unknown_options(
          "wavmake", argc, argv,
          {{"--amp", 1}, {"--bits", 1}, {"--channels", 1}, {"--fmt18"}, {"--frames", 1},
           {"--ms", 1}, {"--ramp"}, {"--rate", 1}, {"--tone", 1}}))
    return code;
  // Must come before the check of the first argument, which would treat a leading "-h" as a
  // mistake.
  for (int a = 1; a < argc; ++a)
    if (std::string(argv[a]) == "-h" || std::string(argv[a]) == "--help") {
      return usage(stdout);
    }
  // An option where the output name belongs is a mistake, not a file name.
  if (argc < 2 || argv[1][0] == '-') return usage();
  wavmake::WavSpec spec;
  std::string out = argv[1];
  uint32_t frames = 22050;
  bool framesGiven = false;
  // -1 stands for not given, as 0 is a valid length. The frame count has a default, so it needs a
  // flag of its own.
  long ms = -1;
  double tone = 0, amp = 0.5;
  bool ramp = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // At the end of the arguments this gives null, which makes the test for the options with
    // values fail, and the command line ends in usage.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--ramp") {
      ramp = true;
    } else if (a == "--fmt18") {
      spec.fmtSize = 18;
    } else if ((a == "--rate" || a == "--channels" || a == "--bits" || a == "--frames" ||
                a == "--ms" || a == "--tone" || a == "--amp") &&
               (v = next())) {
      if (a == "--rate") spec.rate = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
      if (a == "--channels") spec.channels = static_cast<uint16_t>(std::atoi(v));
      if (a == "--bits") spec.bits = static_cast<uint16_t>(std::atoi(v));
      if (a == "--frames") {
        frames = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        framesGiven = true;
      }
      if (a == "--ms") ms = std::atol(v);
      if (a == "--tone") tone = std::atof(v);
      if (a == "--amp") amp = std::atof(v);
    } else {
      return usage();
    }
  }
  // Checked once after the loop. Text that atoi or strtoul cannot read has become 0 and is refused
  // here too, and make_tone may divide by the rate.
  if ((spec.channels != 1 && spec.channels != 2) || (spec.bits != 8 && spec.bits != 16) ||
      spec.rate == 0) {
    return usage();
  }
  // --frames wins over --ms in whichever order they come. At 22050 a second, 500 ms gives 11025
  // frames.
  if (!framesGiven && ms >= 0) frames = static_cast<uint32_t>(spec.rate * ms / 1000);
  std::string samples;
  // --ramp wins when a tone is given as well.
  if (ramp) {
    samples = wavmake::make_ramp(spec, frames);
  } else if (tone > 0) {
    samples = wavmake::make_tone(spec, frames, tone, amp);
  } else {
    // Silence goes through make_tone because its value depends on the width: 128 in 8-bit samples,
    // 0 in 16-bit ones.
    samples = wavmake::make_tone(spec, frames, 0, 0);
  }
  if (!wavmake::write_file(out, wavmake::build_wav(spec, samples))) {
    std::fprintf(stderr, "wavmake: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
