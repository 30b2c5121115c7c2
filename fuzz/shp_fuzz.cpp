// SHP pictures through the shape manager: the file is found in the shape
// folder, read and prepared in place by shape_load, then drawn with the
// plain, scaled, blended, outlined and depth-tested kinds at places that
// clip on every edge, into a 640 x 480 target with guard rows above and
// below it. The same bytes are also prepared for 5:5:5 by shape_prepare.
#include <cstdint>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/memory/memory.h"
#include "engine/platform/fs.h"
#include "engine/shape/shape.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr uint16_t kGuard = 0x5AA5;
constexpr size_t kGuardWords = 4 * DL_SCREEN_W;
constexpr size_t kScreenWords = size_t{DL_SCREEN_W} * DL_SCREEN_H;

std::vector<uint16_t> g_target(kScreenWords + 2 * kGuardWords);
std::vector<uint16_t> g_depth(kScreenWords, 0x4000);
const uint16_t* g_depthRows[DL_SCREEN_H];

void draw_all(ShapeRecord* s) {
  const int32_t w = shape_width(s), h = shape_height(s);
  const int32_t spots[][2] = {{0, 0}, {320, 240}, {-w / 2, -h / 2}, {DL_SCREEN_W - w / 2, DL_SCREEN_H - h / 2},
                              {DL_SCREEN_W - 1, 0}, {0, DL_SCREEN_H - 1}};
  int32_t layer = 0;
  for (const auto& p : spots) {
    draw_shape(p[0], p[1], s, layer++);
    draw_shape_alpha(p[0], p[1], s, layer++, 3);
  }
  draw_shape_scaled(10, 10, s, layer++, 0x20000, 0x18000);
  draw_shape_scaled(600, 400, s, layer++, 0x8000, 0x30000);
  draw_shape_scaled(-20, -20, s, layer++, 0x10001, 0xFFFF);
  draw_shape_add(5, 5, s, layer++);
  draw_shape_sub_scaled(300, 200, s, layer++, 0x14000, 0x14000);
  draw_shape_outline(100, 100, s, layer++, 0xFFFF);
  draw_shape_tinted(639, 479, s, layer++, 0x07E0);
  draw_shape_depth(200, 200, s, layer++, 1, 0x2000);
  draw_shape_alpha_depth_scaled(-3, 470, s, layer++, 0x1C000, 0x9000, 5, 2, 0x6000);
  draw_shape_fill_scaled(50, 50, s, layer++, 0x10000, 0x10000, 0xF800);
  draw_shape_wash_scaled(630, 5, s, layer++, 0x28000, 0x28000, 0x001F);
  draw_shape_alpha_map(320, 0, s, layer++, 0x1234);
  draw_shape_displace_shifted(400, 300, s, layer++, 0x7BEF, 1);
  draw_shape_masked(0, 0, s, layer++, s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int y = 0; y < DL_SCREEN_H; ++y) g_depthRows[y] = g_depth.data() + size_t{DL_SCREEN_W} * y;
  // The display list's tables depend only on the pixel format: made once.
  // Each input leaves the list empty again (dlist_reset).
  if (!dlist_init(DL_FORMAT_565, 1 << 18)) return 1;
  dlist_set_target(g_target.data() + kGuardWords, DL_SCREEN_W * 2);
  dlist_set_depth_rows(g_depthRows);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  fuzz::put_file("SHAPE\\FUZZ.SHP", data, size);
  std::fill(g_target.begin(), g_target.end(), kGuard);

  fuzz::pools_begin(1 << 17, 1 << 17);
  shape_init("SHAPE\\", 16);
  shape_add_directory("SHAPE\\");
  shape_sort_table();
  ShapeRecord* s = shape_load("FUZZ");
  if (s) {
    draw_all(s);
    dlist_render();
  }
  dlist_reset();
  for (size_t i = 0; i < kGuardWords; ++i)
    if (g_target[i] != kGuard || g_target[kGuardWords + kScreenWords + i] != kGuard) fuzz::guard_broken("shape target");

  // The same bytes prepared for the other pixel format, in a block of their own.
  std::vector<uint8_t> copy(data, data + size);
  shape_prepare(copy.data(), copy.size(), DL_FORMAT_555);

  shape_shutdown();
  fuzz::pools_end();
  // The folder scan leaves the platform's one directory search open.
  os_find_close();
  return 0;
}
