// The prepared shape picture that the blitters walk.
//
// A prepared image is one block of bytes, little-endian, laid out at the same
// offsets as an SHP file so that a file read whole can be prepared in place:
//
//   offset  size   field
//   0       4      tag "TLHS" (zero in images built from raw pixels)
//   4       4      run form (u32): 0 = every run holds its pixels,
//                  1 = every run refers to its pixels by offset
//   8       8      pixel base (form 1 only): address of the u16 pixels that
//                  form-1 offsets count from; zero otherwise. In an SHP file
//                  these are the first two of three words nobody reads.
//   16      4      pixel count (form 1 only): how many u16 lie at the pixel
//                  base, so a checker can bound every form-1 run
//   20      4      width in pixels (u32)
//   24      4      height = number of rows (u32)
//   28      4      box x (i32): offset from the drawing position to the
//                  picture's left column (minus the hot spot)
//   32      4      box y (i32): the same for the top row
//   36      4 x h  row table: for each row, the byte offset of its first run
//                  from the start of the image (u32, even)
//   ...            runs
//
// A run is u16 count, i16 x (the column relative to the drawing position,
// that is picture column + box x), then
//   form 0: count u16 pixels (the next run follows them),
//   form 1: a u32 offset in pixels from the pixel base (runs are 8 bytes).
// A run whose count is 0 ends the row. Pixels are in the display's format.
//
// Nothing in the block is a pointer except the form-1 pixel base, and the row
// table holds offsets, so an image may be moved or copied as bytes (a form-1
// image keeps referring to the pixels its base names).
//
// The walkers trust an image; whoever makes one from outside data passes it
// through shape_image_check first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Opaque: a ShapeImage is the byte block described above.
struct ShapeImage;

enum : uint32_t {
  SHAPE_RUN_INLINE = 0,
  SHAPE_RUN_OFFSET = 1,
};

enum : size_t {
  SHAPE_OFF_TAG = 0,
  SHAPE_OFF_RUN_FORM = 4,
  SHAPE_OFF_PIXEL_BASE = 8,
  SHAPE_OFF_PIXEL_COUNT = 16,
  SHAPE_OFF_WIDTH = 20,
  SHAPE_OFF_HEIGHT = 24,
  SHAPE_OFF_BOX_X = 28,
  SHAPE_OFF_BOX_Y = 32,
  SHAPE_OFF_ROWS = 36,
  SHAPE_HEADER_BYTES = 36,
};

// Largest width or height a checked image may have: keeps every 16.16
// product of the scaled walker inside 32 bits.
constexpr int32_t SHAPE_MAX_SIDE = 32767;
// Largest box offset (hot spot) magnitude a checked image may have.
constexpr int32_t SHAPE_MAX_BOX = 1 << 20;

inline uint16_t shape_ld16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t shape_ld32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void shape_st16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void shape_st32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The header decoded once per command.
struct ShapeView {
  const uint8_t* base = nullptr;
  uint32_t runForm = 0;
  const uint16_t* pixelBase = nullptr;
  uint32_t pixelCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t boxX = 0;
  int32_t boxY = 0;

  explicit ShapeView(const ShapeImage* image) {
    base = reinterpret_cast<const uint8_t*>(image);
    runForm = shape_ld32(base + SHAPE_OFF_RUN_FORM);
    std::memcpy(&pixelBase, base + SHAPE_OFF_PIXEL_BASE, sizeof pixelBase);
    pixelCount = shape_ld32(base + SHAPE_OFF_PIXEL_COUNT);
    width = static_cast<int32_t>(shape_ld32(base + SHAPE_OFF_WIDTH));
    height = static_cast<int32_t>(shape_ld32(base + SHAPE_OFF_HEIGHT));
    boxX = static_cast<int32_t>(shape_ld32(base + SHAPE_OFF_BOX_X));
    boxY = static_cast<int32_t>(shape_ld32(base + SHAPE_OFF_BOX_Y));
  }
  // First run of row r (0 <= r < height).
  const uint8_t* row(int32_t r) const {
    return base + shape_ld32(base + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(r));
  }
  // Run access: count, x and pixels of the run at p; next() steps past it.
  static uint16_t count(const uint8_t* p) { return shape_ld16(p); }
  static int16_t x(const uint8_t* p) { return static_cast<int16_t>(shape_ld16(p + 2)); }
  const uint16_t* pixels(const uint8_t* p) const {
    return runForm == SHAPE_RUN_OFFSET ? pixels_in<SHAPE_RUN_OFFSET>(p) : pixels_in<SHAPE_RUN_INLINE>(p);
  }
  const uint8_t* next(const uint8_t* p) const {
    return runForm == SHAPE_RUN_OFFSET ? next_in<SHAPE_RUN_OFFSET>(p) : next_in<SHAPE_RUN_INLINE>(p);
  }
  // The same with the run form known where it is called, as walks that fix
  // it once per shape use them.
  template <uint32_t Form>
  const uint16_t* pixels_in(const uint8_t* p) const {
    if constexpr (Form == SHAPE_RUN_OFFSET) return pixelBase + shape_ld32(p + 4);
    else return reinterpret_cast<const uint16_t*>(p + 4);
  }
  template <uint32_t Form>
  static const uint8_t* next_in(const uint8_t* p) {
    if constexpr (Form == SHAPE_RUN_OFFSET) return p + 8;
    else return p + 4 + 2 * static_cast<size_t>(count(p));
  }
};

// Checks that size bytes at image form a prepared image the walkers can walk
// without leaving it: header and row table inside, width and height 0 to
// SHAPE_MAX_SIDE, every row offset even and inside, every run inside and
// every row ended by a count of 0, box offsets within SHAPE_MAX_BOX; form-1 runs inside their pixel count with a
// pixel base set. The image must start on an even address.
bool shape_image_check(const void* image, size_t size);

inline const ShapeImage* as_shape_image(const void* bytes) {
  return static_cast<const ShapeImage*>(bytes);
}
