/*
 * Checks the commands that work on battle objects, their meshes and textures, and the overlays. A
 * test usually places an object or overlay in the battle's tables, gets a reference word for it
 * and passes that word to commands, then reads the result through another command or straight from
 * the C++ object. References and table slots matter together: an overlay taken out of its slot no
 * longer answers, though it still exists. Tests that fill or alter the overlay table by hand must
 * put it right before the fixture's tear-down deletes what it holds.
 */
#include <gtest/gtest.h>

#include "battle/hud/fight_text.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"
#include "tests/battle/commands/commands_fixture.h"
#include "tools/modelmake/modelmake.h"
#include "tools/texmake/texmake.h"

namespace {
using commandstest::CallF;
using commandstest::CallI;
using commandstest::CallRef;
using commandstest::CommandsFixture;

using ObjectCommands = CommandsFixture;

TEST_F(ObjectCommands, NumbersAndNodeStateRoundTrip) {
  CBattleObject* o = AddObject(3);
  const uint32_t r = CallRef(517, {3});
  CallI(646, {r, 1.5f, -2.0f, 300.0f});
  EXPECT_EQ(CallF(647, {r}), 1.5f);
  EXPECT_EQ(CallF(648, {r}), -2.0f);
  EXPECT_EQ(CallF(649, {r}), 300.0f);
  CallI(650, {r, 0.25f, 1.0f, -0.5f});
  EXPECT_EQ(CallF(652, {r}), 0.25f);
  EXPECT_EQ(CallF(653, {r}), 1.0f);
  EXPECT_EQ(CallF(654, {r}), -0.5f);
  CallI(657, {r, 0});
  EXPECT_EQ(o->m_actionStep, 0);
  // 669 adds bits and 670 takes them away: 0x41 without 0x01 leaves 0x40.
  CallI(669, {r, 0x41});
  CallI(670, {r, 0x01});
  EXPECT_EQ(CallI(671, {r}), 0x40);
  // 661 takes "shown" while 662 answers "hidden", so the two values are opposite.
  CallI(661, {r, 0});
  EXPECT_EQ(CallI(662, {r}), 1);
  CallI(661, {r, 1});
  EXPECT_EQ(CallI(662, {r}), 0);
  // Facing straight ahead (+z) is rotation (0, 1, 0).
  CallI(668, {r, 1.5f, 0.0f, 900.0f});
  // The object stands at (1.5, -2, 300). The target has the same x and lies 600 further along z,
  // so the sideways part is exactly 0, and the difference in height does not tilt the object.
  EXPECT_EQ(CallF(652, {r}), 0.0f);
  EXPECT_EQ(CallF(653, {r}), 1.0f);
}

TEST_F(ObjectCommands, SavedFacesAreReadInsideTheMesh) {
  CBattleObject* o = AddObject(3);
  const uint32_t r = CallRef(517, {3});
  // The mesh gets 3 vertices and 2 faces, which sets the limits tried below.
  const uint32_t mesh = CallRef(643, {r, 3, 2});
  ASSERT_NE(mesh, 0u);
  // Nothing has been saved yet, and that gives -1, unlike a bad face after saving, which gives 0.
  EXPECT_EQ(CallI(674, {r, 0}), -1);
  // The new mesh is the node's first child; the test puts it in m_mesh itself before 672 saves the
  // face materials.
  o->m_mesh = static_cast<CMeshNode*>(o->m_node->FirstChild());
  // Face 1 gets corners 0, 1, 2 and material 6.
  CallI(579, {mesh, 1, 0, 1, 2, 6});
  EXPECT_EQ(CallI(583, {mesh, 1}), 6);
  EXPECT_EQ(CallI(584, {mesh, 1, 2}), 2);
  for (int32_t k : {3, -1}) EXPECT_EQ(CallI(584, {mesh, 1, k}), 0);
  for (int32_t f : {2, -1}) EXPECT_EQ(CallI(583, {mesh, f}), 0);
  CallI(672, {r});
  ASSERT_NE(o->m_savedMaterials, nullptr);
  EXPECT_EQ(CallI(674, {r, 1}), 6);
  // The saved list covers faces 0 and 1. The largest int is tried as well, since an index scaled
  // to an offset could overflow and pass a careless range check.
  for (int32_t f : {2, -1, 0x7FFFFFFF}) EXPECT_EQ(CallI(674, {r, f}), 0) << f;
}

TEST_F(ObjectCommands, MovesTakeAtLeastOneUpdate) {
  CBattleObject* o = AddObject(3);
  AddObject(4)->SetPosition(100, 0, -50);
  // A starting velocity shows that a move replaces the old value and does not add to it.
  o->SetVelocity(1, 2, 3);
  const uint32_t r = CallRef(517, {3});
  struct Case {
    int32_t updates;
    float vx;
  };
  // The distance is divided by the number of updates: 100 / 4 = 25. Counts of 0 and -5 are taken
  // as 1, so the whole 100 is covered in one update and nothing is divided by zero.
  for (const Case& c : {Case{4, 25.0f}, Case{0, 100.0f}, Case{-5, 100.0f}}) {
    CallI(665, {r, CallRef(517, {4}), c.updates});
    EXPECT_EQ(o->m_velX, c.vx) << c.updates;
    CallI(666, {r, 0.0f, 0.0f, 200.0f, c.updates});
    // The z distance is 200, twice the x distance above, so the expected speed is 50 for 4 updates
    // and 200 for one.
    EXPECT_EQ(o->m_velZ, c.vx * 2) << c.updates;
  }
}

// A model loaded with a second texture (678): each material has a texture
// of its own and all share the second. Deleting one material (529) frees
// its own texture only; the shared one stays for the others, and so does
// everything when the object goes.
TEST_F(ObjectCommands, ATextureSharedByMaterialsOutlivesEachOfThem) {
  texmake::Image pixel;
  pixel.width = pixel.height = 1;
  pixel.rgb = {0x33, 0x66, 0x99};
  for (const char* name : {"Texture/skin.tga", "Texture/shine.tga"}) {
    const std::vector<uint8_t> bytes = texmake::write_image(pixel, texmake::Format::Tga24);
    dir_.write(name, std::string(bytes.begin(), bytes.end()));
  }
  modelmake::Model model;
  std::string error;
  // Both materials name the same file, and each of the two faces uses one of them, so asking faces
  // 0 and 1 for their material gives both numbers.
  ASSERT_TRUE(modelmake::parse_text("material texture=skin.tga\nmaterial texture=skin.tga\n"
                                    "face 0 1 2 0\nface 0 2 1 1\nframe\n"
                                    "v 0 0 0 0 0 0 1 0\nv 1 0 0 1 0 0 1 0\nv 0 1 0 0 1 0 1 0\n",
                                    &model, &error))
      << error;
  const std::vector<uint8_t> bytes = modelmake::write_model(model);
  dir_.write("Model/m.mdl", std::string(bytes.begin(), bytes.end()));

  AddObject(3);
  const uint32_t r = CallRef(517, {3});
  const uint32_t mesh = CallRef(678, {r, "Model\\m.mdl", "Texture\\shine.tga"});
  ASSERT_NE(mesh, 0u);
  CSceneManager* manager = g_battle->m_sceneManager;
  CRenderer* renderer = g_battle->m_renderer;
  const int32_t first = CallI(583, {mesh, 0}), second = CallI(583, {mesh, 1});
  ASSERT_NE(first, second);
  const int32_t shared = manager->GetMaterial(first)->m_texture2;
  const int32_t own[2] = {manager->GetMaterial(first)->m_texture,
                          manager->GetMaterial(second)->m_texture};
  ASSERT_GT(shared, 0);
  EXPECT_EQ(manager->GetMaterial(second)->m_texture2, shared);
  // Two loads of skin.tga must give two textures; otherwise freeing the first material's own
  // texture would prove nothing about the second's.
  ASSERT_NE(own[0], own[1]);

  CallI(529, {first});
  EXPECT_EQ(manager->GetMaterial(first), nullptr);
  EXPECT_EQ(renderer->GetTexture(own[0]), nullptr);
  EXPECT_NE(renderer->GetTexture(own[1]), nullptr);
  EXPECT_NE(renderer->GetTexture(shared), nullptr);
  EXPECT_EQ(manager->GetMaterial(second)->m_texture2, shared);
  // Deleting the object ends the mesh reference, so 581 gives 0 below, but the remaining textures
  // stay with the renderer.
  CallI(642, {r});
  EXPECT_NE(renderer->GetTexture(own[1]), nullptr);
  EXPECT_NE(renderer->GetTexture(shared), nullptr);
  EXPECT_EQ(CallI(581, {mesh}), 0);
}

using OverlayCommands = CommandsFixture;

// A full overlay table: the new overlay would belong to nobody, so the
// command deletes it and gives none.
TEST_F(OverlayCommands, AFullTableGivesNoOverlay) {
  auto* filler = new CFightText(g_battle, "filler", 1, 1, 1);
  // One overlay stands in every slot, so no search for a free one can succeed.
  for (CFightText*& slot : g_battle->m_overlays) slot = filler;
  const int32_t live = battle_handles().LiveCount();
  EXPECT_EQ(CallRef(780, {"hit", 0xFF0000}), 0u);
  EXPECT_EQ(CallRef(768, {"#3,a.shp"}), 0u);
  EXPECT_EQ(CallRef(771, {1, 205}), 0u);
  // An unchanged count shows that the rejected overlays left no references behind.
  EXPECT_EQ(battle_handles().LiveCount(), live);
  // The slots must be emptied before the delete, or TearDown would delete the same pointer once
  // per slot.
  for (CFightText*& slot : g_battle->m_overlays) slot = nullptr;
  delete filler;
}

TEST_F(OverlayCommands, CommandsReachAnOverlayOnlyWhileItHoldsItsSlot) {
  auto* t = new CFightText(g_battle, "text", 1, 2, 3);
  ASSERT_TRUE(t->IsRegistered());
  const uint32_t r = battle_handles().Ref(BattleRefKind::Overlay, t);
  CallI(773, {r, 1.0f, 2.0f, 3.0f});
  // 773 sets the position and 774 adds to it: (1, 2, 3) + (1, -2, 0.5) = (2, 0, 3.5).
  CallI(774, {r, 1.0f, -2.0f, 0.5f});
  EXPECT_EQ(t->m_x, 2.0f);
  EXPECT_EQ(t->m_y, 0.0f);
  EXPECT_EQ(t->m_z, 3.5f);
  CallI(776, {r, 0.5f});
  CallI(777, {r, 0.25f});
  // 0.5 and then 0.25 more.
  EXPECT_EQ(t->m_angle, 0.75f);
  CallI(778, {r, 1.5f});
  // An alpha of 1.5 is held at 1.
  EXPECT_EQ(t->m_alpha, 1.0f);
  CallI(781, {r, 0});
  EXPECT_EQ(t->m_shown, 0);
  CallI(775, {r, 0, 64, 16});  // a text overlay has no frames
  // The overlay leaves the table but is not deleted, so the test can still read it and see that
  // 773 left x at 2.
  for (CFightText*& slot : g_battle->m_overlays)
    if (slot == t) slot = nullptr;
  CallI(773, {r, 9.0f, 9.0f, 9.0f});
  EXPECT_EQ(t->m_x, 2.0f);
  g_battle->m_overlays[5] = t;
  // Back in a slot, the overlay can be reached again and 772 deletes it; from here on t must not
  // be read.
  CallI(772, {r});
  EXPECT_EQ(CallRef(773, {r, 9.0f, 9.0f, 9.0f}), 0u);
  g_battle->m_overlays[5] = nullptr;
}

TEST_F(OverlayCommands, AMadeOverlayIsRegistered) {
  const uint32_t r = CallRef(780, {"hit", 0x10FF20});
  ASSERT_NE(r, 0u);
  CFightText* t = battle_handles().Get<CFightText>(r, BattleRefKind::Overlay);
  ASSERT_NE(t, nullptr);
  // The colour word is 0xRRGGBB: 0x10FF20 splits into 0x10, 0xFF and 0x20.
  EXPECT_EQ(t->m_red, 0x10);
  EXPECT_EQ(t->m_green, 0xFF);
  EXPECT_EQ(t->m_blue, 0x20);
  CallI(772, {r});
  // The overlay is gone, so t serves only as an address to compare.
  for (CFightText* slot : g_battle->m_overlays) EXPECT_NE(slot, t);
}

}  // namespace
