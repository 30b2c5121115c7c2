// The scene layer through a recording back-end: materials and their ramps,
// the pool, depth buckets and the two passes, clipping, culling, lighting,
// sprites, actions and poses, shared copies, shadows and particles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/platform/clock.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "tests/gfx3d/recorder.h"

namespace {
using namespace gfx3dtest;
using namespace scenetest;

// The red byte goes in bits 8 to 15, green in 16 to 23 and blue in 24 to 31, with the low byte
// left at zero: rgb(128, 128, 128) is 0x80808000. Nothing is masked, so an argument above 255
// would spill into the next channel.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 8 | g << 16 | b << 24; }

// Each test works on one scene whose drawing ends in a recorder. A test builds nodes and lights on
// scene_, renders through projection_, and then reads either what rec_ stored (prims, calls,
// deleted) or the scene's own work arrays.
class SceneTest : public Gfx3dTest {
 protected:
  void SetUp() override {
    Gfx3dTest::SetUp();
    // Each object here is built on the one before: the recorder on the device, the renderer on the
    // recorder, the manager on the renderer and the scene from the manager. The order can't be
    // changed. scene_ and rec_ are plain pointers which the fixture itself doesn't delete.
    device_ = std::make_unique<FakeDevice>(640, 480);
    rec_ = new Recorder(device_.get());
    renderer_ = std::make_unique<CRenderer>(nullptr, rec_);
    manager_ = std::make_unique<CSceneManager>(renderer_.get());
    scene_ = manager_->CreateScene();
    // The expected screen positions below follow from these numbers on the 640 x 480 target: x =
    // 320 X / (0.96 z) + 320 and y = 240 Y / (-0.72 z) + 240. So X = 100 at z = 1000 lands at
    // 353.33. The last argument is the far distance.
    projection_ = std::make_unique<CProjection>(0.96f, 0.72f, 10000.0f);
  }
  void TearDown() override {
    // The manager goes before the renderer it was built on. Some tests call TearDown and SetUp by
    // hand to get a fresh scene per case, so the pair must stand repeating; between the two calls
    // scene_ and rec_ must not be used.
    manager_.reset();
    renderer_.reset();
    Gfx3dTest::TearDown();
  }
  // A one-triangle mesh in view space (the view is the identity).
  CMeshNode* Triangle(const float (&p)[3][3], int32_t material = -1, CSceneNode* parent = nullptr) {
    CMeshNode* m = scene_->AddMesh(parent, 3, 1);
    // Vertices and normals go into the key frame being edited, which is the one added last, so the
    // frame has to exist before the loop fills it.
    m->AddKeyFrame();
    for (int i = 0; i < 3; ++i) {
      // The vertex index serves as u, which lets a test tell a stored coordinate from a computed
      // one.
      m->SetVertex(i, p[i][0], p[i][1], p[i][2], (float)i, 0.5f);
      // The camera sits at the origin looking along +z, so a normal of (0, 0, -1) faces it.
      m->SetNormal(i, 0, 0, -1);
    }
    m->SetFace(0, 0, 1, 2, material);
    return m;
  }
  // The red byte of each drawn primitive's first vertex.
  std::vector<int> Reds() const {
    // The result is in drawing order. Tests give each mesh its own red factor, so the byte tells
    // which mesh was drawn when; a primitive without vertices shows as -1 instead of being
    // skipped.
    std::vector<int> out;
    for (const RecPrimitive& p : rec_->prims) out.push_back(p.vertices.empty() ? -1 : p.vertices[0].r);
    return out;
  }

