// The battle object hands its readers the renderer and scene manager of the
// hand-over: a texture lands in the software back-end's table and a model
// in the battle's own scene.
#include "gfx3d/scene.h"
#include "gfx3d/scene_node.h"
#include "gfx3d/surface.h"
#include "tests/battle/battle_fixture.h"
#include "tools/modelmake/modelmake.h"
#include "tools/texmake/texmake.h"

namespace {

// Writes a small texture and a model that uses it into the fixture's game folder, loads both
// through g_battle, and looks for the results in the battle's own renderer, scene and material
// table.
class BattleReadersTest : public battletest::BattleFixture {
 protected:
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir_.write(name, std::string(bytes.begin(), bytes.end()));
  }
};

TEST_F(BattleReadersTest, TheBattlesReadersBuildInItsRendererAndScene) {
  // The uneven size, 5 by 3, identifies this picture wherever it turns up later.
  Put("Texture/unit.bmp", texmake::write_bmp(texmake::make_pattern(texmake::Pattern::Bars, 5, 3)));
  modelmake::Model m;
  std::string error;
  ASSERT_TRUE(modelmake::parse_text("material texture=unit.bmp\nface 0 1 2\nframe\n"
                                    "v 0 0 0 0 0 0 1 0\nv 1 0 0 1 0 0 1 0\nv 0 1 0 0 1 0 1 0\n",
                                    &m, &error))
      << error;
  Put("Model/unit.mdl", modelmake::write_model(m));

  const int32_t h = g_battle->LoadTexture("Texture\\unit.bmp", 0);
  ASSERT_GT(h, 0);
  CSurface* s = g_battleRenderer->GetTexture(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Width(), 5);
  EXPECT_EQ(s->Height(), 3);

  // With no parent given, the mesh must hang from the scene's root.
  CMeshNode* mesh = g_battle->LoadModel("Model\\unit.mdl", g_battle->m_scene, nullptr);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->Parent(), g_battle->m_scene->Root());
  const CMaterial* mat = g_sceneManager->GetMaterial(mesh->Faces()[0].material);
  ASSERT_NE(mat, nullptr);
  // The model names unit.bmp without a folder; the width of 5 shows that the reader found the file
  // under Texture.
  ASSERT_NE(g_battleRenderer->GetTexture(mat->m_texture), nullptr);
  EXPECT_EQ(g_battleRenderer->GetTexture(mat->m_texture)->Width(), 5);

  // One byte for each of the 5 * 3 pixels, prefilled with 0xEE so that an untouched plane cannot
  // pass for the expected 31.
  std::vector<uint8_t> plane(15, 0xEE);
  EXPECT_TRUE(g_battle->LoadMask("Texture\\unit.bmp", plane.data(), 5, 3));
  EXPECT_EQ(plane[0], 31);  // the white bar
}

}  // namespace
