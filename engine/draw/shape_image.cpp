/*
 * Validates an image block by walking every row's run chain the way ShapeView does, checking the
 * bounds of each read before making it; the first broken rule ends the check with false.
 */
#include "engine/draw/shape_image.h"

bool shape_image_check(const void* image, size_t size) {
  if (image == nullptr || size < SHAPE_HEADER_BYTES) return false;
  if (reinterpret_cast<uintptr_t>(image) & 1) return false;
  const uint8_t* b = static_cast<const uint8_t*>(image);
  const uint32_t form = shape_ld32(b + SHAPE_OFF_RUN_FORM);
  const uint32_t w = shape_ld32(b + SHAPE_OFF_WIDTH);
  const uint32_t h = shape_ld32(b + SHAPE_OFF_HEIGHT);
  // The unsigned comparison also turns away values that ShapeView would read as negative.
  if (w > static_cast<uint32_t>(SHAPE_MAX_SIDE) || h > static_cast<uint32_t>(SHAPE_MAX_SIDE)) return false;
  const int32_t boxX = static_cast<int32_t>(shape_ld32(b + SHAPE_OFF_BOX_X));
  const int32_t boxY = static_cast<int32_t>(shape_ld32(b + SHAPE_OFF_BOX_Y));
  if (boxX < -SHAPE_MAX_BOX || boxX > SHAPE_MAX_BOX || boxY < -SHAPE_MAX_BOX || boxY > SHAPE_MAX_BOX) return false;
  const size_t tableEnd = SHAPE_OFF_ROWS + 4 * static_cast<size_t>(h);
  if (tableEnd > size) return false;
  const uint16_t* pixelBase = nullptr;
  std::memcpy(&pixelBase, b + SHAPE_OFF_PIXEL_BASE, sizeof pixelBase);
  const uint32_t pixelCount = shape_ld32(b + SHAPE_OFF_PIXEL_COUNT);
  if (form == SHAPE_RUN_OFFSET && pixelBase == nullptr && pixelCount != 0) return false;
  for (uint32_t r = 0; r < h; ++r) {
    size_t off = shape_ld32(b + SHAPE_OFF_ROWS + 4 * static_cast<size_t>(r));
    if ((off & 1) != 0 || off < SHAPE_HEADER_BYTES) return false;
    for (;;) {
      // Each run moves off on by at least 6 bytes, so a chain without an end mark runs into this
      // test instead of looping forever.
      if (off + 2 > size) return false;
      const uint16_t count = shape_ld16(b + off);
      if (count == 0) break;
      if (form == SHAPE_RUN_OFFSET) {
        if (off + 8 > size) return false;
        // The sum is 64 bits wide, so an offset near the 32-bit limit cannot wrap round to a small
        // value.
        const uint64_t first = shape_ld32(b + off + 4);
        if (pixelBase == nullptr || first + count > pixelCount) return false;
        off += 8;
      } else {
        const size_t runBytes = 4 + 2 * static_cast<size_t>(count);
        if (off + runBytes > size) return false;
        off += runBytes;
      }
    }
  }
  return true;
}
