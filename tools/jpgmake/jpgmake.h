// JPEG test pictures written through libjpeg's own compressor: synthetic
// patterns (or a given picture), optional comment and APP12 segments,
// grayscale output and copies cut short or damaged at a chosen byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class JpgPattern {
  Gradient,  // red across, green down, blue along the diagonal
  Checker,   // 8 x 8 blocks of two colours
  Bars,      // eight vertical colour bars
  Noise,     // a fixed pseudo-random field (the same for the same size)
  Flat,      // one colour everywhere (flatColor)
};

struct JpgMakeOptions {
  int width = 64;
  int height = 48;
  JpgPattern pattern = JpgPattern::Gradient;
  uint32_t flatColor = 0x808080;  // 0xRRGGBB for JpgPattern::Flat
  int quality = 90;
  bool grayscale = false;
  bool progressive = false;
  std::vector<std::string> comments;  // one COM segment each
  std::vector<std::string> app12;     // one APP12 segment each
  // When source is not empty it replaces the pattern: width x height pixels of
  // RGB bytes (3 a pixel), top row first.
  std::vector<uint8_t> source;
  int64_t cutAt = -1;     // when >= 0 the output keeps only its first cutAt bytes
  int64_t damageAt = -1;  // when >= 0 the byte there is replaced by damageByte
  uint8_t damageByte = 0xFF;
};

// The RGB pixels (3 bytes a pixel, top row first) a pattern gives.
std::vector<uint8_t> jpgmake_pattern(JpgPattern pattern, int width, int height,
                                     uint32_t flatColor = 0x808080);

// Compresses the picture the options describe. False with a reason in *error
// (when given) on bad options or a library failure.
bool jpgmake_encode(const JpgMakeOptions& options, std::vector<uint8_t>& out, std::string* error = nullptr);

// Offset of the first marker 0xFF, code in a JPEG byte stream (scanning the
// segment structure up to the scan), or -1.
int64_t jpgmake_find_marker(const std::vector<uint8_t>& jpeg, uint8_t code);

// Reads a binary PPM (P6) or PGM (P5) with maxval 255 into RGB bytes.
bool jpgmake_read_pnm(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgb, int& width, int& height,
                      std::string* error = nullptr);

// Writes the options' result to a file; false with a reason on failure.
bool jpgmake_write_file(const std::string& path, const JpgMakeOptions& options, std::string* error = nullptr);
