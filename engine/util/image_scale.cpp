/*
 * Scales a picture by copying, for each destination pixel, one source pixel found by integer
 * division.
 */
#include "engine/util/image_scale.h"

void image_scale16(const uint16_t* src, int32_t src_w, int32_t src_h,
                   uint16_t* dst, int32_t dst_w, int32_t dst_h) {
  if (dst_h < 1 || dst_w < 1 || src_w < 1 || src_h < 1 || !src || !dst) return;
  for (int64_t y = 0; y < dst_h; ++y) {
    const uint16_t* row = src + (y * src_h / dst_h) * src_w;
    uint16_t* out = dst + y * dst_w;
    // Going from 4 pixels to 2 takes columns 0 and 2.
    for (int64_t x = 0; x < dst_w; ++x) out[x] = row[x * src_w / dst_w];
  }
}
