// Glyph and Big5 index files, then text drawn with them. The input starts
// with four bytes of metrics (width - 1, height - 1, bytes a line, bytes a
// glyph or 0 for height x bytes a line), as the setting file gives them;
// the rest is split at "#--#" into the double-byte glyph file, its Big5
// index file, the single-byte glyph file and the text drawn, which is drawn
// into a 640 x 480 target with guard rows above and below.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/font/font.h"
#include "engine/memory/memory.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr uint16_t kGuard = 0x5AA5;
constexpr size_t kGuardWords = 4 * DL_SCREEN_W;
constexpr size_t kScreenWords = size_t{DL_SCREEN_W} * DL_SCREEN_H;
std::vector<uint16_t> g_target(kScreenWords + 2 * kGuardWords);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!dlist_init(DL_FORMAT_565, 1 << 18)) return 1;
  dlist_set_target(g_target.data() + kGuardWords, DL_SCREEN_W * 2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  fuzz::fresh_game_folder();
  const int32_t width = 1 + data[0] % 32, height = 1 + data[1] % 32, line = data[2] % 8;
  const int32_t glyphBytes = data[3] ? data[3] : height * line;
  std::vector<std::string_view> parts = fuzz::split(data + 4, size - 4, "#--#");
  parts.resize(4);
  fuzz::put_file("FONT\\WIDE.FNT", parts[0]);
  fuzz::put_file("FONT\\BIG5.IDX", parts[1]);
  fuzz::put_file("FONT\\NARROW.FNT", parts[2]);
  std::string text(parts[3].substr(0, 256));

  std::fill(g_target.begin(), g_target.end(), kGuard);
  fuzz::pools_begin(1 << 17, 1 << 17);
  font_reset();
  font_set_type(0, FONT_WIDE, FONT_TYPE_BITMAP);
  font_set_file(0, FONT_WIDE, "font\\wide.fnt");
  font_set_index_file(0, FONT_WIDE, "font\\big5.idx");
  font_set_metrics(0, FONT_WIDE, width, height, glyphBytes, line);
  font_set_type(0, FONT_NARROW, FONT_TYPE_BITMAP);
  font_set_file(0, FONT_NARROW, "font\\narrow.fnt");
  font_set_metrics(0, FONT_NARROW, (width + 1) / 2, height, glyphBytes, line);
  font_load_all();
  font_select(0);
  font_draw_text(text.c_str(), 0, 0, 1, 0xFFFF, 0x0000);
  font_draw_text(text.c_str(), 630, 470, 2, 0xF800, 0x0001);
  font_draw_text(text.c_str(), -7, 240, 3, 0x07E0, 0);
  font_printf(100, 100, 4, 0x001F, 0x8410, "%s%d", text.c_str(), 42);
  for (size_t i = 0; i + 1 < text.size() && i < 16; i += 2)
    font_draw_wide_char((uint8_t(text[i]) << 8) | uint8_t(text[i + 1]), 50, 50, 5, 0xFFFF, 0);
  dlist_render();
  dlist_reset();
  for (size_t i = 0; i < kGuardWords; ++i)
    if (g_target[i] != kGuard || g_target[kGuardWords + kScreenWords + i] != kGuard) fuzz::guard_broken("font target");
  font_reset();
  fuzz::pools_end();
  return 0;
}
