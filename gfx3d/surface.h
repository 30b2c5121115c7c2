// A rectangle of pixels that the 3D library owns (a texture image or a 2D
// picture of the battle's interface), and the facade that hands one out.
#pragma once

#include <cstdint>

#include "gfx3d/gfx_base.h"

class CGraphicsLibrary;

class CSurface : public CStatusBase {
 public:
  CSurface(int32_t width, int32_t height, const PixelFormat& format);
  virtual ~CSurface();
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  virtual PixelFormat* GetPixelFormat(PixelFormat* out) const;
  virtual bool Lock(void** pixels, int32_t* pitch) = 0;
  virtual void Unlock() = 0;
  virtual bool LockDepth(uint16_t** values, int32_t* pitch) = 0;
  virtual void UnlockDepth() = 0;
  // width x height source pixels of four bytes: alpha, red, green, blue.
  virtual bool Upload(const uint8_t* pixels) = 0;
  virtual bool SetDepthMap(const uint16_t* values) = 0;
  // width x height transparency levels 0..31 (31 opaque).
  virtual bool SetAlphaMap(const uint8_t* levels) = 0;
  virtual void DrawShaded(int32_t x, int32_t y, float factor) = 0;
  virtual void Unused4(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual void Draw(int32_t x, int32_t y) = 0;
  virtual void DrawBlended(int32_t x, int32_t y, float opacity) = 0;
  virtual void Grab(int32_t x, int32_t y) = 0;
  // key: red in bits 8-15, green 16-23, blue 24-31.
  virtual void SetColorKey(uint32_t key);
  virtual void EnableColorKey(bool on);

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  const PixelFormat& Format() const { return m_format; }
  uint32_t UsageFlags() const { return m_usage; }
  uint32_t ColorKey() const { return m_colorKey; }
  bool ColorKeyEnabled() const { return m_colorKeyOn; }

 protected:
  int32_t m_width = 0, m_height = 0;
  PixelFormat m_format;
  uint32_t m_colorKey = 0;
  uint32_t m_usage = 0;
  bool m_colorKeyOn = false;
};

enum : int32_t { SURFACE_NONE = 0, SURFACE_MEMORY = 1 };

class CSurfaceRef : public CStatusBase {
 public:
  CSurfaceRef(CGraphicsLibrary* library, int32_t width, int32_t height,
              const PixelFormat& format, int32_t type);
  ~CSurfaceRef();
  CSurfaceRef(const CSurfaceRef&) = delete;
  CSurfaceRef& operator=(const CSurfaceRef&) = delete;

  bool Upload(const uint8_t* pixels);
  bool SetDepthMap(const uint16_t* values);
  bool SetAlphaMap(const uint8_t* levels);
  // The pitch is width x bits per pixel / 8; it is not handed on.
  bool Lock(void** pixels);
  void Unlock();
  bool LockDepth(uint16_t** values);
  void UnlockDepth();
  void DrawShaded(int32_t x, int32_t y, float factor);
  void Unused4(int32_t a, int32_t b, int32_t c, int32_t d);
  void Draw(int32_t x, int32_t y);
  void DrawBlended(int32_t x, int32_t y, float opacity);
  void Grab(int32_t x, int32_t y);
  void SetColorKey(uint32_t key);
  void EnableColorKey(bool on);

  CSurface* Surface() const { return m_surface; }
  int32_t Type() const { return m_type; }

 private:
  CSurface* m_surface = nullptr;
  int32_t m_type = 0;
};
