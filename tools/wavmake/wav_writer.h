// Writes RIFF WAVE files for tests and sample data: the canonical layout and
// the odd variants a reader must cope with (extra chunks, odd sizes, a short
// or extended format chunk, a missing or oversized data chunk), plus tone and
// ramp sample generators.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wavmake {

struct Chunk {
  std::string id;     // four characters
  std::string bytes;  // the body; an odd size gets its pad byte
};

struct WavSpec {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  // Size of the "fmt " chunk: 16 (plain PCM), 18 (with the extra size) or
  // anything else (14 for the old record; larger sizes carry `extra`).
  uint32_t fmtSize = 16;
  std::string extra;  // extra format bytes after the extra-size field
  std::vector<Chunk> beforeFmt;
  std::vector<Chunk> betweenFmtAndData;
  std::vector<Chunk> afterData;
  bool omitData = false;
  std::optional<uint32_t> dataSizeField;  // a size that lies about the data
  std::optional<uint32_t> riffSizeField;
};

uint16_t block_align(const WavSpec& spec);

// The whole file.
std::string build_wav(const WavSpec& spec, const std::string& samples);

// Sample generators; `frames` sample frames in the spec's format.
// A ramp counts up by one each frame (each channel offset by its index),
// wrapping in the sample width, so every frame's value tells its place.
std::string make_ramp(const WavSpec& spec, uint32_t frames, uint32_t start = 0);
// A sine tone of `hz` at `amplitude` (0 to 1 of full scale).
std::string make_tone(const WavSpec& spec, uint32_t frames, double hz, double amplitude);

// Writes bytes to a file; false on failure.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace wavmake