  std::unique_ptr<FakeDevice> device_;
  Recorder* rec_ = nullptr;
  std::unique_ptr<CRenderer> renderer_;
  std::unique_ptr<CSceneManager> manager_;
  CScene* scene_ = nullptr;
  std::unique_ptr<CProjection> projection_;
};

// A triangle facing the camera (clockwise on screen once y is flipped).
const float kFront[3][3] = {{-100, -100, 1000}, {0, 100, 1000}, {100, -100, 1000}};

// ---------------------------------------------------------------- materials

TEST_F(SceneTest, RampsRunFromDarkToLightWithAHighlightOnTop) {
  // An entry is (dark x 65536 + i x step) >> 16. From 63 to 255 the step is 192 x 65536 / 255, cut
  // to 49344. The lost fraction is why the top entry comes to 254 and not 255.
  CMaterial def(nullptr, 0, 0x3F3F3F3F, 0xFFFFFFFF, 0xFFFFFFFF, 0.3f, 1.0f);
  EXPECT_EQ(def.m_red[0], 63);
  EXPECT_EQ(def.m_red[255], 254);
  EXPECT_EQ(def.m_green[100], (63 * 65536 + 100 * 49344) >> 16);
  EXPECT_EQ(def.m_blue[255], 254);

  const uint32_t grey = rgb(128, 128, 128), white = rgb(255, 255, 255);
  // The highlight covers n = trunc(f x 255) entries at the top: 0.003 gives 0.765, so n = 0. A
  // factor above 1 acts as 1, and a negative one or NaN as 0. With f = 1 the top entry is the
  // plain 127 plus 255 x 32639 >> 16 = 126, so 253.
  struct Case {
    float f;
    int at0, at1, at255;
  } cases[] = {
      {0.003f, 0, 0, 127},  // n = 0: the plain ramp
      {-0.5f, 0, 0, 127},
      {1.0f, 0, 0, 127 + (255 * 32639 >> 16)},  // every entry fades toward white
      {2.0f, 0, 0, 127 + (255 * 32639 >> 16)},
      {std::nanf(""), 0, 0, 127},
  };
  for (const Case& k : cases) {
    CMaterial m(nullptr, 0, 0, grey, white, k.f, 1.0f);
    EXPECT_EQ(m.m_red[0], k.at0) << k.f;
    EXPECT_EQ(m.m_red[1], k.at1) << k.f;
    EXPECT_EQ(m.m_red[255], k.at255) << k.f;
  }
  CMaterial half(nullptr, 0, 0, grey, white, 0.5f, 7.0f);
  const int n = (int)(0.5f * 255);  // 127
  // With n = 127 this is entry 127, which must still hold its plain value, 127 x 32896 >> 16 = 63.
  EXPECT_EQ(half.m_red[255 - n - 1], (int)(((255 - n - 1) * 32896) >> 16));  // below the highlight
  // Opacity is held to 0..1: the 7 given above becomes 1, and the -1 given below becomes 0.
  EXPECT_EQ(half.m_opacity, 1.0f);
  // A highlight darker than the light leaves that channel plain.
  CMaterial dim(nullptr, 0, 0, white, grey, 1.0f, -1.0f);
  // A light of 255 over a dark of 0 has a step of exactly 65536, so nothing is lost to truncation
  // and the top entry does reach 255.
  EXPECT_EQ(dim.m_red[255], 255);
  EXPECT_EQ(dim.m_opacity, 0.0f);
}

TEST_F(SceneTest, MaterialTableGrowsAndReusesFreedSlots) {
  // The table starts with 256 slots and hands them out in order. The next material makes it grow
  // by 32, to 288.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(manager_->AddMaterial(0, 0, 0, 0, 0, 1), i);
  EXPECT_EQ(manager_->AddMaterial(0, 0, 0, 0, 0, 1), 256);
  EXPECT_EQ(manager_->MaterialTableSize(), 288);
  manager_->FreeMaterial(3);
  // An index past the table is ignored; it neither fails nor grows the table.
  manager_->FreeMaterial(9999);
  EXPECT_EQ(manager_->GetMaterial(3), nullptr);
  // A freed slot is taken again before the untouched ones from 257 on, so an index kept after
  // FreeMaterial may later name a different material.
  EXPECT_EQ(manager_->AddMaterial(0, 0, 0, 0, 0, 1), 3);
  EXPECT_EQ(manager_->GetMaterial(-1), nullptr);
  EXPECT_EQ(manager_->GetMaterial(288), nullptr);
  // Clearing also drops the growth, back to 256 slots, and empties every slot, so indices and
  // pointers taken before are dead.
  manager_->ClearMaterials();
  EXPECT_EQ(manager_->MaterialTableSize(), 256);
  EXPECT_EQ(manager_->GetMaterial(0), nullptr);
}

TEST_F(SceneTest, OnlyAnOwnedTextureIsFreedWithItsMaterial) {
  const int32_t own = manager_->AddMaterial(0, 0, 0, 0, 0, 1);
  const int32_t shared = manager_->AddMaterial(0, 0, 0, 0, 0, 1);
  // SetTextures hands the first texture over to the material, while SetSharedTextures only lends.
  // The sharing material is freed first, so the empty deletion list speaks for it alone.
  manager_->GetMaterial(own)->SetTextures(MATERIAL_TEXTURED, 9, 4);
  manager_->GetMaterial(shared)->SetSharedTextures(MATERIAL_TEXTURED, 7, -1);
  EXPECT_EQ(manager_->GetMaterial(own)->m_flags, MATERIAL_TEXTURED);
  manager_->FreeMaterial(shared);
  EXPECT_TRUE(rec_->deleted.empty());
  manager_->FreeMaterial(own);
  ASSERT_EQ(rec_->deleted.size(), 1u);
  EXPECT_EQ(rec_->deleted[0], 9);  // the second texture is its supplier's
}

TEST_F(SceneTest, DestroyingOneSceneLeavesTheOthersLinked) {
  // New scenes go to the head of the list, which now reads c, b, scene_. Destroying b tests
  // unlinking from the middle, and destroying scene_ further down tests the tail.
  CScene* b = manager_->CreateScene();
  CScene* c = manager_->CreateScene();
  manager_->DestroyScene(b);
  EXPECT_EQ(manager_->FirstScene(), c);
  EXPECT_EQ(c->m_next, scene_);
  EXPECT_EQ(scene_->m_next, nullptr);
  CSceneManager other(renderer_.get());
  CScene* foreign = other.CreateScene();
  manager_->DestroyScene(foreign);  // not ours: left alone
  EXPECT_EQ(other.FirstScene(), foreign);
  manager_->DestroyScene(scene_);
  EXPECT_EQ(c->m_next, nullptr);
}

TEST_F(SceneTest, PoolBlocksAreKeptAcrossResets) {
  const size_t MB = 1 << 20;
  uint8_t* a = (uint8_t*)scene_->PoolAlloc(12 * MB);  // fits the first 20 MB block
  uint8_t* b = (uint8_t*)scene_->PoolAlloc(4 * MB);
  EXPECT_EQ(b, a + 12 * MB);
  // 16 of the first block's 20 MB are taken, so 12 more don't fit in the 4 left.
  uint8_t* c = (uint8_t*)scene_->PoolAlloc(12 * MB);  // a new block
  EXPECT_TRUE(c < a || c >= a + 20 * MB);
  // A reset rewinds the blocks without giving them back, so the first request afterwards gets the
  // same address a. Whatever was allocated before the reset is overwritten from then on.
  scene_->ResetPool();
  EXPECT_EQ(scene_->PoolAlloc(12 * MB), a);
  // 8 MB left in the first block, the kept second one holds 12: a request
  // of 15 passes over both and gets a block of its own.
  uint8_t* d = (uint8_t*)scene_->PoolAlloc(15 * MB);
  EXPECT_NE(d, c);
  EXPECT_TRUE(d < a || d >= a + 20 * MB);
  // Even a 3-byte request starts on a 16-byte boundary.
  EXPECT_EQ((uintptr_t)scene_->PoolAlloc(3) % 16, 0u);
}

// ---------------------------------------------------------------- buckets and passes

TEST_F(SceneTest, DepthsFallIntoTheirBuckets) {
  // Bucket scales by the far distance of the last projection rendered with, so one Render has to
  // come before any depth is checked.
  scene_->Render(projection_.get());  // takes the far distance
  // The bucket is trunc(depth x 4096 / 10000), one for each 2.44140625 units of depth: 2.4 gives
  // 0.98, so bucket 0, and 5000 gives 2048. Results are held to 0..4095, and NaN goes to bucket 0,
  // so that no depth can index outside the lists.
  struct Case {
    float depth;
    int32_t bucket;
  } cases[] = {{0, 0}, {-5, 0}, {10000, 4095}, {1e9f, 4095}, {9999, 4095}, {2.44140625f, 1},
               {2.4f, 0}, {5000, 2048}, {std::nanf(""), 0}};
  for (const Case& k : cases) EXPECT_EQ(scene_->Bucket(k.depth), k.bucket) << k.depth;
}

TEST_F(SceneTest, OpaqueDrawsNearToFarThenTransparentFarToNear) {
  // White ambient light brings every vertex to 255, so a drawn red byte is just trunc(255 x the
  // node's factor), for example 25 for 0.1.
  scene_->AddLight(LIGHT_AMBIENT, rgb(255, 255, 255), 0);
  auto tri_at = [&](float z, float factor, float alpha, uint32_t enable) {
    const float p[3][3] = {{-100, -100, z}, {0, 100, z}, {100, -100, z}};
    CMeshNode* m = Triangle(p);
    m->m_red = factor;
    m->m_alpha = alpha;
    m->m_enable = enable;
  };
  tri_at(5000, 0.1f, 1.0f, 0);     // opaque far       -> red 25
  tri_at(100, 0.2f, 1.0f, 0);      // opaque near      -> 51
  // An alpha barely below 1 is enough to leave the opaque pass. The additive mesh in the next call
  // gets there with alpha 1, through its enable bits alone.
  tri_at(200, 0.3f, 0.999f, 0);    // transparent near -> 76
  tri_at(6000, 0.4f, 1.0f, 64);    // additive: transparent far -> 102
  tri_at(3000, 0.5f, 0.5f, 0);     // transparent middle -> 127
  scene_->Render(projection_.get());
  EXPECT_EQ(Reds(), (std::vector<int>{51, 25, 102, 127, 76}));
  // The additive one draws with bit 64 on; everything else with it off.
  EXPECT_EQ(rec_->prims[2].state & 64, 64u);
  EXPECT_EQ(rec_->prims[0].state & 64, 0u);
  // This primitive is drawn straight after the additive one, so it shows that the bit is taken off
  // again and doesn't leak into the next draw.
  EXPECT_EQ(rec_->prims[3].state & 64, 0u);
}

TEST_F(SceneTest, MaterialsWithBlendOrAddFlagsGoToTheTransparentPass) {
  scene_->AddLight(LIGHT_AMBIENT, rgb(255, 255, 255), 0);
  const int32_t plain = manager_->AddMaterial(MATERIAL_DOUBLE_SIDED, 0, rgb(255, 255, 255), 0, 0, 1);
  const int32_t blend = manager_->AddMaterial(MATERIAL_DOUBLE_SIDED | MATERIAL_BLENDED, 0,
                                              rgb(255, 255, 255), 0, 0, 1);
  const int32_t add = manager_->AddMaterial(MATERIAL_DOUBLE_SIDED | MATERIAL_ADDITIVE, 0,
                                            rgb(255, 255, 255), 0, 0, 1);
  // Depth 100 gives 100 x 4096 / 10000 = 40.96, so both near triangles share bucket 40 and their
  // order depends on filing alone. The opaque one is filed last and lies farthest, yet must be
  // drawn first.
  const float nearP[3][3] = {{-100, -100, 100}, {0, 100, 100}, {100, -100, 100}};
  const float farP[3][3] = {{-100, -100, 4000}, {0, 100, 4000}, {100, -100, 4000}};
  Triangle(nearP, blend)->m_red = 0.1f;
  Triangle(nearP, add)->m_red = 0.2f;
  Triangle(farP, plain)->m_red = 0.3f;
  scene_->Render(projection_.get());
  // Opaque far first, then the two near transparent ones in reverse of their
  // filing (one bucket).
  EXPECT_EQ(Reds(), (std::vector<int>{(int)(255 * 0.3f), (int)(255 * 0.2f), (int)(255 * 0.1f)}));
  EXPECT_EQ(rec_->prims[1].state & 64, 64u);  // the additive material's faces
}

// Two faces of one mesh at one depth share a bucket. A record is linked in at the head of its
// bucket's list, so the face filed last is drawn first; blended faces of equal depth depend on
// this order.
TEST_F(SceneTest, FacesOfOneBucketDrawInReverseOfFiling) {
  scene_->AddLight(LIGHT_AMBIENT, rgb(255, 255, 255), 0);
  CMeshNode* m = scene_->AddMesh(nullptr, 6, 2);
  m->AddKeyFrame();
  // The second triangle is the first moved 300 units right, which is 100 pixels at z = 1000. That
  // is how the check below tells the two faces apart.
  for (int i = 0; i < 6; ++i) m->SetVertex(i, kFront[i % 3][0] + (i / 3) * 300, kFront[i % 3][1], 1000, 0, 0);
  m->SetFace(0, 0, 1, 2, -1);
  m->SetFace(1, 3, 4, 5, -1);
  scene_->Render(projection_.get());
  ASSERT_EQ(rec_->prims.size(), 2u);
  EXPECT_GT(rec_->prims[0].vertices[0].x, rec_->prims[1].vertices[0].x);  // face 1 first
}

// ---------------------------------------------------------------- geometry

TEST_F(SceneTest, ANearVertexIsClippedIntoAFourVertexPolygon) {
  // The near plane is at z = 50, so the first vertex, at 40, is cut off and two edges cross the
  // plane. The remainder goes out as one four-vertex polygon, not as two triangles.
  const float p[3][3] = {{0, 0, 40}, {100, 0, 100}, {0, 100, 100}};
  CMeshNode* m = Triangle(p);
  (void)m;
  scene_->AddLight(LIGHT_AMBIENT, rgb(200, 100, 50), 0);
  scene_->Render(projection_.get());
  ASSERT_EQ(rec_->prims.size(), 1u);
  const RecPrimitive& prim = rec_->prims[0];
  EXPECT_EQ(prim.type, PRIM_POLYGON);
  ASSERT_EQ(prim.vertices.size(), 4u);
  // a -> b crosses z = 50 at t = 1/6: x = 16.67; c -> a at t = 5/6 from c: y = 16.67.
  int at50 = 0;
  for (const RecVertex& v : prim.vertices) {
    EXPECT_GE(v.z, 50.0f);
    if (v.z == 50.0f) ++at50;
    EXPECT_EQ(v.r, 200);  // every vertex got the same light, so the crossing keeps it
    EXPECT_EQ(v.coords, 0);  // no material: no texture coordinates
    EXPECT_EQ(v.texture, 0);
  }
  EXPECT_EQ(at50, 2);
  // In edge order: the a -> b crossing (x = 100/6 at z = 50), b, c, then
  // the c -> a crossing (y = 100/6).
  EXPECT_NEAR(prim.vertices[0].x, 320.0f * (100.0f / 6) / (50 * 0.96f) + 320, 1e-3);
  EXPECT_FLOAT_EQ(prim.vertices[0].y, 240.0f);
  // This comes to 653.33, past the 640-pixel edge: faces are cut at the near and far planes here,
  // not at the sides of the screen.
  EXPECT_FLOAT_EQ(prim.vertices[1].x, 320.0f * 100 / (100 * 0.96f) + 320);
  EXPECT_FLOAT_EQ(prim.vertices[1].z, 100.0f);
  EXPECT_FLOAT_EQ(prim.vertices[3].x, 320.0f);
  EXPECT_NEAR(prim.vertices[3].y, 240.0f * (100.0f / 6) / (-50 * 0.72f) + 240, 1e-3);
}

TEST_F(SceneTest, FacesBeyondTheFarPlaneAreCutOrDropped) {
  // Only the tip lies past the far distance of 10000. Both edges to it cross halfway, at t = 0.5,
  // so the triangle becomes a four-vertex polygon.
  const float across[3][3] = {{-100, -100, 9000}, {0, 100, 11000}, {100, -100, 9000}};
  const float beyond[3][3] = {{-100, -100, 12000}, {0, 100, 12000}, {100, -100, 12000}};
  // All three depths are under the near limit of 50, the last by just 1, so the whole face is
  // dropped.
  const float behind[3][3] = {{-100, -100, 10}, {0, 100, 20}, {100, -100, 49}};
  Triangle(across);
  Triangle(beyond);
  Triangle(behind);
  scene_->Render(projection_.get());
  ASSERT_EQ(rec_->prims.size(), 1u);
  EXPECT_EQ(rec_->prims[0].vertices.size(), 4u);
  for (const RecVertex& v : rec_->prims[0].vertices) EXPECT_LE(v.z, 10000.0f);
}

// A vertex at no finite depth has no crossing with either plane to offer:
// its face draws nothing, and nothing undefined happens on the way (the
// lit colours of a crossing index the material's ramps).
TEST_F(SceneTest, AFaceWithAVertexAtNoFiniteDepthDrawsNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const float z : {std::nanf(""), inf, -inf}) {
    // Each depth gets a fresh scene and recorder; otherwise the primitives and lights of the last
    // round would be counted again.
    SceneTest::TearDown();
    SceneTest::SetUp();
    const int32_t mat = manager_->AddMaterial(MATERIAL_DOUBLE_SIDED, rgb(10, 20, 30),
                                              rgb(250, 240, 230), rgb(255, 255, 255), 0.3f, 1);
    scene_->AddLight(LIGHT_AMBIENT, rgb(90, 60, 30), 0);
    const float p[3][3] = {{-100, -100, 100}, {0, 100, 100}, {100, -100, z}};
    Triangle(p, mat);
    Triangle(kFront, mat);  // a sound face beside it still draws
    scene_->Render(projection_.get());
    ASSERT_EQ(rec_->prims.size(), 1u) << z;
    for (const RecVertex& v : rec_->prims[0].vertices) {
      EXPECT_EQ(v.z, 1000.0f) << z;
      // The lit value is an index into the material's ramp, not a colour by itself. Ambient red 90
      // on the ramp from 10 to 250 gives (10 x 65536 + 90 x 61680) >> 16 = 94. An index made from
      // a bad depth would read outside the ramp.
      EXPECT_EQ(v.r, manager_->GetMaterial(mat)->m_red[90]) << z;
    }
  }
}

