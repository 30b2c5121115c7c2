// ZBUF depth maps: loaded through the file layer at the map's corner, then
// scrolled over the whole map (with the view also hanging over every edge)
// with the output rows read at both ends each time, as the depth-tested
// draw kinds read them.
#include <algorithm>
#include <cstdint>

#include "engine/depth/zbuffer.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr int32_t kViewW = 640, kViewH = 480;
constexpr int32_t kMaxScrolls = 160;
volatile uint32_t g_sink;

uint32_t read_rows(const uint16_t* const* rows) {
  uint32_t sum = 0;
  for (int32_t k = 0; k < CZBuffer::kOutputRows; ++k) {
    if (!rows[k]) continue;
    sum += rows[k][0] + rows[k][kViewW / 2] + rows[k][kViewW - 1];
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  fuzz::put_file("STAGE\\MAP.ZBF", data, size);
  const uint16_t* rows[CZBuffer::kOutputRows] = {};
  CZBuffer z(kViewW, kViewH);
  z.SetOutputRows(rows);
  if (!z.Load("stage\\map.zbf", 0, 0)) return 0;
  uint32_t sum = 0;
  z.Scroll(0, 0, 0, 0);
  sum += read_rows(rows);
  const int32_t w = z.MapWidth(), h = z.MapHeight();
  // Steps that are not multiples of the view or cell sizes, so every kind of
  // partial update comes up.
  const int32_t stepX = kViewW / 2 + 37, stepY = kViewH / 2 + 29;
  int32_t scrolls = 0;
  bool forward = true;
  for (int64_t y = -stepY; y <= int64_t{h} + stepY && scrolls < kMaxScrolls; y += stepY) {
    for (int64_t i = 0; i <= int64_t{w} / stepX + 2 && scrolls < kMaxScrolls; ++i, ++scrolls) {
      const int64_t x = forward ? -stepX + i * stepX : int64_t{w} + stepX - i * stepX;
      z.Scroll(static_cast<int32_t>(x), static_cast<int32_t>(y), scrolls % 7 - 3, scrolls * 13);
      sum += read_rows(rows);
    }
    forward = !forward;
  }
  // Single-pixel moves, a jump far outside and extreme shifts.
  z.Scroll(1, 1, 0, 0);
  z.Scroll(0, 2, 0, 0);
  z.Scroll(w - 1, h - 1, INT32_MAX, INT32_MIN);
  sum += read_rows(rows);
  z.Scroll(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX);
  sum += read_rows(rows);
  z.Scroll(INT32_MAX, INT32_MIN, -1, -1);
  sum += read_rows(rows);
  g_sink = sum;
  return 0;
}
