// Model files through the battle's six model readers: the input is a model
// file and, after "\n#--\n", the texture that its materials may name as
// "T.tga" or "T.bmp". The model is loaded by each reader (once read in small
// pieces with a step between them), its animation appended to the first
// mesh, every action played, and the scene rendered by the software
// back-end.
#include <cstdint>

#include "fuzz/support/assets_world.h"
#include "fuzz/support/fuzz_env.h"
#include "gfx3d/matrix.h"
#include "gfx3d/scene_node.h"

namespace {
fuzz::AssetsWorld* g_world = nullptr;
CProjection* g_projection = nullptr;

void play(CMeshNode* mesh) {
  if (!mesh) return;
  mesh->Translate(0, 0, 400);
  for (int32_t i = 0; i < mesh->ActionCount() && i < 8; ++i) {
    mesh->SetActionIndex(i);
    mesh->RestartAction(0);
    mesh->UpdateAction(7);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_world = new fuzz::AssetsWorld();
  g_projection = new CProjection(0.96f, 0.72f, 10000.0f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  const auto parts = fuzz::split(data, size, "\n#--\n");
  fuzz::put_file("Model\\F.mdl", parts[0]);
  if (parts.size() > 1)
    for (const char* name : {"Texture\\T.tga", "Texture\\T.bmp"}) fuzz::put_file(name, parts[1]);

  CScene* scene = g_world->Begin();
  CBattleAssets& a = g_world->assets;
  int steps = 0;
  a.m_readPieceSize = 64;
  a.m_pieceStep = [&] { ++steps; };
  CMeshNode* first = a.LoadModel("Model\\F.mdl", scene, nullptr);
  a.m_readPieceSize = 0x7FFFFFFF;
  CSceneNode* parent = scene->CreateNode(nullptr);
  CMeshNode* meshes[] = {
      first,
      a.LoadModelWithSecondTexture("Model\\F.mdl", scene, parent, 1),
      a.LoadModelWithSecondTextureOn("Model\\F.mdl", scene, parent, 1, 1),
      a.LoadModelSphereMapped("Model\\F.mdl", scene, nullptr, 1),
      a.LoadModelColoured("Model\\F.mdl", scene, parent, 0x10203000, 0x80808000, 0xFFFFFF00),
  };
  if (first) a.LoadModelAnimation("Model\\F.mdl", first);
  for (CMeshNode* m : meshes) play(m);
  CRenderer& r = g_world->renderer;
  r.BeginScene();
  scene->Render(g_projection);
  r.EndScene();
  return 0;
}