TEST_F(SceneTest, SingleSidedMaterialsCullTheirBackFaces) {
  const int32_t single = manager_->AddMaterial(0, 0, rgb(255, 255, 255), 0, 0, 1);
  const int32_t twoSided = manager_->AddMaterial(MATERIAL_DOUBLE_SIDED | MATERIAL_OUTLINE, 0,
                                                 rgb(255, 255, 255), 0, 0, 1);
  // The last two vertices are swapped, which reverses the winding and leaves the shape the same.
  const float back[3][3] = {{kFront[0][0], kFront[0][1], kFront[0][2]},
                            {kFront[2][0], kFront[2][1], kFront[2][2]},
                            {kFront[1][0], kFront[1][1], kFront[1][2]}};
  Triangle(kFront, single);
  Triangle(back, single);     // culled
  Triangle(back, twoSided);   // drawn, as an outline
  Triangle(back, -1);         // no material: never culled
  scene_->Render(projection_.get());
  ASSERT_EQ(rec_->prims.size(), 3u);
  int outlines = 0;
  // All faces lie at the same place and depth, so the test counts primitive types and relies on no
  // order.
  for (const RecPrimitive& p : rec_->prims) outlines += p.type == PRIM_OUTLINE;
  EXPECT_EQ(outlines, 1);
}

