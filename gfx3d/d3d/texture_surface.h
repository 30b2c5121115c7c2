// A managed texture surface of the accelerated back-end: the device's own
// surface with its texture interface. It can be locked, unlocked and
// uploaded; it draws only through the device.
#pragma once

#include <cstdint>

#include "engine/platform/d3d.h"
#include "gfx3d/surface.h"

// Usage flags: every texture of the back-end, the second stage's, and
// the flag the surface adds when its format has alpha.
enum : uint32_t { TEXUSE_TEXTURE = 2, TEXUSE_ALPHA = 4, TEXUSE_SECOND_STAGE = 0x80000000u };

class CTextureSurface : public CSurface {
 public:
  CTextureSurface(CGraphicsLibrary* library, int32_t width, int32_t height,
                  const PixelFormat& format, const DDPixelFormat& ddFormat, uint32_t usage);
  ~CTextureSurface() override;

  bool Lock(void** pixels, int32_t* pitch) override;
  void Unlock() override;
  bool LockDepth(uint16_t** values, int32_t* pitch) override;
  void UnlockDepth() override {}
  bool Upload(const uint8_t* pixels) override;
  bool SetDepthMap(const uint16_t*) override { return true; }
  bool SetAlphaMap(const uint8_t*) override { return true; }
  void DrawShaded(int32_t, int32_t, float) override {}
  void Unused4(int32_t, int32_t, int32_t, int32_t) override {}
  void Draw(int32_t, int32_t) override {}
  void DrawBlended(int32_t, int32_t, float) override {}
  void Grab(int32_t, int32_t) override {}
  // Loads the other surface's texture into this one.
  virtual void CopyFrom(CTextureSurface* other);
  virtual void Unload();

  OsD3DSurface* Surface() const { return m_surface; }
  OsD3DTexture* Texture() const { return m_texture; }

 private:
  [[maybe_unused]] CGraphicsLibrary* m_library = nullptr;  // the library that made it
  OsD3DSurface* m_surface = nullptr;
  OsD3DTexture* m_texture = nullptr;
};
