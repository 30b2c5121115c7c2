// Shared helpers for the sound tests: WAV images from our writer and the
// hand-stepped mixer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/audio.h"
#include "tools/wavmake/wav_writer.h"

namespace soundtest {

inline wavmake::WavSpec spec(uint32_t rate, uint16_t channels, uint16_t bits) {
  wavmake::WavSpec s;
  s.rate = rate;
  s.channels = channels;
  s.bits = bits;
  return s;
}

// Mixes `frames` output frames of the device by hand.
inline std::vector<int16_t> mix(AudioDevice* dev, uint32_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  dev->Mix(out.data(), frames);
  return out;
}

// The output frames a 16-bit stereo sample string should give at 0 dB.
inline std::vector<int16_t> as_s16(const std::string& bytes) {
  std::vector<int16_t> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8)));
  }
  return v;
}

inline bool all_zero(const std::vector<int16_t>& v) {
  for (int16_t s : v) {
    if (s) return false;
  }
  return true;
}

}  // namespace soundtest
