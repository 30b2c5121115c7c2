// Masks and pictures: the input is a picture and, after "\n#--\n", a
// transparency mask. The mask is read into planes smaller than, as large as
// and larger than its header says, each inside guard bytes; the picture is
// loaded under a BMP and a TGA name with each kind of transparency, then
// drawn plainly, shaded and blended where it is clipped on some edge.
#include <cstdint>
#include <vector>

#include "fuzz/support/assets_world.h"
#include "fuzz/support/fuzz_env.h"
#include "gfx3d/surface.h"

namespace {
fuzz::AssetsWorld* g_world = nullptr;
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

void read_mask(CBattleAssets& a, int32_t w, int32_t h) {
  std::vector<uint8_t> plane((size_t)w * h + 2 * kGuardBytes, kGuard);
  a.LoadMask("System\\M.bmp", plane.data() + kGuardBytes, w, h);
  for (size_t i = 0; i < kGuardBytes; ++i)
    if (plane[i] != kGuard || plane[plane.size() - 1 - i] != kGuard) fuzz::guard_broken("mask plane");
}

void draw(CSurfaceRef* s) {
  if (!s) return;
  const int32_t w = s->Surface()->Width(), h = s->Surface()->Height();
  s->Draw(-w / 2, -h / 2);
  s->DrawShaded(640 - w / 2, 480 - h / 2, 0.5f);
  s->DrawBlended(639 - w, 479, 0.25f);
  delete s;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_world = new fuzz::AssetsWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  const auto parts = fuzz::split(data, size, "\n#--\n");
  const std::string_view mask = parts.size() > 1 ? parts[1] : parts[0];
  fuzz::put_file("System\\M.bmp", mask);
  for (const char* name : {"Pic\\P.bmp", "Pic\\P.tga"}) fuzz::put_file(name, parts[0]);

  g_world->Begin();
  CBattleAssets& a = g_world->assets;
  int32_t w = 0, h = 0;
  if (mask.size() >= 26) {
    auto s32 = [&](size_t at) {
      return (int32_t)((uint32_t)(uint8_t)mask[at] | (uint32_t)(uint8_t)mask[at + 1] << 8 |
                       (uint32_t)(uint8_t)mask[at + 2] << 16 | (uint32_t)(uint8_t)mask[at + 3] << 24);
    };
    w = s32(18), h = s32(22);
  }
  read_mask(a, 1, 1);
  read_mask(a, 7, 3);
  // Larger planes than the file buffer could fill are refused before any write.
  if (w > 0 && h > 0 && (int64_t)w * h <= CBattleAssets::kFileBufferSize / 3) {
    read_mask(a, w, h);
    read_mask(a, w + 1, h + 2);
    if (w > 1 && h > 1) read_mask(a, w - 1, h - 1);
  }
  for (const char* name : {"Pic\\P.bmp", "Pic\\P.tga"}) {
    draw(a.LoadPicture(name, 1));
    draw(a.LoadPictureKeyed(name, 255, 0, 255));
    draw(a.LoadPictureWithAlpha(name, "System\\M.bmp"));
  }
  return 0;
}
