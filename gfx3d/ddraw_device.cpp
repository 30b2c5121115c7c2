/*
 * Drives a full-screen display through the platform's DirectDraw-like calls: it creates or borrows
 * a primary surface, hands out pixels to draw into and puts the finished frame on screen. Drawing
 * goes by default to an attached back surface when flipping, otherwise to a memory bitmap that
 * Present copies to the primary. The constructor or SetMode builds the surfaces, and after that
 * Lock, Unlock and Present repeat for each frame. When building fails, m_ok is cleared and these
 * calls refuse to work.
 */
#include <cstring>

#include "engine/platform/display_3d.h"
#include "gfx3d/display_device.h"

namespace {
// A device that failed has already set the module error flag, so this text gets out only if
// gfx_clear_error was called since.
constexpr const char* kNotReady = "ERROR: DirectDraw initialize not successed!\n";

void set_masks(uint32_t* masks, bool is555) {
  masks[0] = is555 ? 0x7C00u : 0xF800u;
  masks[1] = is555 ? 0x03E0u : 0x07E0u;
  masks[2] = 0x001Fu;
}
}  // namespace

CDirectDrawDevice::CDirectDrawDevice(OsWindow window, int32_t width, int32_t height,
                                     int32_t bits, bool flip, const uint8_t* guid)
    : CDisplayDevice(window, width, height, bits), m_flip(flip) {
  set_masks(m_masks, false);
  // Each step runs only if the one before it succeeded, and a failure falls through to clear m_ok.
  // What was made by then stays for the destructor. Messages come before gfx_set_error, since
  // nothing is printed once that flag is set.
  int32_t r = DD_OK;
  m_dd = os_ddraw_create(guid, &r);
  if (!m_dd) {
    gfx_print_error("ERROR: Can't create DirectDraw object!\n");
  } else if (os_ddraw_set_cooperative_level(m_dd, window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) !=
             DD_OK) {
    gfx_print_error("ERROR: Can't set cooperative level!\n");
  } else if (os_ddraw_set_display_mode(m_dd, width, height, bits) != DD_OK) {
    gfx_print_error("ERROR: Can't set display mode to %dx%dx%d!\n", width, height, bits);
  } else {
    os_window_focus(window);
    if (CreateSurfaces()) return;
  }
  m_ok = false;
  gfx_set_error();
}

// m_borrowed keeps the destructor and SetMode from releasing the caller's objects, which must stay
// alive as long as this device uses them.
CDirectDrawDevice::CDirectDrawDevice(OsWindow window, int32_t width, int32_t height,
                                     int32_t bits, OsDDraw* dd, OsSurface* primary,
                                     OsSurface* back)
    : CDisplayDevice(window, width, height, bits), m_dd(dd), m_primary(primary), m_back(back),
      m_flip(true), m_borrowed(true) {
  ReadPixelFormat();
}

CDirectDrawDevice::~CDirectDrawDevice() {
  delete[] m_dib;
  if (m_borrowed) return;
  ReleaseSurfaces();
  if (m_dd) {
    os_ddraw_restore_display_mode(m_dd);
    os_ddraw_release(m_dd);
  }
}

void CDirectDrawDevice::ReleaseSurfaces() {
  // The attached back surface belongs to the primary and goes with it.
  if (m_primary) os_surface_release(m_primary);
  m_primary = nullptr;
  m_back = nullptr;
}

// The format starts as 5:6:5 for 16 bits and can only be switched to 5:5:5 here, so SetMode resets
// it through the base class first. The 5:6:5 masks join to 0xFFFF, while 0x7C00, 0x03E0 and 0x001F
// give 0x7FFF.
void CDirectDrawDevice::ReadPixelFormat() {
  OsPixelFormat pf = {};
  if (m_primary && os_surface_get_pixel_format(m_primary, &pf) == DD_OK && m_format.bits == 16 &&
      (pf.redMask | pf.greenMask | pf.blueMask) != 0xFFFFu) {
    SetFormat555();
    set_masks(m_masks, true);
  }
  gfx_print_error("Pixel Format = %d, %d, %d\n", m_format.redBits, m_format.greenBits,
                  m_format.blueBits);
}

// Creates the primary and the back buffer at the current size.
bool CDirectDrawDevice::CreateSurfaces() {
  const uint32_t caps = m_flip ? DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                                     DDSCAPS_3DDEVICE
                               : DDSCAPS_PRIMARYSURFACE;
  int32_t r = DD_OK;
  m_primary = os_surface_create(m_dd, caps, m_width, m_height, &r);
  if (!m_primary) {
    gfx_print_error("ERROR: Can't create primary surface!\n");
    return false;
  }
  ReadPixelFormat();
  if (m_flip) {
    m_back = os_surface_attached(m_primary);
    if (!m_back) {
      gfx_print_error("ERROR: Can't get back surface!\n");
      ReleaseSurfaces();
      return false;
    }
  } else {
    // Rows are packed without padding: 640 pixels at 16 bits give a pitch of 1280 bytes, and 480
    // rows take 614400. The bitmap starts zeroed.
    m_dibPitch = m_width * (int32_t)m_format.bits / 8;
    delete[] m_dib;
    m_dib = new uint8_t[(size_t)m_dibPitch * m_height]();
  }
  return true;
}

