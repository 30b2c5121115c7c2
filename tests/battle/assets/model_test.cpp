// Model files: the mesh built from a file modelmake writes (face order, v
// negated, the double-sided flag, materials and their textures, actions),
// the reader variants, appended animations, the read in pieces, and a table
// of malformed files that must be refused whole.
#include "gfx3d/matrix.h"
#include "tests/battle/assets/assets_fixture.h"

namespace {
using namespace assettest;
using texmake::Format;

// Four vertices; in key frame k every x is 10 k plus the vertex index.
std::string frames(int count, int vertices = 4) {
  std::string s;
  for (int k = 0; k < count; ++k) {
    s += "frame\n";
    for (int i = 0; i < vertices; ++i)
      s += "v " + std::to_string(10 * k + i) + " 1 2  0.5 0.25  0 2 0  9\n";
  }
  return s;
}

const std::string kModel =
    "material double texture=skin.tga\n"
    "material alpha=shade.bmp\n"
    "material\n"
    "face 0 1 2 0\n"
    "face 0 2 3 1\n"
    "face 1 2 3 2\n" +
    frames(2) +
    "action Walk loop 0:0 1:30\n"
    "action Second once 1:0\n";

class ModelTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    PutImage("Texture\\skin.tga", image(1, 1, {0x336699}), Format::Tga24);
    PutImage("Texture\\shade.bmp", image(1, 1, {0x000000}), Format::Bmp);
    PutModel("Model\\m.mdl", kModel);
  }
  static SceneVertex Pose(CMeshNode* mesh, int32_t i) {
    SceneVertex v;
    mesh->GetPoseVertex(i, &v);
    return v;
  }
  std::vector<int32_t> FaceMaterials(CMeshNode* mesh) {
    std::vector<int32_t> out;
    for (int32_t f = 0; f < mesh->FaceCount(); ++f) out.push_back(mesh->Faces()[f].material);
    return out;
  }
};

TEST_F(ModelTest, TheMeshIsBuiltAsTheFileSays) {
  CSceneNode* parent = scene_->CreateNode(nullptr);
  CMeshNode* mesh = assets_->LoadModel("Model\\m.mdl", scene_, parent);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->Parent(), parent);
  ASSERT_EQ(mesh->VertexCount(), 4);
  ASSERT_EQ(mesh->FaceCount(), 3);
  ASSERT_EQ(MaterialCount(), 3);
  // Materials in file order from the first free slot; faces wound (a, c, b).
  const SceneFace* f = mesh->Faces();
  EXPECT_EQ((std::vector<int32_t>{f[0].a, f[0].b, f[0].c, f[0].material}), (std::vector<int32_t>{0, 2, 1, 0}));
  EXPECT_EQ((std::vector<int32_t>{f[1].a, f[1].b, f[1].c, f[1].material}), (std::vector<int32_t>{0, 3, 2, 1}));
  EXPECT_EQ(f[2].material, 2);

  const CMaterial* skin = manager_->GetMaterial(0);
  const CMaterial* shade = manager_->GetMaterial(1);
  const CMaterial* bare = manager_->GetMaterial(2);
  EXPECT_EQ(skin->m_flags, MATERIAL_DOUBLE_SIDED | 1u);
  EXPECT_EQ(shade->m_flags, 5u);
  EXPECT_EQ(bare->m_flags, 0u);
  EXPECT_EQ(bare->m_texture, -1);
  ASSERT_EQ(Uploads().size(), 2u);
  EXPECT_EQ(skin->m_texture, Uploads()[0].handle);
  EXPECT_EQ(Uploads()[0].format, 3u);
  // A transparency name alone: the image loaded black, opaque where dark.
  EXPECT_EQ(shade->m_texture, Uploads()[1].handle);
  EXPECT_EQ(Uploads()[1].format, 4u);
  EXPECT_EQ(Uploads()[1].records, records({0xFF000000}));

  // Key frames: v negated, normals made unit (x 16384).
  ASSERT_EQ(mesh->GetFrameCount(), 2);
  const SceneVertex v = Pose(mesh, 3);
  EXPECT_EQ(v.x, 3.0f);
  EXPECT_EQ(v.z, 2.0f);
  EXPECT_EQ(v.u, 0.5f);
  EXPECT_EQ(v.v, -0.25f);
  EXPECT_EQ(v.ny, 16384);
  // Actions upper-cased, found in any case, keys and loop kept.
  ASSERT_EQ(mesh->ActionCount(), 2);
  const CAction* walk = mesh->FindAction("wAlK");
  ASSERT_NE(walk, nullptr);
  EXPECT_STREQ(walk->m_name, "WALK");
  EXPECT_TRUE(walk->m_loop);
  ASSERT_EQ(walk->m_keyCount, 2);
  EXPECT_EQ(walk->m_keys[1].frame, 1);
  EXPECT_EQ(walk->m_keys[1].time, 30);
  mesh->SetActionByName("second");
  EXPECT_FALSE(mesh->CurrentAction()->m_loop);
  EXPECT_EQ(Pose(mesh, 3).x, 13.0f);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ModelTest, WithoutMaterialsEveryFaceTakesMaterialZero) {
  PutModel("Model\\plain.mdl", "face 0 1 2 7\nface 2 1 0 0\n" + frames(1));
  CMeshNode* mesh = assets_->LoadModel("Model\\plain.mdl", scene_, nullptr);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->Parent(), scene_->Root());
  EXPECT_EQ(FaceMaterials(mesh), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(MaterialCount(), 0);
}

