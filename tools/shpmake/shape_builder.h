// Prepared shape images and SHP files made from raw 16-bit pixels, for tests,
// benchmarks and the sample data. Pixels equal to the transparent key are left
// out of the runs.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/draw/shape_image.h"

// A prepared image in its own storage.
class PreparedShape {
 public:
  PreparedShape() = default;
  const ShapeImage* image() const { return bytes_.empty() ? nullptr : as_shape_image(bytes_.data()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Form 0 (pixels inside the runs). The hot spot (hotX, hotY) becomes the
// drawing position: box x = -hotX, box y = -hotY. pitch is in pixels.
PreparedShape shp_build_prepared(const uint16_t* pixels, int width, int height, int pitch, uint16_t key,
                                 int hotX, int hotY);

// Form 1: the runs refer to the caller's pixels by offset from `pixels`,
// which must outlive the image.
PreparedShape shp_build_prepared_offsets(const uint16_t* pixels, int width, int height, int pitch, uint16_t key,
                                         int hotX, int hotY);

// An SHP file: "TLHS", run form 0, width, height, hot spot, row offsets and
// runs of {u16 x, u16 count, pixels}, each row ended by 0xFFFF.
std::vector<uint8_t> shp_write_bytes(const uint16_t* pixels, int width, int height, int pitch, uint16_t key,
                                     int hotX, int hotY);
