// Surfaces in system memory: every texture of the software back-end and the
// battle's 2D pictures. A memory surface can carry an alpha plane and a depth
// plane and can draw itself into the display device's back buffer.
#pragma once

#include <cstdint>

#include "gfx3d/surface.h"

class CMemorySurface : public CSurface {
 public:
  CMemorySurface(CGraphicsLibrary* library, int32_t width, int32_t height,
                 const PixelFormat& format);
  ~CMemorySurface() override;

  bool Lock(void** pixels, int32_t* pitch) override;
  void Unlock() override;
  bool LockDepth(uint16_t** values, int32_t* pitch) override;
  void UnlockDepth() override;
  bool Upload(const uint8_t* pixels) override;
  bool SetDepthMap(const uint16_t* values) override;
  bool SetAlphaMap(const uint8_t* levels) override;
  void DrawShaded(int32_t x, int32_t y, float factor) override;
  void Unused4(int32_t, int32_t, int32_t, int32_t) override {}
  void Draw(int32_t x, int32_t y) override;
  void DrawBlended(int32_t x, int32_t y, float opacity) override;
  void Grab(int32_t x, int32_t y) override;

  const uint8_t* Pixels() const { return m_pixels; }
  int32_t Pitch() const { return m_pitch; }
  const uint8_t* AlphaPlane() const { return m_alpha; }
  const uint16_t* DepthPlane() const { return m_depth; }

 private:
  struct Clipped;
  bool ClipTo(int32_t x, int32_t y, Clipped* c) const;
  uint16_t PackedKey() const;
  void CopyDepth(const Clipped& c);

  CGraphicsLibrary* m_library = nullptr;
  uint8_t* m_pixels = nullptr;
  int32_t m_pitch = 0;
  uint16_t* m_depth = nullptr;
  uint8_t* m_alpha = nullptr;
};