TEST_F(ModelTest, TheReaderVariantsTextureTheirMaterials) {
  const int32_t T = 77;
  CMeshNode* all = assets_->LoadModelWithSecondTexture("Model\\m.mdl", scene_, nullptr, T);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(manager_->GetMaterial(0)->m_flags, MATERIAL_DOUBLE_SIDED | 1u);
  EXPECT_EQ(manager_->GetMaterial(0)->m_texture2, T);
  EXPECT_EQ(manager_->GetMaterial(1)->m_flags, 5u);
  EXPECT_EQ(manager_->GetMaterial(1)->m_texture2, T);
  // A material without names gets nothing, not even the second texture.
  EXPECT_EQ(manager_->GetMaterial(2)->m_texture2, -1);

  manager_->ClearMaterials();
  ASSERT_NE(assets_->LoadModelWithSecondTextureOn("Model\\m.mdl", scene_, nullptr, 1, T), nullptr);
  EXPECT_EQ(manager_->GetMaterial(0)->m_texture2, -1);
  EXPECT_NE(manager_->GetMaterial(0)->m_texture, -1);
  EXPECT_EQ(manager_->GetMaterial(1)->m_texture2, T);

  manager_->ClearMaterials();
  CMeshNode* sphere = assets_->LoadModelSphereMapped("Model\\m.mdl", scene_, nullptr, T);
  ASSERT_NE(sphere, nullptr);
  ASSERT_EQ(MaterialCount(), 1);
  EXPECT_EQ(manager_->GetMaterial(0)->m_flags, 3u);
  EXPECT_EQ(manager_->GetMaterial(0)->m_texture, T);
  EXPECT_EQ(FaceMaterials(sphere), (std::vector<int32_t>{0, 0, 0}));

  manager_->ClearMaterials();
  const uint32_t dark = 0x10203000, light = 0x80808000, high = 0xF0E0D000;
  ASSERT_NE(assets_->LoadModelColoured("Model\\m.mdl", scene_, nullptr, dark, light, high), nullptr);
  // The caller's colours in place of the default ones: dark (48, 32, 16),
  // light (128, 128, 128) and highlight (208, 224, 240) as red, green, blue,
  // a highlight over the top 77 entries (0.3 of them) and full opacity.
  // The file's third material names no texture.
  const CMaterial* got = manager_->GetMaterial(2);
  ASSERT_NE(got, nullptr);
  const struct {
    int i;
    uint8_t red, green, blue;
  } ramp[] = {{0, 48, 32, 16},     {100, 79, 69, 59},    {178, 103, 99, 94},  {179, 104, 99, 94},
              {180, 105, 100, 96}, {254, 205, 221, 237}, {255, 206, 222, 238}};
  for (const auto& e : ramp) {
    EXPECT_EQ(got->m_red[e.i], e.red) << e.i;
    EXPECT_EQ(got->m_green[e.i], e.green) << e.i;
    EXPECT_EQ(got->m_blue[e.i], e.blue) << e.i;
  }
  EXPECT_EQ(got->m_opacity, 1.0f);
  EXPECT_EQ(got->m_flags, 0u);
  EXPECT_EQ(got->m_texture, -1);
  EXPECT_EQ(got->m_texture2, -1);
}

