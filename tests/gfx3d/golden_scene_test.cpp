// A small scene drawn whole through the software back-end: three quads of
// three materials (untextured, textured, translucent) under an ambient
// light, checked at three pixels each against values worked out by hand,
// and the whole frame held to the one made when these were checked.
#include <gtest/gtest.h>

#include <memory>

#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "gfx3d/software_library.h"
#include "tests/gfx3d/gfx3d_fixture.h"
#include "tools/scenemake/scenemake.h"

namespace {
using namespace gfx3dtest;

const char* const kScene = R"(
# 0: untextured, 1: textured, 2: untextured on a half-transparent node
material 0x80000000 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000000 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
grid 1 200 0 0 0 0
turn 1 0 0 0.5
move -300 0 1000
grid 1 200 1 0 0 0
turn 1 0 0 0.5
move 0 0 1000
grid 1 200 2 0 0 0
turn 1 0 0 0.5
move 300 0 1000
light 0 0x80808000 0 0 0 0
)";

uint64_t fnv1a(const uint16_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 2; ++k) h = (h ^ ((p[i] >> (8 * k)) & 255)) * 1099511628211ull;
  return h;
}

class GoldenSceneTest : public Gfx3dTest {};

TEST_F(GoldenSceneTest, ThreeMaterialsDrawAsWorkedOutByHand) {
  FakeDevice device(640, 480);
  CRenderer renderer(nullptr, new CSoftwareLibrary(&device));
  ASSERT_TRUE(renderer.IsOk());
  CSceneManager manager(&renderer);
  CScene* scene = manager.CreateScene();
  BuiltScene built;
  ASSERT_TRUE(scene_build(&manager, scene, kScene, &built)) << built.error;
  ASSERT_EQ(built.meshes.size(), 3u);
  built.meshes[2]->SetAlpha(0.5f);
  // A white 4 x 4 texture for material 1.
  int32_t tex = 0;
  renderer.GenTextures(1, &tex);
  renderer.BindTexture(tex);
  std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
  renderer.TexImage(0, 4, 4, TEX_OPAQUE, white.data());
  manager.GetMaterial(built.materials[1])->SetSharedTextures(0, tex, -1);

  CProjection camera(0.96f, 0.72f, 10000);
  renderer.SetClearColor(0, 0, 64);
  renderer.Clear(CLEAR_COLOR | CLEAR_DEPTH);
  renderer.BeginScene();
  scene->Render(&camera);
  renderer.EndScene();
  const uint16_t* f = renderer.GetFrameBuffer();
  auto at = [&](int x, int y) { return f[y * 640 + x]; };

  // Ambient 128 through a ramp from black to white (entry i is i): grey 128,
  // drawn as it is: 0x8410.
  for (auto [x, y] : {std::pair{220, 240}, {200, 220}, {240, 260}}) EXPECT_EQ(at(x, y), 0x8410) << x;
  // Textured: luminance (54 + 35 + 11) x 128 / 100 = 128, light level
  // 128 >> 3 = 16 of the darken tables, on a white texel: red and blue
  // 31 x 16 / 31 = 16, green 8 x 7 x 16 / 31 + (7 x 16 / 31 & 7) = 28 + 3.
  const uint16_t lit = (uint16_t)(16 << 11 | 31 << 5 | 16);
  for (auto [x, y] : {std::pair{320, 240}, {300, 220}, {340, 260}}) EXPECT_EQ(at(x, y), lit) << x;
  // Translucent untextured: added to the clear colour (0, 0, 64 -> blue 8)
  // with saturation: 0x8410 + 0x0008. Off the diagonal, where both triangles
  // draw their inclusive ends and the sum saturates to white.
  for (auto [x, y] : {std::pair{430, 220}, {410, 260}, {445, 215}}) EXPECT_EQ(at(x, y), 0x8418) << x;
  EXPECT_EQ(at(420, 240), 0xFFFF);
  // Outside the quads the clear colour stays.
  EXPECT_EQ(at(10, 10), 0x0008);
  EXPECT_EQ(at(320, 300), 0x0008);
  // The whole frame, as made when the pixels above were checked.
  EXPECT_EQ(fnv1a(f, 640 * 480), 0x370588d109f7890full) << std::hex << fnv1a(f, 640 * 480);
}

}  // namespace
