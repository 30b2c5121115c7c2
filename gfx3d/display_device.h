// Where a finished 3D frame goes: a display device owns the window's front
// and back buffers, the clip rectangle every drawing operation of the library
// keeps to, the present step, and four shade tables that darken or brighten
// 16-bit pixels by 32 levels. CDisplayRef is the facade the rest of the
// system holds; the battle builds one over the game display's own objects.
#pragma once

#include <cstdint>

#include "engine/platform/display.h"
#include "engine/platform/window.h"
#include "gfx3d/gfx_base.h"

// Order of the shade tables; each is 32 levels x 256 entries, [level * 256 + byte].
enum : int { SHADE_BRIGHTEN_HIGH = 0, SHADE_BRIGHTEN_LOW, SHADE_DARKEN_HIGH, SHADE_DARKEN_LOW };
constexpr int kShadeTableEntries = 32 * 256;

struct ClipRect {
  int32_t x0, y0, x1, y1;  // inclusive
};

// A device context of our layer: a view of the pixels it draws into, held
// between GetDC and ReleaseDC.
struct DeviceContext {
  void* pixels = nullptr;
  int32_t pitch = 0;
  int32_t width = 0, height = 0;
  OsSurface* surface = nullptr;  // locked while held; null for memory
};

enum : int32_t { DRAW_FRONT = 0, DRAW_BACK = 1 };
enum : int32_t { PRESENT_FLIP = 0, PRESENT_BLIT = 1 };

class CDisplayDevice : public CStatusBase {
 public:
  CDisplayDevice(OsWindow window, int32_t width, int32_t height, int32_t bits);
  virtual ~CDisplayDevice();
  CDisplayDevice(const CDisplayDevice&) = delete;
  CDisplayDevice& operator=(const CDisplayDevice&) = delete;

  virtual bool SetMode(int32_t width, int32_t height, int32_t bits);
  virtual void SetDrawTarget(int32_t target);
  virtual void SetPresentMode(int32_t mode);
  virtual bool Present() = 0;
  virtual bool Lock(void** pixels, int32_t* pitch) = 0;
  virtual void Unlock() = 0;
  virtual bool GetDC(DeviceContext* dc);
  virtual void ReleaseDC(DeviceContext* dc);

  uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b) const;
  bool SetClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  bool SetClipRect(const ClipRect& rect);
  void GetClipRect(ClipRect* rect) const;

  // Fills the four tables for the device's layout (5:6:5 when green has six
  // bits, 5:5:5 otherwise).
  void FillShadeTables();

  OsWindow Window() const { return m_window; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  const PixelFormat& Format() const { return m_format; }
  int32_t DrawTarget() const { return m_drawTarget; }
  int32_t PresentMode() const { return m_presentMode; }
  const uint16_t* ShadeTable(int which) const { return m_shade[which]; }

 protected:
  void SetFormat555();

  OsWindow m_window = nullptr;
  int32_t m_width = 0, m_height = 0;
  PixelFormat m_format;
  ClipRect m_clip = {0, 0, -1, -1};
  int32_t m_drawTarget = DRAW_BACK;
  int32_t m_presentMode = PRESENT_FLIP;
  uint16_t* m_shade[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The DirectDraw-like device: full screen over our display layer, either
// made here or borrowed from the game's display.
class CDirectDrawDevice : public CDisplayDevice {
 public:
  CDirectDrawDevice(OsWindow window, int32_t width, int32_t height, int32_t bits, bool flip,
                    const uint8_t* guid);
  // Over existing objects, which stay the caller's.
  CDirectDrawDevice(OsWindow window, int32_t width, int32_t height, int32_t bits, OsDDraw* dd,
                    OsSurface* primary, OsSurface* back);
  ~CDirectDrawDevice() override;

  bool SetMode(int32_t width, int32_t height, int32_t bits) override;
  bool Present() override;
  bool Lock(void** pixels, int32_t* pitch) override;
  void Unlock() override;
  bool GetDC(DeviceContext* dc) override;
  void ReleaseDC(DeviceContext* dc) override;

  OsDDraw* DDraw() const { return m_dd; }
  OsSurface* Primary() const { return m_primary; }
  OsSurface* BackSurface() const { return m_back; }
  bool Flipping() const { return m_flip; }
  bool Borrowed() const { return m_borrowed; }

 private:
  bool CreateSurfaces();
  void ReadPixelFormat();
  void ReleaseSurfaces();
  bool LockSurface(OsSurface* surface, void** pixels, int32_t* pitch);

  OsDDraw* m_dd = nullptr;
  OsSurface* m_primary = nullptr;
  OsSurface* m_back = nullptr;  // flip mode: the attached back surface
  bool m_flip = false;
  // Without flipping, the back buffer is a memory bitmap of our own (the
  // stand-in for a DIB section), pitch width x bits / 8.
  uint8_t* m_dib = nullptr;
  int32_t m_dibPitch = 0;
  uint32_t m_masks[3] = {0, 0, 0};
  bool m_borrowed = false;
};

// The plain-window device: a memory bitmap shown in the window's client area.
class CWinDevice : public CDisplayDevice {
 public:
  CWinDevice(OsWindow window, int32_t width, int32_t height, int32_t bits);
  ~CWinDevice() override;

  bool SetMode(int32_t width, int32_t height, int32_t bits) override;
  bool Present() override;
  bool Lock(void** pixels, int32_t* pitch) override;
  void Unlock() override;
  bool GetDC(DeviceContext* dc) override;
  void ReleaseDC(DeviceContext* dc) override;

 private:
  bool Build();
  void Free();
  bool Check();

  // The window's picture: a primary surface of a display object at normal
  // cooperation, which is what a window's device context draws on here.
  OsDDraw* m_dd = nullptr;
  OsSurface* m_windowSurface = nullptr;
  uint8_t* m_dib = nullptr;
  int32_t m_pitch = 0;
  uint32_t m_masks[3] = {0, 0, 0};
};

enum : int32_t { DEVICE_DIRECTDRAW = 1, DEVICE_WINDOW = 2 };

class CDisplayRef : public CStatusBase {
 public:
  CDisplayRef(OsWindow window, int32_t width, int32_t height, int32_t bits, int32_t mode,
              bool flip, const uint8_t* guid);
  CDisplayRef(OsWindow window, int32_t width, int32_t height, int32_t bits, OsDDraw* dd,
              OsSurface* primary, OsSurface* back);
  ~CDisplayRef();
  CDisplayRef(const CDisplayRef&) = delete;
  CDisplayRef& operator=(const CDisplayRef&) = delete;

  bool SetMode(int32_t width, int32_t height, int32_t bits);
  void SetDrawTarget(int32_t target);
  void SetPresentMode(int32_t mode);
  bool Present();
  bool LockBackBuffer(void** pixels, int32_t* pitch);
  void UnlockBackBuffer();
  bool GetDC(DeviceContext* dc);
  void ReleaseDC(DeviceContext* dc);
  uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b) const;
  bool SetClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  bool SetClipRect(const ClipRect& rect);
  void GetClipRect(ClipRect* rect) const;

  CDisplayDevice* Device() const { return m_device; }
  int32_t Mode() const { return m_mode; }

 private:
  void TakeOver();

  CDisplayDevice* m_device = nullptr;
  int32_t m_mode = 0;
};