TEST_F(ModelTest, AMissingTextureLeavesTheMaterialUntextured) {
  PutModel("Model\\lost.mdl", "material texture=gone.tga\nface 0 1 2\n" + frames(1));
  ASSERT_NE(assets_->LoadModel("Model\\lost.mdl", scene_, nullptr), nullptr);
  EXPECT_EQ(manager_->GetMaterial(0)->m_texture, -1);
  EXPECT_EQ(manager_->GetMaterial(0)->m_flags, 0u);
  manager_->ClearMaterials();
  ASSERT_NE(assets_->LoadModelWithSecondTexture("Model\\lost.mdl", scene_, nullptr, 5), nullptr);
  EXPECT_EQ(manager_->GetMaterial(0)->m_texture, -1);
  EXPECT_EQ(manager_->GetMaterial(0)->m_texture2, 5);
  EXPECT_EQ(Messages(), std::vector<std::string>(2, no_texture("Texture\\gone.tga")));
}

TEST_F(ModelTest, AnAppendedAnimationPlaysTheFramesItAdds) {
  PutModel("Model\\five.mdl", "face 0 1 2\n" + frames(5));
  PutModel("Model\\walk.mdl", frames(4) + "action Walk loop 0:0 3:30\n");
  CMeshNode* mesh = assets_->LoadModel("Model\\five.mdl", scene_, nullptr);
  ASSERT_NE(mesh, nullptr);
  ASSERT_TRUE(assets_->LoadModelAnimation("Model\\walk.mdl", mesh));
  ASSERT_EQ(mesh->GetFrameCount(), 9);
  for (const char* name : {"WALK", "walk", "wAlK"}) EXPECT_NE(mesh->FindAction(name), nullptr) << name;
  mesh->SetActionByName("Walk");
  const CAction* walk = mesh->CurrentAction();
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->m_keyCount, 2);
  EXPECT_EQ(walk->m_keys[0].frame, 5);
  EXPECT_EQ(walk->m_keys[1].frame, 8);
  EXPECT_EQ(walk->m_keys[1].time, 30);
  // Appended frame 0 is the mesh's frame 5, and 3 its frame 8.
  EXPECT_EQ(Pose(mesh, 1).x, 1.0f);
  mesh->UpdateAction(30);
  EXPECT_EQ(Pose(mesh, 1).x, 31.0f);
  EXPECT_EQ(Pose(mesh, 1).v, -0.25f);

  // A file with more vertices than the mesh: the extra ones are passed over.
  PutModel("Model\\wide.mdl", frames(1, 6));
  ASSERT_TRUE(assets_->LoadModelAnimation("Model\\wide.mdl", mesh));
  EXPECT_EQ(mesh->GetFrameCount(), 10);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ModelTest, ALargeFileIsReadInPiecesWithTheBattleSteppedBetween) {
  const auto bytes = modelmake::write_model(Model(kModel));
  int steps = 0;
  assets_->m_pieceStep = [&] { ++steps; };
  assets_->m_readPieceSize = 64;
  ASSERT_NE(assets_->LoadModel("Model\\m.mdl", scene_, nullptr), nullptr);
  EXPECT_EQ(steps, (int)bytes.size() / 64);
  // Smaller than one piece: one read, no step.
  steps = 0;
  assets_->m_readPieceSize = (int32_t)bytes.size() + 1;
  ASSERT_NE(assets_->LoadModel("Model\\m.mdl", scene_, nullptr), nullptr);
  EXPECT_EQ(steps, 0);

  // A model loaded by the step itself reads into a buffer of its own, so
  // the file being read in pieces still builds as written.
  PutModel("Model\\other.mdl", "vertices 2\n" + frames(3, 2));
  CMeshNode* inner = nullptr;
  assets_->m_readPieceSize = 64;
  assets_->m_pieceStep = [&] {
    if (!inner) inner = assets_->LoadModel("Model\\other.mdl", scene_, nullptr);
  };
  CMeshNode* outer = assets_->LoadModel("Model\\m.mdl", scene_, nullptr);
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetFrameCount(), 3);
  EXPECT_EQ(outer->FaceCount(), 3);
  EXPECT_EQ(outer->FindAction("second")->m_keys[0].frame, 1);
  EXPECT_EQ(Pose(outer, 2).x, 2.0f);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ModelTest, DoubleSidedFacesAreNeverCulled) {
  // Counter-clockwise in the file (y up) faces the camera once read; the
  // second face is the same triangle wound the other way.
  const std::string faces = "face 0 1 2\nface 0 2 1\nframe\n"
                            "v -50 0 0 0 0 0 0 -1\nv 50 0 0 1 0 0 0 -1\nv 0 80 0 0 1 0 0 -1\n";
  const CProjection projection(0.96f, 0.72f, 10000.0f);
  struct Case {
    const char* material;
    size_t drawn;
  } cases[] = {{"material\n", 1}, {"material double\n", 2}};
  for (const Case& c : cases) {
    PutModel("Model\\tri.mdl", c.material + faces);
    CMeshNode* mesh = assets_->LoadModel("Model\\tri.mdl", scene_, nullptr);
    ASSERT_NE(mesh, nullptr);
    mesh->Translate(0, 0, 400);
    rec_->prims.clear();
    scene_->Render(&projection);
    EXPECT_EQ(rec_->prims.size(), c.drawn) << c.material;
    CSceneNode::Release(mesh);
  }
}

