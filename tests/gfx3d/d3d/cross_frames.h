// What the tests that draw one scene through both back-ends share: the
// fixture that makes the software back-end over memory and the accelerated
// one on llvmpipe, a frame of each, textures made here, and SV_CROSS_DUMP.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/platform/d3d.h"
#include "gfx3d/d3d/battle_renderer.h"
#include "gfx3d/matrix.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "gfx3d/software_library.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace crosstest {

constexpr int kW = 640, kH = 480;
using Frame = std::vector<uint16_t>;

// Fills the scene (materials, meshes, lights, textures) for one renderer.
using SceneMaker = std::function<void(CRenderer&, CSceneManager&, CScene&)>;

// Renders the scene once with the battle camera's extents, over black.
inline void draw(CRenderer& r, const SceneMaker& make) {
  CSceneManager manager(&r);
  CScene* scene = manager.CreateScene();
  make(r, manager, *scene);
  if (::testing::Test::HasFatalFailure()) return;
  CProjection camera(0.96f, 0.72f, 10000);
  r.SetClearColor(0, 0, 0);
  r.Clear(CLEAR_COLOR | CLEAR_DEPTH);
  r.BeginScene();
  scene->Render(&camera);
  r.EndScene();
}

// A new texture handle holding the pixels (alpha, red, green, blue, top row
// first), given to the material.
inline int32_t put_texture(CRenderer& r, CSceneManager& m, int material,
                           const std::vector<uint8_t>& px, int size, uint32_t kind) {
  int32_t tex = 0;
  r.GenTextures(1, &tex);
  r.BindTexture(tex);
  r.TexImage(0, size, size, kind, px.data());
  m.GetMaterial(material)->SetTextures(0, tex, -1);
  return tex;
}

// Channels of a 5:6:5 pixel.
inline int red5(uint16_t p) { return p >> 11; }
inline int green6(uint16_t p) { return (p >> 5) & 63; }
inline int blue5(uint16_t p) { return p & 31; }

// Within one step of 5 bits and two of 6 bits in every channel.
inline bool close565(uint16_t a, uint16_t b) {
  return std::abs(red5(a) - red5(b)) <= 1 && std::abs(green6(a) - green6(b)) <= 2 &&
         std::abs(blue5(a) - blue5(b)) <= 1;
}

// Pixels within `radius` of a pixel of another value in the map.
inline bool near_edge(const std::vector<int>& ids, int x, int y, int radius) {
  const int self = ids[(size_t)y * kW + x];
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const int xx = x + dx, yy = y + dy;
      if (xx < 0 || yy < 0 || xx >= kW || yy >= kH) continue;
      if (ids[(size_t)yy * kW + xx] != self) return true;
    }
  return false;
}

// For looking at a frame: SV_CROSS_DUMP=folder writes it there as PPM.
inline void dump(const std::string& name, const Frame& f) {
  const char* dir = getenv("SV_CROSS_DUMP");
  if (!dir) return;
  const std::string path = std::string(dir) + "/" + name + ".ppm";
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return;
  fprintf(out, "P6 %d %d 255\n", kW, kH);
  for (uint16_t p : f) {
    const uint8_t rgb[3] = {(uint8_t)(red5(p) * 255 / 31), (uint8_t)(green6(p) * 255 / 63),
                            (uint8_t)(blue5(p) * 255 / 31)};
    fwrite(rgb, 1, 3, out);
  }
  fclose(out);
}

class CrossBackEndTest : public gfx3dtest::Gfx3dTest {
 protected:
  void SetUp() override {
    Gfx3dTest::SetUp();
    ASSERT_TRUE(os_d3d_gl_available()) << "no OpenGL context: the comparison needs Mesa";
    ASSERT_TRUE(wnd_.Create(nullptr, "CrossBackEndTest", "Selvaris", nullptr));
    ASSERT_TRUE(game_.Create(wnd_.GetHandle(), nullptr, kW, kH, 16, false, 0));
    display_ = std::make_unique<CDisplayRef>(wnd_.GetHandle(), kW, kH, 16, game_.m_dd,
                                             game_.m_front, game_.m_back);
    ASSERT_TRUE(display_->IsOk());
  }
  void TearDown() override {
    display_.reset();
    game_.ReleaseAll();
    Gfx3dTest::TearDown();
  }

  // The same scene through both back-ends.
  void Both(const SceneMaker& make, Frame* soft, Frame* hard) {
    {
      gfx3dtest::FakeDevice device(kW, kH);
      CRenderer r(nullptr, new CSoftwareLibrary(&device));
      ASSERT_TRUE(r.IsOk());
      draw(r, make);
      const uint16_t* fb = r.GetFrameBuffer();
      soft->assign(fb, fb + kW * kH);
    }
    CRenderer* raw = nullptr;
    ASSERT_TRUE(CreateBattleRenderer(display_.get(), true, &raw));
    std::unique_ptr<CRenderer> r(raw);
    draw(*r, make);
    void* p = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(display_->LockBackBuffer(&p, &pitch));
    hard->resize(kW * kH);
    for (int y = 0; y < kH; ++y)
      memcpy(&(*hard)[(size_t)y * kW], (uint8_t*)p + (size_t)y * pitch, kW * 2);
    display_->UnlockBackBuffer();
  }

  CBaseWnd wnd_;
  CDisplay game_;
  std::unique_ptr<CDisplayRef> display_;
};

}  // namespace crosstest
