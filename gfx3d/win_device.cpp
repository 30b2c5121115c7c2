/*
 * Draws into a bitmap in main memory and copies it to the window's 16-bit primary surface on
 * Present. Build makes the DirectDraw object, the window surface and the bitmap; Free drops the
 * last two, and SetMode runs Free and then Build to change size or depth. Lock hands out the
 * bitmap directly, while GetDC gives either the bitmap or the locked window surface. Once m_ok is
 * false SetMode does not revive the device, and calls that go through Check report the error
 * again.
 */
#include <cstring>

#include "engine/platform/display_3d.h"
#include "gfx3d/display_device.h"

namespace {
constexpr const char* kNotReady = "ERROR: WinDevice initialize not successed!\n";

// One bitmap pixel into the window surface's 16-bit format.
inline uint16_t to_window(const uint8_t* p, int32_t bits, bool window555) {
  uint32_t r, g, b;
  if (bits == 16) {
    const uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8;  // 5:5:5
    if (window555) return (uint16_t)v;
    // Green grows from five bits to six by repeating its top bit at the bottom, so 16 becomes 33
    // and full green, 31, becomes 63.
    r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return (uint16_t)(r << 11 | (g << 1 | g >> 4) << 5 | b);
  }
  // Deeper bitmaps store blue first. Red 255, green 128, blue 0 becomes 31, 32, 0, which packs to
  // 0xFC00 in 5:6:5.
  b = p[0], g = p[1], r = p[2];
  if (window555) return (uint16_t)((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
  return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}
}  // namespace

CWinDevice::CWinDevice(OsWindow window, int32_t width, int32_t height, int32_t bits)
    : CDisplayDevice(window, width, height, bits) {
  if (!Build()) {
    gfx_print_error(kNotReady);
    m_ok = false;
    gfx_set_error();
  }
}

CWinDevice::~CWinDevice() {
  Free();
  if (m_dd) os_ddraw_release(m_dd);
}

void CWinDevice::Free() {
  delete[] m_dib;
  m_dib = nullptr;
  if (m_windowSurface) os_surface_release(m_windowSurface);
  m_windowSurface = nullptr;
}

bool CWinDevice::Build() {
  if (m_format.bits == 16) SetFormat555();
  os_window_place(m_window, 0, 0, m_width, m_height);
  m_masks[0] = 0x7C00, m_masks[1] = 0x03E0, m_masks[2] = 0x001F;
  if (m_format.bits != 16 && m_format.bits != 24 && m_format.bits != 32) return false;
  m_pitch = m_width * (int32_t)m_format.bits / 8;
  // The DirectDraw object outlives Free, so a mode change reuses it and remakes just the surface
  // and the bitmap.
  if (!m_dd) {
    m_dd = os_ddraw_create(nullptr, nullptr);
    if (!m_dd || os_ddraw_set_cooperative_level(m_dd, m_window, DDSCL_NORMAL) != DD_OK)
      return false;
  }
  m_windowSurface = os_surface_create(m_dd, DDSCAPS_PRIMARYSURFACE, m_width, m_height, nullptr);
  if (!m_windowSurface) return false;
  m_dib = new uint8_t[(size_t)m_pitch * m_height]();
  return true;
}

bool CWinDevice::Check() {
  if (m_ok) return true;
  gfx_print_error(kNotReady);
  gfx_set_error();
  return false;
}

bool CWinDevice::SetMode(int32_t width, int32_t height, int32_t bits) {
  if (!m_ok) return false;
  // Build works from the member size and depth, so the base class gets the new mode first. Free
  // must precede Build, which overwrites both pointers without releasing them.
  CDisplayDevice::SetMode(width, height, bits);
  Free();
  if (Build()) return true;
  m_ok = false;
  gfx_set_error();
  return false;
}

bool CWinDevice::Present() {
  if (!Check()) return false;
  void* pixels = nullptr;
  int32_t pitch = 0;
  int32_t r = os_surface_lock(m_windowSurface, &pixels, &pitch);
  if (r == DDERR_SURFACELOST) {
    os_surface_restore(m_windowSurface);
    r = os_surface_lock(m_windowSurface, &pixels, &pitch);
  }
  if (r != DD_OK) return true;  // a window copy that could not be made is only a frame not shown
  const bool window555 = os_surface_red_mask(m_windowSurface) == 0x7C00u;
  const int32_t step = (int32_t)m_format.bits / 8;
  // Each side steps by its own pitch in bytes, as the two can differ.
  for (int32_t y = 0; y < m_height; ++y) {
    const uint8_t* src = m_dib + (size_t)y * m_pitch;
    uint16_t* dst = (uint16_t*)((uint8_t*)pixels + (size_t)y * pitch);
    for (int32_t x = 0; x < m_width; ++x) dst[x] = to_window(src + x * step, m_format.bits, window555);
  }
  os_surface_unlock(m_windowSurface);
  return true;
}

bool CWinDevice::Lock(void** pixels, int32_t* pitch) {
  if (!Check()) return false;
  if (pixels) *pixels = m_dib;
  if (pitch) *pitch = m_pitch;
  return true;
}

void CWinDevice::Unlock() { Check(); }

bool CWinDevice::GetDC(DeviceContext* dc) {
  if (!Check() || !dc) return false;
  *dc = DeviceContext{};
  dc->width = m_width;
  dc->height = m_height;
  if (m_drawTarget != DRAW_FRONT) {
    dc->pixels = m_dib;
    dc->pitch = m_pitch;
    return true;
  }
  if (os_surface_lock(m_windowSurface, &dc->pixels, &dc->pitch) != DD_OK) return false;
  // Set only after a successful lock: ReleaseDC unlocks when this is non-null, and a context on
  // the bitmap is just cleared.
  dc->surface = m_windowSurface;
  return true;
}

void CWinDevice::ReleaseDC(DeviceContext* dc) {
  if (!Check() || !dc) return;
  if (dc->surface) os_surface_unlock(dc->surface);
  *dc = DeviceContext{};
}