bool CDirectDrawDevice::SetMode(int32_t width, int32_t height, int32_t bits) {
  if (!m_ok) {
    gfx_print_error(kNotReady);
    gfx_set_error();
    return false;
  }
  // Goes first because CreateSurfaces takes its size from m_width and m_height.
  CDisplayDevice::SetMode(width, height, bits);
  if (m_borrowed) {
    // The objects are the caller's: they are neither released nor remade
    // here, only their format is read again.
    ReadPixelFormat();
    return true;
  }
  set_masks(m_masks, false);
  delete[] m_dib;
  m_dib = nullptr;
  ReleaseSurfaces();
  if (os_ddraw_set_display_mode(m_dd, width, height, bits) != DD_OK) {
    gfx_print_error("ERROR: Can't set display mode to %dx%dx%d!\n", width, height, bits);
  } else {
    os_window_focus(m_window);
    if (CreateSurfaces()) return true;
  }
  ReleaseSurfaces();
  os_ddraw_restore_display_mode(m_dd);
  os_ddraw_release(m_dd);
  // Keeps the destructor from restoring the mode and releasing the object a second time.
  m_dd = nullptr;
  m_ok = false;
  gfx_set_error();
  return false;
}

bool CDirectDrawDevice::Present() {
  if (!m_ok) {
    gfx_print_error(kNotReady);
    gfx_set_error();
    return false;
  }
  if (m_flip) {
    // Any mode other than PRESENT_BLIT flips.
    const int32_t r = m_presentMode == PRESENT_BLIT
                          ? os_surface_blt_client(m_primary, m_window, m_back)
                          : os_surface_flip(m_primary);
    if (r == DD_OK) return true;
    if (r == DDERR_SURFACELOST) {
      // The frame is lost with the surfaces; the next one shows.
      os_surface_restore(m_primary);
      os_surface_restore(m_back);
      return true;
    }
    gfx_print_error("ERROR: Can't flip screen pages!\n");
    gfx_set_error();
    return false;
  }
  void* pixels = nullptr;
  int32_t pitch = 0;
  const int32_t r = os_surface_lock(m_primary, &pixels, &pitch);
  if (r != DD_OK) {
    if (r == DDERR_SURFACELOST) os_surface_restore(m_primary);
    return false;
  }
  // Copied row by row because the primary's pitch can differ from the bitmap's.
  const size_t row = (size_t)m_width * m_format.bits / 8;
  for (int32_t y = 0; y < m_height; ++y)
    memcpy((uint8_t*)pixels + (size_t)y * pitch, m_dib + (size_t)y * m_dibPitch, row);
  os_surface_unlock(m_primary);
  return true;
}

// Tries at most twice. The second attempt follows any error, but only a lost surface is restored
// in between.
bool CDirectDrawDevice::LockSurface(OsSurface* s, void** pixels, int32_t* pitch) {
  int32_t r = os_surface_lock(s, pixels, pitch);
  if (r == DD_OK) return true;
  if (r == DDERR_SURFACELOST) os_surface_restore(s);
  return os_surface_lock(s, pixels, pitch) == DD_OK;
}

bool CDirectDrawDevice::Lock(void** pixels, int32_t* pitch) {
  if (!m_ok) {
    gfx_print_error(kNotReady);
    gfx_set_error();
    return false;
  }
  if (m_drawTarget == DRAW_FRONT) return LockSurface(m_primary, pixels, pitch);
  if (m_flip) return LockSurface(m_back, pixels, pitch);
  // Memory needs no lock, and on this path either pointer may be null.
  if (pixels) *pixels = m_dib;
  if (pitch) *pitch = m_dibPitch;
  return true;
}

// Picks the surface by the current draw target, as Lock did, so the target must not change between
// the two or a different surface is unlocked.
void CDirectDrawDevice::Unlock() {
  if (!m_ok) {
    gfx_print_error(kNotReady);
    gfx_set_error();
    return;
  }
  if (m_drawTarget == DRAW_FRONT)
    os_surface_unlock(m_primary);
  else if (m_flip)
    os_surface_unlock(m_back);
}

bool CDirectDrawDevice::GetDC(DeviceContext* dc) {
  if (!m_ok || !dc) return false;
  *dc = DeviceContext{};
  dc->width = m_width;
  dc->height = m_height;
  if (m_drawTarget == DRAW_BACK && !m_flip) {
    dc->pixels = m_dib;
    dc->pitch = m_dibPitch;
    return true;
  }
  OsSurface* s = m_drawTarget == DRAW_FRONT ? m_primary : m_back;
  // If this fails, the surface field is still null, so a ReleaseDC on the same record unlocks
  // nothing.
  if (!LockSurface(s, &dc->pixels, &dc->pitch)) return false;
  dc->surface = s;
  return true;
}

void CDirectDrawDevice::ReleaseDC(DeviceContext* dc) {
  if (!m_ok || !dc) return;
  // Relies on the surface recorded by GetDC, so unlike Unlock it still finds the right one after
  // the draw target has changed.
  if (dc->surface) os_surface_unlock(dc->surface);
  *dc = DeviceContext{};
}
