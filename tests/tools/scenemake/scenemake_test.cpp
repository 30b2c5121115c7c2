// The test-scene writer: what a description builds, and the line it names
// when a description is wrong.
#include <gtest/gtest.h>

#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "tools/scenemake/scenemake.h"

namespace {

// The order of the description matters: frames and action apply to the sphere, the mesh made just
// before them, and shadow comes after both a mesh and a light exist.
TEST(SceneMakeTest, ADescriptionBuildsItsMeshesActionsLightsAndShadows) {
  CSceneManager manager(nullptr);
  CScene* scene = manager.CreateScene();
  BuiltScene b;
  ASSERT_TRUE(scene_build(&manager, scene,
                          "# a unit on the ground\n"
                          "material 0x80000000 0x3F3F3F3F 0xFFFFFFFF 0xFFFFFFFF 0.3 1\n"
                          "grid 4 100 0 0 0 0\n"
                          "sphere 40 10 15 0 0 50 0   # the unit\n"
                          "frames 3 0.5\n"
                          "action Walk loop 0:0 1:10 2:20\n"
                          "light 1 0xFFFFFF00 0 0 500 0\n"
                          "shadow\n"
                          "particles 8\n",
                          &b))
      << b.error;
  ASSERT_EQ(b.meshes.size(), 2u);
  // The grid gives 4 x 4 cells of two triangles, 32, and the sphere 10 rings of 15 segments, 300,
  // for 332 in all.
  EXPECT_EQ(b.triangles, 4 * 4 * 2 + 10 * 15 * 2);
  EXPECT_EQ(b.meshes[0]->VertexCount(), 25);
  // Ten rings need 11 rows of vertices, and 15 segments need 16 columns because the seam column is
  // stored twice.
  EXPECT_EQ(b.meshes[1]->VertexCount(), 11 * 16);
  EXPECT_EQ(b.meshes[1]->GetFrameCount(), 3);
  // The action was written as "Walk"; lookup ignores case.
  ASSERT_NE(b.meshes[1]->FindAction("walk"), nullptr);
  EXPECT_TRUE(b.meshes[1]->FindAction("WALK")->m_loop);
  EXPECT_EQ(b.meshes[1]->FindAction("walk")->m_keys[2].time, 20);
  ASSERT_EQ(b.shadows.size(), 1u);
  EXPECT_EQ(b.shadows[0]->m_mesh, b.meshes[1]);
  ASSERT_EQ(b.particles.size(), 1u);
  EXPECT_EQ(b.particles[0]->SlotCount(), 8);
  // The sphere stands where it was put, its top 40 above its centre.
  float lo[3], hi[3];
  b.meshes[1]->GetBounds(lo, hi);
  // The bounds are in the mesh's own space, so the height of 50 is absent here and appears only in
  // the local matrix, at m[7].
  EXPECT_NEAR(hi[1], 40, 1e-3);
  EXPECT_EQ(b.meshes[1]->m_local.m[3], 0);
  EXPECT_EQ(b.meshes[1]->m_local.m[7], 50);
}

TEST(SceneMakeTest, AWrongLineIsNamed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"sphere 1 2\n", "line 1: sphere needs radius, rings, segments, material, x, y, z"},
      {"\n\nframes 2 1\n", "line 3: frames needs a mesh, a count and an amplitude"},
      {"grid 1 10 0 0 0 0\naction A sometimes 0:0\n", "line 2: action needs a mesh, a name and loop or once"},
      {"grid 1 10 0 0 0 0\naction A loop 0\n", "line 2: a key is frame:time"},
      {"shadow\n", "line 1: shadow needs a mesh and a light"},
      {"paint 3\n", "line 1: unknown command \"paint\""},
      {"grid 100000 1 0 0 0 0\n", "line 1: grid needs cells, size, material, x, y, z"},
  };
  for (const Case& k : cases) {
    CSceneManager manager(nullptr);
    CScene* scene = manager.CreateScene();
    BuiltScene b;
    EXPECT_FALSE(scene_build(&manager, scene, k.text, &b));
    EXPECT_EQ(b.error, k.error);
  }
}

}  // namespace