TEST_F(SceneTest, TexturedMaterialsBindAndSphereMapFromTheNormal) {
  const int32_t mat = manager_->AddMaterial(MATERIAL_SPHERE_MAP | MATERIAL_DOUBLE_SIDED, 0,
                                            rgb(255, 255, 255), 0, 0, 1);
  // Setting the textures must add its flag to those the material already has: the sphere-map flag
  // from AddMaterial is still needed for the coordinates checked below.
  manager_->GetMaterial(mat)->SetSharedTextures(MATERIAL_TEXTURED, 12, 13);
  CMeshNode* m = Triangle(kFront, mat);
  // A coordinate is (normal + 1) x 0.5. The stored u values of vertices 0 and 1 are 0 and 1, while
  // the mapped ones are 1 and 0.5, so a stored coordinate passed through by mistake would show.
  m->SetNormal(0, 1, 0, 0);
  scene_->Render(projection_.get());
  ASSERT_EQ(rec_->prims.size(), 1u);
  const RecVertex& v0 = rec_->prims[0].vertices[0];
  EXPECT_EQ(v0.texture, 12);
  EXPECT_EQ(v0.texture2, 13);
  // Two textures need two pairs, u v and u2 v2, so four coordinates are sent.
  EXPECT_EQ(v0.coords, 4);
  EXPECT_FLOAT_EQ(v0.u, 1.0f);  // (1 + 1) x 0.5
  EXPECT_FLOAT_EQ(v0.v, 0.5f);
  EXPECT_FLOAT_EQ(v0.u2, 1.0f);
  const RecVertex& v1 = rec_->prims[0].vertices[1];
  EXPECT_FLOAT_EQ(v1.u, 0.5f);  // normal (0, 0, -1)
}

// ---------------------------------------------------------------- lighting

