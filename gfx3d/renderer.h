// The renderer facade the battle and the scene layer hold: it builds one
// back-end of the library interface over a display facade and forwards every
// call to it while it is ok.
#pragma once

#include <cstdint>

#include "gfx3d/display_device.h"
#include "gfx3d/graphics_library.h"
#include "gfx3d/gfx_base.h"

enum : int32_t { RENDERER_DIRECT3D = 0, RENDERER_OPENGL = 1, RENDERER_SOFTWARE = 2 };

class CRenderer : public CStatusBase {
 public:
  // device: the 16-byte identifier of the 3D device (Direct3D only).
  CRenderer(CDisplayRef* display, int32_t type, const uint8_t* device);
  // Over a back-end the caller made, which the renderer then owns (tests
  // record what a scene asks of the renderer through one).
  CRenderer(CDisplayRef* display, CGraphicsLibrary* library);
  ~CRenderer();
  CRenderer(const CRenderer&) = delete;
  CRenderer& operator=(const CRenderer&) = delete;

  CSurfaceRef* CreateSurface(int32_t width, int32_t height, const uint8_t* pixels);
  void FlushRecycledSurfaces();
  uint16_t* GetFrameBuffer();
  bool LockDepthBuffer(uint16_t** values, int32_t* pitch);
  void UnlockDepthBuffer();
  void SetClearColor(uint8_t r, uint8_t g, uint8_t b);
  void Clear(uint32_t bits);
  bool BeginScene();
  void EndScene();
  void Present();
  void EvictTextures();
  void Enable(uint32_t bits);
  void Disable(uint32_t bits);
  void Begin(int32_t type);
  void End();
  void GenTextures(int32_t count, int32_t* handles);
  void DeleteTextures(int32_t count, const int32_t* handles);
  void DeleteAllTextures();
  void BindTexture(int32_t handle);
  void BindTexture2(int32_t handle);
  void TexImage(int32_t level, int32_t width, int32_t height, uint32_t format,
                const uint8_t* pixels);
  CSurface* GetTexture(int32_t handle);
  void Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void Color3(uint8_t r, uint8_t g, uint8_t b);
  void ColorPacked(uint32_t word);
  void TexCoord4(float u0, float v0, float u1, float v1);
  void TexCoord2(float u, float v);
  void Vertex3(float x, float y, float z);
  void Vertex3i(int32_t x, int32_t y, int32_t z);
  void Vertex2(float x, float y);
  void Vertex2i(int32_t x, int32_t y);
  void Unused32(uint32_t value);
  void SetFogColor(uint8_t r, uint8_t g, uint8_t b);
  void SetFogDensity(float density);
  void SetFogStart(float start);
  void SetFogEnd(float end);

  CDisplayRef* Display() const { return m_display; }
  CGraphicsLibrary* Library() const { return m_library; }
  int32_t Type() const { return m_type; }

 private:
  void Fail(const char* message);

  CDisplayRef* m_display = nullptr;
  CGraphicsLibrary* m_library = nullptr;
  int32_t m_type = 0;
};
