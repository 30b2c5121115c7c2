/*
 * Cuts a block of 16-bit pixels into runs that leave out the key, then lays the runs out behind a
 * common header and a table of row offsets. The prepared layout and the file layout share the run
 * finder and the header, but differ in field order, in how x is stored and in the row terminator.
 * The table starts as zeros, and each entry is set just before its row is appended.
 */
#include "tools/shpmake/shape_builder.h"

#include <cstring>

namespace {

struct Run {
  int x;
  int count;
  int first;  // index of the first pixel in the source block
};

// A row of width 6 holding K A A K B K, K being the key, gives the runs {x 1, count 2} and {x 4,
// count 1}. A row of nothing but key gives an empty list, and no run has a count of 0.
std::vector<std::vector<Run>> find_runs(const uint16_t* pixels, int width, int height, int pitch, uint16_t key) {
  std::vector<std::vector<Run>> rows(static_cast<size_t>(height));
  for (int r = 0; r < height; ++r) {
    int c = 0;
    while (c < width) {
      while (c < width && pixels[r * pitch + c] == key) ++c;
      if (c >= width) break;
      const int start = c;
      while (c < width && pixels[r * pitch + c] != key) ++c;
      rows[r].push_back({start, c - start, r * pitch + start});
    }
  }
  return rows;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> header(uint32_t form, int width, int height, int32_t a, int32_t b) {
  std::vector<uint8_t> out(SHAPE_HEADER_BYTES + 4 * static_cast<size_t>(height), 0);
  std::memcpy(out.data(), "TLHS", 4);
  shape_st32(out.data() + SHAPE_OFF_RUN_FORM, form);
  shape_st32(out.data() + SHAPE_OFF_WIDTH, static_cast<uint32_t>(width));
  shape_st32(out.data() + SHAPE_OFF_HEIGHT, static_cast<uint32_t>(height));
  shape_st32(out.data() + SHAPE_OFF_BOX_X, static_cast<uint32_t>(a));
  shape_st32(out.data() + SHAPE_OFF_BOX_Y, static_cast<uint32_t>(b));
  return out;
}

PreparedShape build(const uint16_t* pixels, int width, int height, int pitch, uint16_t key, int hotX, int hotY,
                    bool offsets) {
  PreparedShape shape;
  auto rows = find_runs(pixels, width, height, pitch, key);
  std::vector<uint8_t> out = header(offsets ? SHAPE_RUN_OFFSET : SHAPE_RUN_INLINE, width, height, -hotX, -hotY);
  if (offsets) {
    // The address itself goes into the header, not a copy of the pixels.
    std::memcpy(out.data() + SHAPE_OFF_PIXEL_BASE, &pixels, sizeof pixels);
    // The last row adds only its width, because padding after it need not exist: width 10, height
    // 3 and pitch 16 give 42.
    const uint32_t count = height > 0 ? static_cast<uint32_t>((height - 1) * pitch + width) : 0;
    shape_st32(out.data() + SHAPE_OFF_PIXEL_COUNT, count);
  }
  for (int r = 0; r < height; ++r) {
    shape_st32(out.data() + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(r), static_cast<uint32_t>(out.size()));
    for (const Run& run : rows[r]) {
      put16(out, static_cast<uint16_t>(run.count));
      // x is relative to the hot spot and may be negative: column 2 with hotX 5 is stored as -3,
      // or 0xFFFD.
      put16(out, static_cast<uint16_t>(static_cast<int16_t>(run.x - hotX)));
      if (offsets) {
        put32(out, static_cast<uint32_t>(run.first));
      } else {
        for (int i = 0; i < run.count; ++i) put16(out, pixels[run.first + i]);
      }
    }
    // Real runs have a count of at least 1, so a 0 in the count position can only mean the end of
    // the row.
    put16(out, 0);
  }
  shape.bytes() = std::move(out);
  return shape;
}

}  // namespace

PreparedShape shp_build_prepared(const uint16_t* pixels, int width, int height, int pitch, uint16_t key,
                                 int hotX, int hotY) {
  return build(pixels, width, height, pitch, key, hotX, hotY, false);
}

PreparedShape shp_build_prepared_offsets(const uint16_t* pixels, int width, int height, int pitch, uint16_t key,
                                         int hotX, int hotY) {
  return build(pixels, width, height, pitch, key, hotX, hotY, true);
}

std::vector<uint8_t> shp_write_bytes(const uint16_t* pixels, int width, int height, int pitch, uint16_t key,
                                     int hotX, int hotY) {
  auto rows = find_runs(pixels, width, height, pitch, key);
  std::vector<uint8_t> out = header(0, width, height, hotX, hotY);
  for (int r = 0; r < height; ++r) {
    shape_st32(out.data() + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(r), static_cast<uint32_t>(out.size()));
    for (const Run& run : rows[r]) {
      put16(out, static_cast<uint16_t>(run.x));
      put16(out, static_cast<uint16_t>(run.count));
      for (int i = 0; i < run.count; ++i) put16(out, pixels[run.first + i]);
    }
    // The marker stands where the next run's x would be, so no run may start at column 0xFFFF.
    put16(out, 0xFFFF);
  }
  return out;
}