TEST_F(SceneTest, LightsAddUpSaturateAndAFacingLightOverwrites) {
  // Lights apply in the order they were added. Point lights add to the colour so far, and the sum
  // stops at 255: 100 + 200 gives 255. A facing light replaces the colour, even with black when it
  // stands behind the face. In the falloff row the vertex is 1000 away inside a range of 1100,
  // where the factor is 4/11, so red is trunc(72.7) = 72.
  struct Case {
    const char* what;
    std::vector<std::tuple<uint32_t, uint32_t, float, float>> lights;  // type, colour, range, z
    int r, g, b;
  } cases[] = {
      {"ambient plus a point light facing it", {{LIGHT_AMBIENT, rgb(100, 0, 0), 0, 0}, {LIGHT_POINT, rgb(200, 50, 0), 0, 0}}, 255, 50, 0},
      {"a facing light behind, after an ambient", {{LIGHT_AMBIENT, rgb(100, 90, 80), 0, 0}, {LIGHT_FACING, rgb(10, 20, 30), 0, 2000}}, 0, 0, 0},
      {"a facing light in front", {{LIGHT_AMBIENT, rgb(100, 90, 80), 0, 0}, {LIGHT_FACING, rgb(10, 20, 30), 0, 0}}, 10, 20, 30},
      {"a point light behind", {{LIGHT_POINT, rgb(200, 200, 200), 0, 2000}}, 0, 0, 0},
      {"in range, near", {{LIGHT_POINT_RANGE, rgb(200, 100, 40), 2000, 0}}, 200, 100, 40},
      {"in range, in the falloff", {{LIGHT_POINT_RANGE, rgb(200, 100, 40), 1100, 0}}, (int)(200 * 0.36363637f), (int)(100 * 0.36363637f), (int)(40 * 0.36363637f)},
      {"out of range", {{LIGHT_POINT_RANGE, rgb(200, 100, 40), 900, 0}}, 0, 0, 0},
      {"types that light nothing", {{2, rgb(200, 0, 0), 0, 0}, {4, rgb(200, 0, 0), 0, 0}, {9, rgb(9, 9, 9), 0, 0}}, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SceneTest::TearDown();
    SceneTest::SetUp();
    // A vertex at (0, 0, 1000) with its normal toward the camera; lights at
    // the camera (z 0) or behind the vertex (z 2000).
    const float p[3][3] = {{0, 0, 1000}, {0, 100, 1000}, {100, 0, 1000}};
    Triangle(p);
    for (const auto& [type, colour, range, z] : k.lights) {
      CLight* l = scene_->AddLight(type, colour, range);
      ASSERT_NE(l, nullptr);
      l->Move(0, 0, z);
    }
    scene_->Render(projection_.get());
    ASSERT_EQ(rec_->prims.size(), 1u) << k.what;
    // Only vertex 0 is straight ahead of the lights, so its normal points right at a light at the
    // camera and no slant dims the result. Without a material the light goes out as the colour
    // itself, with no ramp between.
    const RecVertex& v = rec_->prims[0].vertices[0];
    EXPECT_EQ(v.r, k.r) << k.what;
    EXPECT_EQ(v.g, k.g) << k.what;
    EXPECT_EQ(v.b, k.b) << k.what;
  }
}

TEST_F(SceneTest, ThirtyTwoLightsAtMost) {
  std::vector<CLight*> lights;
  // The lights take slots 0 to 31 in order. Once full, AddLight returns null, so callers have to
  // check for it.
  for (int i = 0; i < 32; ++i) lights.push_back(scene_->AddLight(LIGHT_AMBIENT, 0, 0));
  EXPECT_EQ(scene_->AddLight(LIGHT_AMBIENT, 0, 0), nullptr);
  scene_->RemoveLight(lights[5]);
  CLight* again = scene_->AddLight(LIGHT_POINT, 0, 0);
  EXPECT_EQ(again, scene_->Light(5));
  // This light lives on the stack. RemoveLight must compare addresses before it releases anything,
  // for deleting this one would corrupt memory.
  CLight stranger(0, 0, 0);
  scene_->RemoveLight(&stranger);  // not the scene's: ignored
}

// ---------------------------------------------------------------- sprites and particles

uint8_t g_events[8];
// These globals outlive a test, so each test sets those it relies on. Counting stops at 8, the
// size of the array, and later events leave no trace.
int g_eventCount = 0;
bool g_keep = true;
// The answer to PARTICLE_UPDATE decides whether the particle lives: zero makes the node free it.
// The answers to other events are a plain 1.
uint8_t record_event(ParticleSlot*, int32_t event) {
  if (g_eventCount < 8) g_events[g_eventCount++] = (uint8_t)event;
  return event == PARTICLE_UPDATE ? g_keep : 1;
}

TEST_F(SceneTest, ParticlesLiveByTheirCallbacks) {
  CParticleNode* node = scene_->AddParticleNode(nullptr, 2);
  g_eventCount = 0;
  g_keep = true;
  // AddParticle returns the slot index and calls the callback once as it fills the slot, hence two
  // events after two calls.
  EXPECT_EQ(node->AddParticle(record_event), 0);
  EXPECT_EQ(node->AddParticle(record_event), 1);
  EXPECT_EQ(g_eventCount, 2);
  EXPECT_EQ(node->AddParticle(record_event), -1);  // full: no callback
  EXPECT_EQ(g_eventCount, 2);
  node->UpdateParticles();
  EXPECT_EQ(g_eventCount, 4);
  g_keep = false;
  g_eventCount = 0;
  node->UpdateParticles();  // both refuse: each is freed in the same pass
  // Four events are two per particle: the refused update, then the notice that it was freed,
  // before the next slot gets its turn.
  EXPECT_EQ(g_eventCount, 4);
  EXPECT_EQ(g_events[0], PARTICLE_UPDATE);
  EXPECT_EQ(g_events[1], PARTICLE_FREED);
  node->UpdateParticles();  // free slots still count
  // All three updates have counted, the last one on a slot already free. Filling the slot again
  // sets the count back to 0.
  EXPECT_EQ(node->GetParticle(0)->frames, 3);
  EXPECT_EQ(node->GetParticle(0)->callback, nullptr);
  EXPECT_EQ(node->AddParticle(record_event), 0);
  EXPECT_EQ(node->GetParticle(0)->frames, 0);
  EXPECT_EQ(node->GetParticle(2), nullptr);
}

TEST_F(SceneTest, SpritesAreScreenSquaresOfTheirSizeAndDepth) {
  const int32_t mat = manager_->AddMaterial(MATERIAL_ADDITIVE, 0, 0, 0, 0, 1);
  manager_->GetMaterial(mat)->SetSharedTextures(MATERIAL_TEXTURED, 5, -1);
  CParticleNode* node = scene_->AddParticleNode(nullptr, 3);
  // The scene has no light and the material's colours are all zero, so a sprite's colour must come
  // from these factors: trunc(0.5 x 255) = 127, 255 and trunc(0.25 x 255) = 63.
  node->SetFactors(0.5f, 1.0f, 0.25f);
  g_keep = true;
  const int a = node->AddParticle(record_event), b = node->AddParticle(record_event),
            c = node->AddParticle(record_event);
  ParticleSlot* s = node->GetParticle(a);
  s->z = 1000, s->size = 10, s->alpha = 0.5f, s->material = mat;
  node->GetParticle(b)->z = 40;  // too near: not filed
  ParticleSlot* big = node->GetParticle(c);
  big->z = 2000, big->alpha = 7.0f, big->material = -1;
  scene_->Render(projection_.get());
  // A sprite takes one work vertex, its centre; the four corners are made when it is drawn. The
  // sprite at z = 40 is under the near limit and takes none.
  EXPECT_EQ(scene_->m_vertexUsed, 2);
  ASSERT_EQ(rec_->prims.size(), 2u);
  // Both in the transparent pass (additive or alpha 0.5 ... here by factor
  // alpha 1 but additive), far to near: the 2000 one first.
  const RecPrimitive& near = rec_->prims[1];
  EXPECT_EQ(near.type, PRIM_QUADS);
  ASSERT_EQ(near.vertices.size(), 4u);
  // Half the side in pixels: 3200 / 1920 = 1.67. The same value holds for the height, since 240 /
  // 0.72 equals 320 / 0.96, so the sprite is square on screen.
  const float h = 320.0f * 10 / (2 * 1000 * 0.96f);
  EXPECT_FLOAT_EQ(near.vertices[0].x, 320 - h);
  EXPECT_FLOAT_EQ(near.vertices[0].y, 240 - h);
  EXPECT_FLOAT_EQ(near.vertices[2].x, 320 + h);
  EXPECT_FLOAT_EQ(near.vertices[2].y, 240 + h);
  EXPECT_EQ(near.vertices[0].r, 127);
  EXPECT_EQ(near.vertices[0].g, 255);
  EXPECT_EQ(near.vertices[0].b, 63);
  EXPECT_EQ(near.vertices[0].a, 127);  // trunc(0.5 x 255) x node alpha 1
  EXPECT_EQ(near.vertices[0].texture, 5);
  EXPECT_EQ(near.state & 64, 64u);
  EXPECT_EQ(rec_->prims[0].vertices[0].a, 255);  // alpha 7 kept to the byte
}

// ---------------------------------------------------------------- actions and poses

TEST_F(SceneTest, ActionsLoopClampAndRestart) {
  // A looping action wraps by its length: 8 + 25 = 33 ends at 3, and 2 - 5 = -3 at 7. One whose
  // keys share a single time has no length to wrap by, and both starts settle on 5. Without
  // looping, the time stops at the first or last key, and only the last counts as finished.
  struct Case {
    std::vector<int32_t> times;
    bool loop;
    int32_t start, step, want;
    bool finished;
  } cases[] = {
      {{0, 10}, true, 8, 25, 3, false},
      {{4, 4}, true, 4, 1, 5, false},
      {{4, 4}, true, 5, 1, 5, false},
      {{0, 10}, true, 2, -5, 7, false},
      {{0, 10}, false, 8, 25, 10, true},
      {{0, 10}, false, 3, -9, 0, false},
      {{0, 10}, false, 3, 2000000000, 10, true},
  };
  for (const Case& k : cases) {
    CAction a("x", (int32_t)k.times.size(), k.loop);
    for (size_t i = 0; i < k.times.size(); ++i) a.m_keys[i] = {(int32_t)i, k.times[i]};
    a.m_time = k.start;
    a.Advance(k.step);
    EXPECT_EQ(a.m_time, k.want) << k.start << "+" << k.step;
    EXPECT_EQ(a.IsFinished(), k.finished) << k.start << "+" << k.step;
  }
  CAction r(nullptr, 2, false);
  EXPECT_STREQ(r.m_name, "NONAME");
  r.m_keys[0] = {0, 5}, r.m_keys[1] = {1, 50};
  // Restart holds the time to the span of the keys, here 5 to 50.
  r.Restart(-100);
  EXPECT_EQ(r.m_time, 5);
  r.Restart(90);
  EXPECT_EQ(r.m_time, 50);
  EXPECT_TRUE(r.IsFinished());
  // With no keys there is no first or last time to read, so both calls must leave the time at 0.
  CAction none("n", 0, true);
  none.Advance(5);
  none.Restart(3);
  EXPECT_EQ(none.m_time, 0);
}

// Despite the name it makes three key frames. Frame f has y = 40 f, z = 1000 + 100 f and u = f, so
// a pose's y tells its frame: 0, 40 or 80. A key is {frame, time}: "Walk" loops from frame 0 to
// frame 1 over 10 units, and "Stand" holds frame 2.
CMeshNode* two_frame_mesh(CScene* scene, CSceneNode* parent = nullptr) {
  CMeshNode* m = scene->AddMesh(parent, 3, 1);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(m->AddKeyFrame(), f);
    for (int i = 0; i < 3; ++i) {
      m->SetVertex(i, (float)(i * 100), (float)(f * 40), 1000.0f + f * 100, (float)f, 0);
      m->SetNormal(i, f == 1 ? 1.0f : 0.0f, 0, f == 1 ? 0.0f : -1.0f);
    }
  }
  EXPECT_EQ(m->EditFrame(), 2);
  m->SetFace(0, 0, 1, 2, -1);
  CAction* act = m->AddAction("Walk", 2, true);
  act->m_keys[0] = {0, 0};
  act->m_keys[1] = {1, 10};
  CAction* act2 = m->AddAction("Stand", 1, false);
  act2->m_keys[0] = {2, 0};
  return m;
}

