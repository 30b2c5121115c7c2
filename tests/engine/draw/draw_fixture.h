// Shared pieces of the drawing tests: a 640 x 480 target with guard bands all
// round, shapes built from pixel matrices, and a depth map.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/draw/dlist.h"
#include "tools/shpmake/shape_builder.h"

namespace drawtest {

constexpr int kGuard = 8;
constexpr int kPitchPx = DL_SCREEN_W + 2 * kGuard;
constexpr uint16_t kGuardValue = 0xA5C3;

// The whole block, guards included; the list draws at (kGuard, kGuard).
struct Target {
  std::vector<uint16_t> block;
  Target() : block(static_cast<size_t>(kPitchPx) * (DL_SCREEN_H + 2 * kGuard), kGuardValue) { clear(0); }
  uint16_t* origin() { return block.data() + kGuard * kPitchPx + kGuard; }
  uint16_t& at(int x, int y) { return origin()[y * kPitchPx + x]; }
  void clear(uint16_t v) {
    for (int y = 0; y < DL_SCREEN_H; ++y)
      for (int x = 0; x < DL_SCREEN_W; ++x) at(x, y) = v;
  }
  void bind() { dlist_set_target(origin(), kPitchPx * 2); }
  bool guards_intact() const {
    for (int y = 0; y < DL_SCREEN_H + 2 * kGuard; ++y)
      for (int x = 0; x < kPitchPx; ++x) {
        const bool inside = y >= kGuard && y < kGuard + DL_SCREEN_H && x >= kGuard && x < kGuard + DL_SCREEN_W;
        if (!inside && block[static_cast<size_t>(y) * kPitchPx + x] != kGuardValue) return false;
      }
    return true;
  }
};

// The saturation masks by their rule, for expectations that must not lean
// on the display list's own tables: k is the 12-bit pattern in which each
// channel's carry (add) or borrow (sub) lands at a bit of its own.
inline uint16_t add_mask_by_rule(bool f565, uint32_t k) {
  uint16_t m = 0;
  if (k & (f565 ? 1u << 11 : 1u << 10)) m |= f565 ? 0xF800 : 0x7C00;
  if (k & (f565 ? 1u << 6 : 1u << 5)) m |= f565 ? 0x07E0 : 0x03E0;
  if (k & 1) m |= 0x001F;
  return m;
}
inline uint16_t sub_mask_by_rule(bool f565, uint32_t k) {
  uint16_t m = 0xFFFF;
  if (f565) {
    if (k & 1) m &= 0x07FF;
    if (k & (1u << 11)) m &= 0xF81F;
    if (k & (1u << 5)) m &= 0xFFE0;
  } else {
    if (k & (1u << 10)) m &= 0x03FF;
    if (k & (1u << 5)) m &= 0x7C1F;
    if (k & 1) m &= 0x7FE0;
  }
  return m;
}

struct DepthMap {
  std::vector<uint16_t> values = std::vector<uint16_t>(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, 0);
  std::vector<const uint16_t*> rows;
  DepthMap() {
    for (int r = 0; r < DL_SCREEN_H; ++r) rows.push_back(values.data() + r * DL_SCREEN_W);
  }
  explicit DepthMap(uint16_t v) : DepthMap() { fill(v); }
  void fill(uint16_t v) { std::fill(values.begin(), values.end(), v); }
  uint16_t& at(int x, int y) { return values[static_cast<size_t>(y) * DL_SCREEN_W + x]; }
  const uint16_t* const* table() const { return rows.data(); }
};

// A solid w x h shape of one colour with its hot spot at the top-left.
inline PreparedShape solid_shape(int w, int h, uint16_t colour, int hotX = 0, int hotY = 0) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * h, colour);
  return shp_build_prepared(px.data(), w, h, w, colour == 0xF81F ? 0x0001 : 0xF81F, hotX, hotY);
}

// Puts the list in a fresh state for a format, drawing into t.
inline void fresh_list(int format, Target& t) {
  ASSERT_EQ(dlist_init(format, 0x200000), 1);
  t.bind();
  dlist_set_depth_rows(nullptr);
  dlist_set_shade_level(-1);
  dlist_set_insert_order(1);
}

}  // namespace drawtest
