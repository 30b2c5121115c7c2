/*
 * Builds WAV files in memory and writes them out. A generator turns a spec into interleaved
 * samples, build_wav wraps them in the chunks the spec asks for, and write_file stores the result.
 * Both steps need the same spec, since the sample string does not record its own width or channel
 * count.
 */
#include "tools/wavmake/wav_writer.h"

#include <cmath>
#include <cstdio>

namespace wavmake {
namespace {
void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
// The size field leaves out the pad byte: a body of 3 bytes is stored with size 3 but takes up 4,
// so the next chunk starts at an even place.
void put_chunk(std::string& s, const std::string& id, const std::string& body) {
  s += id.substr(0, 4);
  put32(s, static_cast<uint32_t>(body.size()));
  s += body;
  if (body.size() & 1) s.push_back(0);
}
void put_sample(std::string& s, const WavSpec& spec, int32_t v) {
  if (spec.bits == 8) {
    s.push_back(static_cast<char>(v & 0xFF));
  } else {
    put16(s, static_cast<uint32_t>(v) & 0xFFFF);
  }
}
}  // namespace

uint16_t block_align(const WavSpec& spec) {
  return static_cast<uint16_t>(spec.channels * spec.bits / 8);
}

std::string build_wav(const WavSpec& spec, const std::string& samples) {
  std::string fmt;
  put16(fmt, spec.formatTag);
  put16(fmt, spec.channels);
  put32(fmt, spec.rate);
  put32(fmt, spec.rate * block_align(spec));
  put16(fmt, block_align(spec));
  put16(fmt, spec.bits);
  // The extra-size field takes bytes 16 and 17, so a smaller record has no room for it.
  if (spec.fmtSize >= 18) {
    put16(fmt, static_cast<uint32_t>(spec.extra.size()));
    fmt += spec.extra;
  }
  fmt.resize(spec.fmtSize, '\0');  // cuts a short record, pads a long one

  std::string body = "WAVE";
  for (const Chunk& c : spec.beforeFmt) put_chunk(body, c.id, c.bytes);
  put_chunk(body, "fmt ", fmt);
  for (const Chunk& c : spec.betweenFmtAndData) put_chunk(body, c.id, c.bytes);
  if (!spec.omitData) {
    // Written by hand instead of through put_chunk so that the size field can differ from the real
    // size; the padding still follows the real one.
    body += "data";
    put32(body, spec.dataSizeField.value_or(static_cast<uint32_t>(samples.size())));
    body += samples;
    if (samples.size() & 1) body.push_back(0);
  }
  for (const Chunk& c : spec.afterData) put_chunk(body, c.id, c.bytes);

  std::string out = "RIFF";
  // Counts from "WAVE" on, 8 bytes less than the file: a plain file without samples has 4 + 24 + 8
  // = 36 here and is 44 bytes long.
  put32(out, spec.riffSizeField.value_or(static_cast<uint32_t>(body.size())));
  out += body;
  return out;
}

std::string make_ramp(const WavSpec& spec, uint32_t frames, uint32_t start) {
  std::string s;
  s.reserve(static_cast<size_t>(frames) * block_align(spec));
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < spec.channels; ++c) {
      // With start 0, frame 5 holds 5 in the first channel and 1005 in the second; in 8 bits the
      // latter wraps to 237.
      put_sample(s, spec, static_cast<int32_t>(start + i + c * 1000u));
    }
  }
  return s;
}

std::string make_tone(const WavSpec& spec, uint32_t frames, double hz, double amplitude) {
  std::string s;
  s.reserve(static_cast<size_t>(frames) * block_align(spec));
  const double pi = 3.14159265358979323846;
  for (uint32_t i = 0; i < frames; ++i) {
    double x = amplitude * std::sin(2.0 * pi * hz * i / spec.rate);
    // 8-bit samples are unsigned around 128, so full scale runs from 1 to 255; 16-bit ones are
    // signed and reach 32767 either way.
    int32_t v = spec.bits == 8 ? static_cast<int32_t>(std::lround(128.0 + 127.0 * x))
                               : static_cast<int32_t>(std::lround(32767.0 * x));
    for (uint16_t c = 0; c < spec.channels; ++c) put_sample(s, spec, v);
  }
  return s;
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write; it can also report bytes that
  // failed to leave the buffer.
  return std::fclose(f) == 0 && ok;
}

}  // namespace wavmake
