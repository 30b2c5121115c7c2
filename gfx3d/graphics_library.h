// The immediate-mode interface of the 3D library: primitives are begun, fed
// vertices that carry the current colour and texture coordinates, and ended;
// textures are named by integer handles; a word of state bits is switched on
// and off; frames are begun, ended and presented. Back-ends derive from
// CGraphicsLibrary; CRenderer (renderer.h) picks one.
#pragma once

#include <cstdint>

#include "gfx3d/display_device.h"
#include "gfx3d/gfx_base.h"

class CSurface;
class CSurfaceRef;

// State word bits the back-ends act on.
enum : uint32_t { STATE_ADDITIVE = 64, STATE_INTERLACE = 128 };
// Primitive types of Begin.
enum : int32_t {
  PRIM_TRIANGLES = 0,
  PRIM_TRIANGLE_STRIP = 1,
  PRIM_TRIANGLE_FAN = 2,
  PRIM_QUADS = 3,
  PRIM_POLYGON = 4,
  PRIM_OUTLINE = 5,
};
// Clear bits.
enum : uint32_t { CLEAR_COLOR = 1, CLEAR_DEPTH = 2 };
// TexImage kinds (format & 15) and the second-unit bit.
enum : uint32_t { TEX_OPAQUE = 3, TEX_ALPHA = 4, TEX_SECOND_UNIT = 16 };

constexpr int32_t kTexturePages = 256;
constexpr int32_t kTexturePageSize = 1024;
constexpr int32_t kTextureHandles = kTexturePages * kTexturePageSize;

class CGraphicsLibrary : public CStatusBase {
 public:
  explicit CGraphicsLibrary(CDisplayDevice* device);
  virtual ~CGraphicsLibrary();
  CGraphicsLibrary(const CGraphicsLibrary&) = delete;
  CGraphicsLibrary& operator=(const CGraphicsLibrary&) = delete;

  virtual CSurfaceRef* CreateSurface(int32_t width, int32_t height, const uint8_t* pixels);
  virtual void FlushRecycledSurfaces();
  virtual uint16_t* GetFrameBuffer();
  virtual bool LockDepthBuffer(uint16_t** values, int32_t* pitch);
  virtual void UnlockDepthBuffer();
  virtual void SetClearColor(uint8_t r, uint8_t g, uint8_t b) = 0;
  virtual void Clear(uint32_t bits) = 0;
  virtual bool BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual void Present() = 0;
  virtual void EvictTextures() = 0;
  virtual void Enable(uint32_t bits);
  virtual void Disable(uint32_t bits);
  virtual void Begin(int32_t type) = 0;
  virtual void End() = 0;
  virtual void GenTextures(int32_t count, int32_t* handles);
  virtual void DeleteTextures(int32_t count, const int32_t* handles);
  virtual void DeleteAllTextures();
  virtual void BindTexture(int32_t handle);
  virtual void BindTexture2(int32_t handle);
  // pixels: width x height of four bytes, alpha, red, green, blue.
  virtual void TexImage(int32_t level, int32_t width, int32_t height, uint32_t format,
                        const uint8_t* pixels) = 0;
  virtual CSurface* GetTexture(int32_t handle);
  virtual void Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  virtual void Color3(uint8_t r, uint8_t g, uint8_t b) = 0;
  // Alpha in bits 0-7, red 8-15, green 16-23, blue 24-31.
  virtual void ColorPacked(uint32_t word) = 0;
  virtual void TexCoord4(float u0, float v0, float u1, float v1) = 0;
  virtual void TexCoord2(float u, float v) = 0;
  virtual void Vertex3(float x, float y, float z) = 0;
  virtual void Vertex3i(int32_t x, int32_t y, int32_t z) = 0;
  virtual void Vertex2(float x, float y) = 0;
  virtual void Vertex2i(int32_t x, int32_t y) = 0;
  // A slot with no behaviour in any back-end.
  virtual void Unused32(uint32_t value);
  virtual void SetFogColor(uint8_t r, uint8_t g, uint8_t b) = 0;
  virtual void SetFogDensity(float density) = 0;
  virtual void SetFogStart(float start) = 0;
  virtual void SetFogEnd(float end) = 0;

  CDisplayDevice* Device() const { return m_device; }
  uint32_t StateWord() const { return m_state; }
  int32_t BoundTexture() const { return m_bound; }
  int32_t BoundTexture2() const { return m_bound2; }
  const uint16_t* ShadeTable(int which) const { return m_shade[which]; }
  bool PageExists(int32_t page) const {
    return page >= 0 && page < kTexturePages && m_pages[page];
  }
  int32_t RecycledCount() const;

 protected:
  // A handle's entry: 0 free, kReserved reserved without an image, else the
  // surface the table owns.
  static constexpr uintptr_t kReserved = ~(uintptr_t)0;
  uintptr_t* Entry(int32_t handle) const;
  // Puts the surface into the handle's entry; a surface it held before goes
  // to the recycled list.
  void StoreTexture(int32_t handle, CSurface* surface);
  // The first recycled surface of that size, alpha bit count and usage
  // flags, unlinked; null when none.
  CSurface* TakeRecycledSurface(int32_t width, int32_t height, const PixelFormat& format,
                                uint32_t usage);
  void RecycleSurface(CSurface* surface);

  CDisplayDevice* m_device = nullptr;
  uintptr_t* m_pages[kTexturePages] = {};
  int32_t m_bound = 0, m_bound2 = 0;
  struct RecycledNode {
    RecycledNode* next;
    CSurface* surface;
  };
  RecycledNode* m_recycled = nullptr;
  const uint16_t* m_shade[4] = {nullptr, nullptr, nullptr, nullptr};
  uint32_t m_state = 1;

 private:
  void FreeEmptyPages(bool keepPage0);
};

// The OpenGL back-end of the library interface, whose own operations do
// nothing.
class COpenGLLibrary : public CGraphicsLibrary {
 public:
  COpenGLLibrary() : CGraphicsLibrary(nullptr) {}
  void SetClearColor(uint8_t, uint8_t, uint8_t) override {}
  void Clear(uint32_t) override {}
  bool BeginScene() override { return true; }
  void EndScene() override {}
  void Present() override {}
  void EvictTextures() override {}
  void Begin(int32_t) override {}
  void End() override {}
  void GenTextures(int32_t, int32_t*) override {}
  void DeleteTextures(int32_t, const int32_t*) override {}
  void DeleteAllTextures() override {}
  void BindTexture(int32_t) override {}
  void TexImage(int32_t, int32_t, int32_t, uint32_t, const uint8_t*) override {}
  void Color(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void Color3(uint8_t, uint8_t, uint8_t) override {}
  void ColorPacked(uint32_t) override {}
  void TexCoord4(float, float, float, float) override {}
  void TexCoord2(float, float) override {}
  void Vertex3(float, float, float) override {}
  void Vertex3i(int32_t, int32_t, int32_t) override {}
  void Vertex2(float, float) override {}
  void Vertex2i(int32_t, int32_t) override {}
  void SetFogColor(uint8_t, uint8_t, uint8_t) override {}
  void SetFogDensity(float) override {}
  void SetFogStart(float) override {}
  void SetFogEnd(float) override {}
};