TEST_F(SceneTest, PosesAreKeyFramesAtKeyTimesAndBlendsBetween) {
  CMeshNode* m = two_frame_mesh(scene_);
  SceneVertex v;
  m->GetPoseVertex(1, &v);  // no action: key frame 0
  EXPECT_EQ(v.y, 0);
  // Names are matched without regard to case.
  m->SetActionByName("wALk");
  EXPECT_EQ(m->m_currentAction, 0);
  m->RestartAction(10);  // exactly on the second key
  m->GetPoseVertex(1, &v);
  EXPECT_EQ(v.y, 40);
  EXPECT_EQ(v.u, 1);
  m->RestartAction(0);
  m->UpdateAction(5);  // half way
  m->GetPoseVertex(1, &v);
  EXPECT_FLOAT_EQ(v.y, 20);
  EXPECT_FLOAT_EQ(v.z, 1050);
  // Positions and normals are blended, but texture coordinates are taken whole from the earlier
  // key.
  EXPECT_EQ(v.u, 0);  // the earlier key's
  // The normal: halfway between (0, 0, -1) and (1, 0, 0), renormalised.
  EXPECT_EQ(v.nx, (int16_t)(0.70710677f * 16384));
  EXPECT_EQ(v.nz, (int16_t)(-0.70710677f * 16384));
  float lo[3], hi[3];
  // The bounds follow the current pose, not key frame 0, whose y would be 0.
  m->GetBounds(lo, hi);
  EXPECT_FLOAT_EQ(lo[0], 0);
  EXPECT_FLOAT_EQ(hi[0], 200);
  EXPECT_FLOAT_EQ(lo[1], 20);
  // Prepared through a scene: the work vertex is the blend, and the face's
  // depth record the largest z.
  scene_->Render(projection_.get());
  EXPECT_FLOAT_EQ(scene_->m_vertices[1].y, 20);
  EXPECT_EQ(scene_->m_recordCount, 1);
  // An unknown name clears the current action; it doesn't leave the old one running.
  m->SetActionByName("Run");
  EXPECT_EQ(m->m_currentAction, -1);
  m->SetActionIndex(1);
  m->GetPoseVertex(0, &v);
  EXPECT_EQ(v.y, 80);
  EXPECT_EQ(m->FindAction("stand"), m->ActionAt(1));
}

