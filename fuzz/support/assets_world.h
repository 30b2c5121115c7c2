// What the battle-reader targets share: the readers over the software
// back-end (so every upload is converted, and every surface drawn, for real)
// on a 640 x 480 memory device, with a scene manager, made once; each input
// starts from no textures, no materials and an empty scene.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/assets/battle_assets.h"
#include "gfx3d/display_device.h"
#include "gfx3d/gfx_base.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "gfx3d/software_library.h"

namespace fuzz {

class MemoryDevice : public CDisplayDevice {
 public:
  MemoryDevice() : CDisplayDevice(nullptr, 640, 480, 16), m_back(640 * 480) { FillShadeTables(); }
  bool Present() override { return true; }
  bool Lock(void** pixels, int32_t* pitch) override {
    *pixels = m_back.data();
    *pitch = 640 * 2;
    return true;
  }
  void Unlock() override {}

 private:
  std::vector<uint16_t> m_back;
};

struct AssetsWorld {
  AssetsWorld()
      : renderer(nullptr, new CSoftwareLibrary(&device)), manager(&renderer) {
    // The readers' warnings are formatted but not shown.
    gfx_set_error_sink([](const char*) {});
    assets.Attach(&renderer, &manager);
    scene = manager.CreateScene();
  }
  // An empty scene and empty tables for the next input. The scene is kept
  // (its nodes deleted, its pool reset, as at the end of a fight): a new one
  // would take a 20 MB pool block each time.
  CScene* Begin() {
    gfx_clear_error();
    while (CSceneNode* node = scene->Root()->FirstChild()) CSceneNode::Release(node);
    scene->ResetPool();
    manager.ClearMaterials();
    renderer.DeleteAllTextures();
    renderer.FlushRecycledSurfaces();
    assets.m_readPieceSize = 0x7FFFFFFF;
    assets.m_pieceStep = nullptr;
    return scene;
  }

  MemoryDevice device;
  CRenderer renderer;
  CSceneManager manager;
  CBattleAssets assets;
  CScene* scene = nullptr;
};

}  // namespace fuzz
