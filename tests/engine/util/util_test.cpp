/*
 * Checks fixed-point multiplication and division and the scaling of 16-bit pictures against worked
 * values. The arithmetic tables hold raw integers in which 0x10000 stands for 1.0, and each row
 * goes through fixed_mul or fixed_div. The scaling tests mostly use sources whose pixels carry
 * their own column or row number, so the output itself tells which source pixel was picked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/util/fixed.h"
#include "engine/util/image_scale.h"

namespace {
TEST(FixedPoint, Multiply) {
  struct Case {
    int32_t a, b, product;
  };
  const Case cases[] = {
      {0x18000, 0x18000, 0x24000},   // 1.5 * 1.5 = 2.25
      {-0x10000, 0x8000, -0x8000},   // -1 * 0.5
      {-1, 1, -1},                   // the shift rounds toward minus infinity
      {0x7FFFFFFF, 0x10000, 0x7FFFFFFF},
      {0x10000000, 0x10000000, 0},   // 4096^2: only the low 32 bits stay
      {INT32_MIN, INT32_MIN, 0},
      {0x30000, -0x28000, -0x78000},  // 3 * -2.5
  };
  for (const Case& c : cases)
    EXPECT_EQ(fixed_mul(c.a, c.b), c.product) << std::hex << c.a << " * " << c.b;
}

TEST(FixedPoint, Divide) {
  struct Case {
    int32_t a, b, quotient;
  };
  // The quotient is a * 0x10000 / b, worked out wider than 32 bits: 7 / 2 gives 0x38000, which is
  // 3.5. INT32_MIN / -0x10000 would be 2^31, one more than an int32_t holds, so it saturates.
  const Case cases[] = {
      {0x10000, 0x30000, 0x5555},   // 1 / 3
      {-0x10000, 0x30000, -0x5555},  // truncated toward zero
      {0x24000, 0x18000, 0x18000},
      {7, 2, 0x38000},
      {-7, 2, -0x38000},
      // Script data can divide by zero or overflow: saturated, not a trap.
      {0x10000, 0, INT32_MAX},
      {-1, 0, INT32_MIN},
      {0, 0, 0},
      {0x7FFFFFFF, 1, INT32_MAX},
      {INT32_MIN, 1, INT32_MIN},
      {INT32_MIN, -1, INT32_MAX},
      {INT32_MIN, -0x10000, INT32_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fixed_div(c.a, c.b), c.quotient) << std::hex << c.a << " / " << c.b;
}

// A picture whose pixel tells which source column (or row) it came from.
std::vector<uint16_t> ramp(int w, int h, bool byRow) {
  // The cast comes before the multiplication, so the product is formed as size_t and not as int.
  std::vector<uint16_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = byRow ? y : x;
  return p;
}

TEST(ImageScale, SaveThumbnailTakesEveryFifthOrSixthPixel) {
  const auto cols = ramp(640, 480, false), rows = ramp(640, 480, true);
  std::vector<uint16_t> tc(116 * 87), tr(116 * 87);
  image_scale16(cols.data(), 640, 480, tc.data(), 116, 87);
  image_scale16(rows.data(), 640, 480, tr.data(), 116, 87);
  const uint16_t firstCols[] = {0, 5, 11, 16, 22, 27};
  const uint16_t firstRows[] = {0, 5, 11, 16, 22, 27};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(tc[i], firstCols[i]);
    EXPECT_EQ(tr[i * 116], firstRows[i]);
  }
  // The last column is 115 * 640 / 116 = 634 and the last row 86 * 480 / 87 = 474, both rounded
  // down, so the source's outermost pixels 639 and 479 are not reached.
  EXPECT_EQ(tc.back(), 634);
  EXPECT_EQ(tr.back(), 474);
  // Every pixel of a row comes from one source row, and the other way round.
  for (int y = 0; y < 87; ++y)
    for (int x = 0; x < 116; ++x) {
      ASSERT_EQ(tc[y * 116 + x], x * 640 / 116);
      ASSERT_EQ(tr[y * 116 + x], y * 480 / 87);
    }
}

TEST(ImageScale, EnlargingRepeatsPixels) {
  const uint16_t src[] = {1, 2, 3, 4};  // 2 x 2
  uint16_t dst[12];
  image_scale16(src, 2, 2, dst, 3, 4);
  // Columns come from x * 2 / 3 = 0, 0, 1 and rows from y * 2 / 4 = 0, 0, 1, 1.
  const uint16_t want[] = {1, 1, 2, 1, 1, 2, 3, 3, 4, 3, 3, 4};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(dst[i], want[i]) << i;
}

TEST(ImageScale, EmptyPicturesLeaveTheDestinationAlone) {
  const uint16_t src[] = {7, 7, 7, 7};
  struct Case {
    int32_t sw, sh, dw, dh;
  };
  const Case cases[] = {{2, 2, 2, 0}, {2, 2, 0, 2}, {2, 2, 2, -1},
                        {0, 2, 2, 2}, {2, 0, 2, 2}, {-2, 2, 2, 2}};
  for (const Case& c : cases) {
    // The 9s differ from the 7s of the source, so a single written pixel would show.
    uint16_t dst[4] = {9, 9, 9, 9};
    image_scale16(src, c.sw, c.sh, dst, c.dw, c.dh);
    for (uint16_t v : dst) EXPECT_EQ(v, 9);
  }
}
}  // namespace