TEST_F(SceneTest, SubtreeSettersReachEveryDescendant) {
  CSceneNode* top = scene_->CreateNode(nullptr);
  top->SetFlags(NODE_FLAG_WAVE);
  CSceneNode* child = scene_->CreateNode(nullptr);
  child->m_flags = 5;
  top->AddChild(child);  // not through the scene: moved under top
  // Joining a parent replaces the child's flags with the parent's: the 5 is gone, not merged in.
  EXPECT_EQ(child->m_flags, NODE_FLAG_WAVE);
  CMeshNode* leaf = two_frame_mesh(scene_, child);
  EXPECT_EQ(top->ChildCount(), 1);
  top->SetFactors(2.0f, -1.0f, 1.5f);
  // The limits differ by channel: red keeps 2, while green is raised to 0 and blue cut to 1.
  // Halving then gives 1 and 0.5.
  EXPECT_EQ(leaf->m_red, 2.0f);
  EXPECT_EQ(leaf->m_green, 0.0f);
  EXPECT_EQ(leaf->m_blue, 1.0f);
  top->ScaleAllFactors(0.5f);
  EXPECT_EQ(leaf->m_red, 1.0f);
  EXPECT_EQ(leaf->m_blue, 0.5f);
  top->SetAllFactors(-3);
  EXPECT_EQ(child->m_green, 0.0f);
  top->SetAlpha(0.5f);
  top->ScaleAlpha(3);
  // 0.5 x 3 would be 1.5; scaling stops at 1.
  EXPECT_EQ(leaf->m_alpha, 1.0f);
  top->SetEnableStates(64);
  top->SetDisableStates(32);
  EXPECT_EQ(leaf->m_enable, 64u);
  EXPECT_EQ(leaf->m_disable, 32u);
  top->SetActionByName("STAND");  // top and child have none; the leaf does
  EXPECT_EQ(top->m_currentAction, -1);
  EXPECT_EQ(leaf->m_currentAction, 1);
  // The search goes down through the children, so a node without actions finds those of its
  // descendants.
  EXPECT_EQ(top->FindAction("walk"), leaf->ActionAt(0));
  top->ClearFlags(NODE_FLAG_WAVE);
  EXPECT_EQ(leaf->m_flags, 0u);
  delete child;  // unlinks from top, takes the leaf with it
  EXPECT_EQ(top->ChildCount(), 0);
  EXPECT_EQ(top->FirstChild(), nullptr);
}

TEST_F(SceneTest, SharedCopiesPlayTheirOwnActionsAndOutliveTheirSource) {
  CMeshNode* src = two_frame_mesh(scene_);
  const int32_t neededBefore = scene_->m_vertexNeeded;
  CMeshNode* copy = scene_->AddMeshInstance(nullptr, src);
  CMeshNode* copy2 = scene_->AddMeshInstance(nullptr, copy);  // a copy of a copy shares the source
  // Copies share the key frames, but each is posed by itself and so needs its own three work
  // vertices in the scene's count.
  EXPECT_EQ(scene_->m_vertexNeeded, neededBefore + 6);
  EXPECT_EQ(copy->Source(), src);
  EXPECT_EQ(copy2->Source(), src);
  EXPECT_EQ(copy->AddKeyFrame(), -1);  // copies refuse edits
  // The call is ignored. Were it passed on to the source, every copy would change with it.
  copy->SetFace(0, 2, 2, 2, 5);
  EXPECT_EQ(src->Faces()[0].material, -1);
  src->SetActionByName("walk");
  copy->SetActionByName("stand");
  SceneVertex v;
  copy->GetPoseVertex(0, &v);
  EXPECT_EQ(v.y, 80);  // the copy's own action
  src->GetPoseVertex(0, &v);
  EXPECT_EQ(v.y, 0);
  // The shared data can't go with the source while copies still use it. The first copy becomes the
  // owner, and the other copy must be pointed to it, or it would read freed memory.
  delete src;  // the first copy takes over
  EXPECT_EQ(copy->Source(), nullptr);
  EXPECT_EQ(copy2->Source(), copy);
  copy->GetPoseVertex(0, &v);
  EXPECT_EQ(v.y, 80);
  EXPECT_EQ(copy2->FindAction("walk"), copy->ActionAt(0));
  delete copy2;
  const int32_t needed = scene_->m_vertexNeeded;
  delete copy;  // the last holder gives its counts back
  EXPECT_EQ(scene_->m_vertexNeeded, needed - 3);
  // With all three holders gone, rendering must find no node left in the scene's tree.
  scene_->Render(projection_.get());
  EXPECT_TRUE(rec_->prims.empty());
}

TEST_F(SceneTest, WaveAnimationMovesTextureCoordinatesByTheClock) {
  // A hand-set clock makes the wave exact. The setting is global, so the last line turns it off
  // again; an ASSERT that failed in between would return early and skip that.
  os_clock_set_manual(true);
  os_clock_set(1000);
  CSceneNode* parent = scene_->CreateNode(nullptr);
  parent->SetFlags(NODE_FLAG_WAVE);
  CMeshNode* m = Triangle(kFront, -1, parent);
  // A node created under a parent takes over the parent's flags at once.
  EXPECT_EQ(m->m_flags, NODE_FLAG_WAVE);
  scene_->Render(projection_.get());
  const SceneVertex& w = scene_->m_vertices[0];
  // The wave sways 0.1 around the stored coordinate, with a phase from the time plus the vertex's
  // position, so vertices move out of step. Here x = -100 gives 900 x 0.0017453 = 1.5708, whose
  // sine is 1, so u is 0.1.
  EXPECT_FLOAT_EQ(w.u, (float)(0.0 + 0.1 * std::sin((1000.0 + w.x) * 0.0017453277777777778)));
  EXPECT_FLOAT_EQ(w.v, (float)(0.5 + 0.1 * std::cos((1000.0 + w.z) * 0.0017453277777777778)));
  os_clock_set_manual(false);
}

