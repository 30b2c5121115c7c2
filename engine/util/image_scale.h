// Nearest-neighbour scaling of 16-bit pictures (save thumbnails).
#pragma once
#include <cstdint>

// Fills the whole destination (rows of dst_w pixels, no padding) from the
// source (rows of src_w pixels). Does nothing when either picture is empty.
void image_scale16(const uint16_t* src, int32_t src_w, int32_t src_h,
                   uint16_t* dst, int32_t dst_w, int32_t dst_h);
