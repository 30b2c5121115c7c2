// Writes small uncompressed AVI movies for tests and sample data: frames of
// one solid colour each, so that any pixel names its frame, and an optional
// 16-bit PCM track. Variants: no video, no audio, audio shorter or longer
// than the picture.
#pragma once
#include <cstdint>
#include <string>

namespace avimake {

struct AviSpec {
  bool video = true;
  int32_t width = 64;
  int32_t height = 48;
  uint32_t fps = 15;
  int32_t frames = 15;
  int bits = 24;  // 24 (BGR) or 16 (5:5:5) stored frames, bottom row first
  // Frames of one colour each (frame_colour), or every pixel its own
  // (frame_pixel), so that a row or a column out of place shows.
  bool pattern = false;

  bool audio = true;
  uint32_t audioRate = 22050;
  uint16_t channels = 1;
  // Length of the sound; negative: as long as the picture (or one second
  // without video).
  int32_t audioMs = -1;
  int16_t amplitude = 8000;  // a square wave of this height
};

// The colour of frame i as 0xRRGGBB. Frames up to 1023 have distinct colours
// that survive the reduction to 5:6:5 and 5:5:5 unchanged.
uint32_t frame_colour(int32_t i);
uint16_t frame_colour_565(int32_t i);
uint16_t frame_colour_555(int32_t i);
// Pixel (x, y) of frame i of a patterned movie as 0xRRGGBB, y counted from
// the top; in 5:5:5 where the frames are stored in 16 bits.
uint32_t frame_pixel(int32_t i, int32_t x, int32_t y);
uint16_t frame_pixel_555(int32_t i, int32_t x, int32_t y);
// The frame a 5:6:5 or 5:5:5 pixel names; -1 when it is no frame's colour.
int32_t frame_from_565(uint16_t pixel);
int32_t frame_from_555(uint16_t pixel);

// The number of audio samples the described track holds.
uint32_t audio_samples(const AviSpec& spec);
// Audio sample k of the track, channel c.
int16_t audio_sample(const AviSpec& spec, uint32_t k, uint16_t channel);

// The whole file; empty when the description is unusable.
std::string build_avi(const AviSpec& spec);

bool write_file(const std::string& path, const std::string& bytes);

}  // namespace avimake