TEST_F(ModelTest, ExtremeValuesInAFileDrawWithoutFault) {
  // The file's floats and key times are taken as they are: the scene must
  // clip and light faces whose vertices are not numbers without turning one
  // into a colour index, and blend between keys further apart than an int.
  PutModel("Model\\odd.mdl",
           "material double\nface 0 1 2\nface 0 2 1\nframe\n"
           "v -50 nan nan 0 0 0 0 -1\nv 50 0 0 1 0 0 0 -1\nv 0 inf 0 0 1 0 0 -1\n"
           "action Far loop 0:-2147483648 0:2147483647\n");
  CMeshNode* mesh = assets_->LoadModel("Model\\odd.mdl", scene_, nullptr);
  ASSERT_NE(mesh, nullptr);
  mesh->Translate(0, 0, 400);
  mesh->SetActionByName("FAR");
  mesh->UpdateAction(1000);
  const CProjection projection(0.96f, 0.72f, 10000.0f);
  scene_->Render(&projection);
  EXPECT_EQ(Pose(mesh, 1).x, 50.0f);
}

// Little-endian field patch.
std::vector<uint8_t> with_word(std::vector<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
  return b;
}

TEST_F(ModelTest, FilesBreakingTheLimitsAreRefusedWhole) {
  const std::string body = "face 0 1 2\nface 1 2 3\n" + frames(2) + "action Walk loop 0:0 1:9\n";
  auto build = [&](const std::string& text) { return modelmake::write_model(Model(text)); };
  const auto good = build(body);
  std::string many;
  for (int i = 0; i < 33; ++i) many += "material\n";
  const std::string name120(120, 'n');
  std::string actions;
  for (int i = 0; i <= CBattleAssets::kModelMaxActions; ++i) actions += "action a once\n";
  auto huge = good;
  huge.resize(CBattleAssets::kModelBufferSize + 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"33 materials", build(many + body)},
      {"a texture name over 119 bytes", build("material texture=" + name120 + "\n" + body)},
      {"a transparency name over 119 bytes", build("material alpha=" + name120 + "\n" + body)},
      {"a face index past the vertices", build("face 0 1 4\n" + frames(1))},
      {"a material number past the materials", build("material\nmaterial\nface 0 1 2 2\n" + frames(1))},
      {"a key past the key frames", build(frames(2) + "action Walk loop 0:0 2:9\n")},
      {"an action name over 255 bytes", build(frames(1) + "action " + std::string(256, 'a') + " loop\n")},
      {"faces past the end", with_word(good, 10, 0x10000000)},
      {"key frames past the end", with_word(good, 14, 0x1000)},
      {"actions past the end", with_word(good, 18, 2)},
      {"a negative vertex count", with_word(good, 6, 0xFFFFFFFF)},
      {"a negative material count", with_word(good, 2, 0x80000000)},
      {"more key frames than a mesh may hold", with_word(build(""), 14, CBattleAssets::kModelMaxFrames + 1)},
      {"more actions than a mesh may hold", build(actions)},
      {"cut inside the last key", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 21)},
      {"larger than the model buffer", huge},
  };
  // The mesh an animation would be appended to.
  PutModel("Model\\base.mdl", body);
  CMeshNode* base = assets_->LoadModel("Model\\base.mdl", scene_, nullptr);
  ASSERT_NE(base, nullptr);
  const int32_t children = scene_->Root()->ChildCount(), materials = MaterialCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("Model\\bad.mdl", c.bytes);
    gfx3dtest::messages().clear();
    EXPECT_EQ(assets_->LoadModel("Model\\bad.mdl", scene_, nullptr), nullptr);
    EXPECT_EQ(assets_->LoadModelWithSecondTexture("Model\\bad.mdl", scene_, nullptr, 3), nullptr);
    EXPECT_EQ(assets_->LoadModelWithSecondTextureOn("Model\\bad.mdl", scene_, nullptr, 0, 3), nullptr);
    EXPECT_EQ(assets_->LoadModelSphereMapped("Model\\bad.mdl", scene_, nullptr, 3), nullptr);
    EXPECT_EQ(assets_->LoadModelColoured("Model\\bad.mdl", scene_, nullptr, 1, 2, 3), nullptr);
    EXPECT_FALSE(assets_->LoadModelAnimation("Model\\bad.mdl", base));
    EXPECT_EQ(Messages(), std::vector<std::string>(6, no_model("Model\\bad.mdl")));
    EXPECT_EQ(scene_->Root()->ChildCount(), children);
    EXPECT_EQ(MaterialCount(), materials);
    EXPECT_EQ(base->GetFrameCount(), 2);
    EXPECT_EQ(base->ActionCount(), 1);
  }
  // The frame limit counts the frames the mesh has already.
  Put("Model\\empty_frames.mdl", with_word(build(""), 14, CBattleAssets::kModelMaxFrames - 1));
  gfx3dtest::messages().clear();
  EXPECT_FALSE(assets_->LoadModelAnimation("Model\\empty_frames.mdl", base));
  EXPECT_EQ(Messages(), std::vector<std::string>{no_model("Model\\empty_frames.mdl")});
  // A missing file is the same warning.
  gfx3dtest::messages().clear();
  EXPECT_EQ(assets_->LoadModel("Model\\gone.mdl", scene_, nullptr), nullptr);
  EXPECT_FALSE(assets_->LoadModelAnimation("Model\\gone.mdl", base));
  EXPECT_EQ(Messages(), std::vector<std::string>(2, no_model("Model\\gone.mdl")));
}

}  // namespace
