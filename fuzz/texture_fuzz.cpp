// Texture files through every entry point of the battle's texture reader: the
// input is an image and, after "\n#--\n", its transparency file; both are
// stored under a BMP and a TGA name and loaded plain, with brightness alpha,
// for the second unit, with the transparency file and into materials. Every
// texture made is drawn once as a quad by the software back-end.
#include <cstdint>
#include <string>

#include "fuzz/support/assets_world.h"
#include "fuzz/support/fuzz_env.h"
#include "gfx3d/graphics_library.h"

namespace {
fuzz::AssetsWorld* g_world = nullptr;

void draw(CRenderer& r, int32_t handle) {
  if (handle <= 0) return;
  r.BindTexture(handle);
  r.Begin(PRIM_QUADS);
  const float corners[4][2] = {{10, 10}, {50, 12}, {48, 44}, {12, 40}};
  for (int k = 0; k < 4; ++k) {
    r.Color(255, 255, 255, 255);
    r.TexCoord2(k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f);
    r.Vertex3(corners[k][0], corners[k][1], 100.0f);
  }
  r.End();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_world = new fuzz::AssetsWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  const auto parts = fuzz::split(data, size, "\n#--\n");
  const std::string_view image = parts[0];
  const std::string_view alpha = parts.size() > 1 ? parts[1] : std::string_view();
  for (const char* name : {"Texture\\F.bmp", "Texture\\F.tga"}) fuzz::put_file(name, image);
  if (parts.size() > 1)
    for (const char* name : {"Texture\\A.bmp", "Texture\\A.tga"}) fuzz::put_file(name, alpha);

  g_world->Begin();
  CBattleAssets& a = g_world->assets;
  CRenderer& r = g_world->renderer;
  r.BeginScene();
  for (const char* name : {"Texture\\F.bmp", "Texture\\F.tga"}) {
    for (uint32_t flags : {0u, 4u, 20u}) draw(r, a.LoadTexture(name, flags));
    for (const char* other : {"Texture\\A.bmp", "Texture\\A.tga"})
      for (uint32_t flags : {0u, 5u}) draw(r, a.LoadTextureWithAlpha(name, other, flags));
    const int32_t m = g_world->manager.AddMaterial(0, 0x3F3F3F3F, ~0u, ~0u, 0.3f, 1.0f);
    a.LoadMaterialTexture(name, 5, m);
    a.LoadMaterialTextureWithAlpha(name, "Texture\\A.tga", 5, m);
  }
  r.EndScene();
  return 0;
}
