// A back-end double that records what the scene layer asks of the renderer:
// every primitive with its vertices, colours, texture coordinates, bound
// textures and the state word at its End, and every other call as a line.
#pragma once

#include <string>
#include <vector>

#include "gfx3d/graphics_library.h"
#include "gfx3d/renderer.h"
#include "tests/gfx3d/gfx3d_fixture.h"

namespace scenetest {

// Stands in for a drawing back-end and draws nothing, so tests can read back what was asked.
// Colour, texture and coordinate calls only set current values; Vertex3 copies all of them into
// the newest primitive, which Begin opened. End then stamps that primitive with the state word
// kept by the base class. Scene calls and deleted handles go to lists of their own.
struct RecVertex {
  float x, y, z;
  uint8_t r, g, b, a;
  float u, v, u2, v2;
  int coords;  // 0 none, 2 or 4
  int32_t texture, texture2;
};

struct RecPrimitive {
  int32_t type;
  uint32_t state;  // at End
  std::vector<RecVertex> vertices;
};

// Overrides with empty bodies leave no trace, so vertices sent through Vertex2 or the integer
// forms do not appear in a primitive.
class Recorder : public CGraphicsLibrary {
 public:
  explicit Recorder(CDisplayDevice* device) : CGraphicsLibrary(device) {}
  void SetClearColor(uint8_t, uint8_t, uint8_t) override {}
  void Clear(uint32_t) override {}
  bool BeginScene() override {
    calls.push_back("BeginScene");
    return true;
  }
  void EndScene() override { calls.push_back("EndScene"); }
  void Present() override {}
  void EvictTextures() override {}
  void Begin(int32_t type) override {
    prims.push_back({type, 0, {}});
    // Only the count is reset. The old u and v values stay, so a test should read them only as far
    // as coords says they were set.
    coords = 0;
  }
  void End() override {
    if (!prims.empty()) prims.back().state = m_state;
  }
  // The base class version is not called, so this notes the handles without freeing them.
  void DeleteTextures(int32_t count, const int32_t* handles) override {
    for (int32_t i = 0; i < count; ++i) deleted.push_back(handles[i]);
  }
  void BindTexture(int32_t h) override { tex = h; }
  void BindTexture2(int32_t h) override { tex2 = h; }
  void TexImage(int32_t, int32_t, int32_t, uint32_t, const uint8_t*) override {}
  void Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { cr = r, cg = g, cb = b, ca = a; }
  // Alpha keeps the value of the last Color call.
  void Color3(uint8_t r, uint8_t g, uint8_t b) override { cr = r, cg = g, cb = b; }
  void ColorPacked(uint32_t) override {}
  void TexCoord4(float u0, float v0, float u1, float v1) override {
    u = u0, v = v0, u2 = u1, v2 = v1, coords = 4;
  }
  void TexCoord2(float u0, float v0) override { u = u0, v = v0, coords = 2; }
  void Vertex3(float x, float y, float z) override {
    if (prims.empty()) return;
    // The values are matched to RecVertex by position, so the order here must follow its fields.
    prims.back().vertices.push_back({x, y, z, cr, cg, cb, ca, u, v, u2, v2, coords, tex, tex2});
  }
  void Vertex3i(int32_t, int32_t, int32_t) override {}
  void Vertex2(float, float) override {}
  void Vertex2i(int32_t, int32_t) override {}
  void SetFogColor(uint8_t, uint8_t, uint8_t) override {}
  void SetFogDensity(float) override {}
  void SetFogStart(float) override {}
  void SetFogEnd(float) override {}

  std::vector<std::string> calls;
  std::vector<RecPrimitive> prims;
  std::vector<int32_t> deleted;
  // No real handle is negative, so -99 in a vertex means that nothing was bound, which differs
  // from binding 0.
  int32_t tex = -99, tex2 = -99;
  uint8_t cr = 0, cg = 0, cb = 0, ca = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  int coords = 0;
};

}  // namespace scenetest