// ---------------------------------------------------------------- shadows

TEST_F(SceneTest, ShadowsFlattenTheMeshAwayFromTheLight) {
  // The light's position serves as a direction and its length doesn't matter: under (0, 500, 0)
  // the point drops straight down and keeps its x of 3. In the second case the point is 10 above
  // the plane and shifts by 10 x 0.6, to x = -6.
  struct Case {
    float light[3];
    float point[3];
    float want[3];
  } cases[] = {
      {{0, 500, 0}, {3, 5, 2}, {3, 0, 2}},
      {{0.6f, 0.8f, 0}, {0, 10, 0}, {-6, 0, 0}},
  };
  for (const Case& k : cases) {
    SceneTest::TearDown();
    SceneTest::SetUp();
    CMeshNode* m = scene_->AddMesh(nullptr, 3, 1);
    m->AddKeyFrame();
    m->SetVertex(0, k.point[0], k.point[1], k.point[2], 0, 0);
    m->SetVertex(1, 1, 1, 1, 0, 0);
    m->SetVertex(2, 2, 1, 1, 0, 0);
    // The mesh's face names material 7 and the shadow's face carries -1, which is how the loop
    // below tells their records apart.
    m->SetFace(0, 0, 1, 2, 7);
    // Alpha below 1 sends the mesh to the transparent pass too, so both records turn up in the
    // same lists.
    m->m_alpha = 0.5f;
    m->m_hidden = false;
    const float origin[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    CShadowNode* s = scene_->AddShadow(m, origin, up);
    ASSERT_NE(s, nullptr);
    CLight* light = scene_->AddLight(LIGHT_POINT, 0, 0);
    light->Move(k.light[0], k.light[1], k.light[2]);
    s->SetLight(light);
    scene_->Render(projection_.get());
    // The shadow's vertices follow the mesh's three in the work array.
    ASSERT_EQ(scene_->m_vertexUsed, 6);
    // Indexing from the address of x relies on x, y and z being floats stored one after the other
    // in the vertex.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR((&scene_->m_vertices[3].x)[c], k.want[c], 1e-5f);
    // One transparent record, black, alpha 0.15, no material.
    EXPECT_EQ(scene_->m_faces[1].material, -1);
    int transparent = 0;
    // Each bucket heads a chain of record indices linked by next, and -1 ends it.
    for (int b = 0; b < kDepthBuckets; ++b)
      for (int32_t r = scene_->m_transparent[b]; r != -1; r = scene_->m_records[r].next) {
        ++transparent;
        if (scene_->m_faces[scene_->m_records[r].face].material != -1) continue;  // the mesh
        EXPECT_FLOAT_EQ(scene_->m_records[r].alpha, 0.15f);
        EXPECT_EQ(scene_->m_records[r].red, 0.0f);
      }
    EXPECT_EQ(transparent, 2);  // the half-transparent mesh and its shadow
  }
}

TEST_F(SceneTest, AHiddenNodeSkipsItsSubtreeAndNoLightNoShadow) {
  CSceneNode* group = scene_->CreateNode(nullptr);
  Triangle(kFront, -1, group);
  CMeshNode* m = Triangle(kFront);
  const float origin[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  scene_->AddShadow(m, origin, up);  // no light set: draws nothing
  EXPECT_EQ(scene_->AddShadow(nullptr, origin, up), nullptr);
  group->m_hidden = true;
  scene_->Render(projection_.get());
  EXPECT_EQ(rec_->prims.size(), 1u);
  // The three vertices are those of the visible mesh: neither the hidden group's child nor the
  // shadow without a light takes up work space.
  EXPECT_EQ(scene_->m_vertexUsed, 3);
}

TEST_F(SceneTest, TheImmediatePathDrawsInFaceOrderBetweenSceneCalls) {
  scene_->AddLight(LIGHT_AMBIENT, rgb(10, 20, 30), 0);
  Triangle(kFront)->m_enable = 64;
  scene_->RenderImmediate(projection_.get());
  // Exactly two calls are expected, so any further back-end call that the recorder logs on this
  // path would fail the test.
  ASSERT_EQ(rec_->calls.size(), 2u);
  EXPECT_EQ(rec_->calls[0], "BeginScene");
  EXPECT_EQ(rec_->calls[1], "EndScene");
  ASSERT_EQ(rec_->prims.size(), 1u);
  EXPECT_EQ(rec_->prims[0].vertices[0].r, 10);
  EXPECT_EQ(rec_->prims[0].vertices[0].b, 30);
}

TEST_F(SceneTest, BadNumbersAndBadIndicesDrawNothingAndCrashNothing) {
  const float nan = std::nanf("");
  CMeshNode* m = scene_->AddMesh(nullptr, 3, 2);
  m->AddKeyFrame();
  m->SetVertex(0, 0, 0, 0, 0, 0);  // at the origin: no normal to take from it
  m->SetVertex(1, nan, 1, 1000, 0, 0);
  m->SetVertex(2, 1e30f, 1e30f, 1000, 0, 0);
  m->SetNormal(2, nan, 0, 0);
  m->SetFace(0, 0, 1, 2, -1);
  m->SetFace(1, 0, 7, -3, 999);  // indices outside the mesh
  // 1e30 x 1e30 is beyond a float's range, so positions become infinite as well as NaN.
  m->Scale(1e30f, 1e30f, 1e30f);  // normals rotated by a huge scale
  scene_->AddLight(LIGHT_POINT, rgb(9, 9, 9), 0);
  CLight* at = scene_->AddLight(LIGHT_FACING, rgb(9, 9, 9), 0);
  // This light sits at the same point as vertex 0, so the direction between them has zero length
  // and can't be normalised.
  at->Move(0, 0, 0);
  scene_->Render(projection_.get());
  // Each of the two planes can add at most one vertex to a triangle, so 3 + 2 = 5 is the limit.
  // Beyond that the test asks only that rendering comes to an end.
  for (const RecPrimitive& p : rec_->prims) EXPECT_LE(p.vertices.size(), 5u);
}

}  // namespace
