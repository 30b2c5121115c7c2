/*
 * Owns the DirectDraw object, the front and back surfaces and an optional frame buffer in system
 * memory, and brings finished frames to the screen. Create picks the device and hands over to
 * SetMode, which sets the mode or places the window and then builds the surfaces. A frame is drawn
 * between LockBack and UnlockBack and shown by Present, which copies, blits or flips according to
 * the window mode and the system-memory flag. The free functions at the end forward to one current
 * display, which they do not own, and return neutral values while none is set.
 */
#include "engine/display/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
CDisplay* g_currentDisplay = nullptr;
// A lost surface that will not come back must not hang the game: the lock
// and present paths give up after this many restores.
constexpr int kRestoreTries = 8;
}  // namespace

CDisplay::CDisplay()
    : m_dd(nullptr),
      m_front(nullptr),
      m_back(nullptr),
      m_frontLocked(0),
      m_backLocked(0),
      m_width(640),
      m_height(480),
      m_bits(8),
      m_fullScreen(0),
      m_modeChanged(0),
      m_clientRect{0, 0, 640, 480},
      m_windowX(-1),
      m_windowY(-1),
      m_pixelBits(16),
      m_flags(0),
      m_sysBuffer(nullptr),
      m_rowBytes(0),
      m_bytesPerPixel(0),
      m_lockPitch(0),
      m_sysPitch(0) {
  memset(m_wantedDevice, 0, sizeof m_wantedDevice);
}

CDisplay::~CDisplay() {
  ReleaseAll();
  // Clears the global pointer only if it still names this object, so destroying an old display
  // leaves a newer current one in place.
  if (g_currentDisplay == this) g_currentDisplay = nullptr;
}

// A failing call leaves its result in the error record for the report; a
// succeeding one leaves the record alone, so a pending error survives.
bool CDisplay::Check(int32_t result) {
  if (result == DD_OK) return true;
  g_engineError.code = result;
  g_engineError.flag = 0;
  return false;
}

void CDisplay::ReleaseAll() {
  free(m_sysBuffer);
  m_sysBuffer = nullptr;
  // The back buffer of a flipping chain belongs to its primary surface.
  if (m_back && m_back != os_surface_attached(m_front)) os_surface_release(m_back);
  m_back = nullptr;
  os_surface_release(m_front);
  m_front = nullptr;
  os_ddraw_release(m_dd);
  m_dd = nullptr;
}

// The first 3D device whose 16 identity bytes match ends the search, even if creating it fails;
// Create then falls back to the default device.
bool CDisplay::SelectDevice() {
  for (const OsDisplayDevice& d : os_display_devices()) {
    if (!(d.caps & DDCAPS_3D)) continue;
    if (memcmp(d.identity, m_wantedDevice, 16) != 0) continue;
    int32_t r;
    m_dd = os_ddraw_create(d.guid, &r);
    return m_dd != nullptr;
  }
  return false;
}

bool CDisplay::Create(OsWindow window, const uint8_t* deviceId, int32_t width, int32_t height,
                      int32_t bits, bool fullScreen, uint32_t flags) {
  // An existing DirectDraw object is kept, so the device identifier matters only while there is
  // none.
  if (!m_dd) {
    if (deviceId) {
      memcpy(m_wantedDevice, deviceId, 16);
      SelectDevice();
    }
    // No identifier, or none matched: the default device.
    if (!m_dd) {
      int32_t r = DD_OK;
      m_dd = os_ddraw_create(nullptr, &r);
      if (!m_dd) return Check(r == DD_OK ? DDERR_GENERIC : r);
    }
  }
  m_flags = flags;
  // Bits are rounded up to whole bytes: 640 pixels at 15 or 16 bits give 2 * 640 = 1280 bytes a
  // row.
  m_sysPitch = ((bits + 7) / 8) * width;
  if (flags & DISPLAY_SYSTEM_MEMORY_FRAME) {
    if (width <= 0 || height <= 0) return false;
    free(m_sysBuffer);
    m_sysBuffer = static_cast<uint8_t*>(calloc(static_cast<size_t>(m_sysPitch), static_cast<size_t>(height)));
    if (!m_sysBuffer) return false;
  }
  return SetMode(window, width, height, bits, fullScreen);
}

bool CDisplay::SetMode(OsWindow window, int32_t width, int32_t height, int32_t bits,
                       bool fullScreen) {
  m_width = width;
  m_height = height;
  m_bits = bits;
  m_fullScreen = fullScreen ? 1 : 0;
  // The cooperative level comes first: DirectDraw allows a flipping chain only at the exclusive
  // full-screen level.
  if (!Check(os_ddraw_set_cooperative_level(
          m_dd, window, fullScreen ? (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) : DDSCL_NORMAL)))
    return false;
  if (fullScreen) {
    if (!Check(os_ddraw_set_display_mode(m_dd, width, height, bits))) return false;
    m_modeChanged = 1;
  } else {
    // A window cannot choose its depth, so the requested bits give way to the desktop's.
    m_bits = os_desktop_bits();
    os_window_make_windowed(window, width, height);
    int wx, wy, ww, wh;
    os_desktop_work_area(&wx, &wy, &ww, &wh);
    // -1, -1 stands for a window not yet placed, which gets centred: 640 x 480 in a 1024 x 768
    // work area goes to 192, 144.
    if (m_windowX == -1 && m_windowY == -1) {
      m_windowX = (ww - width) / 2;
      m_windowY = (wh - height) / 2;
    }
    // Keeps the top left corner inside the work area. A window wider than the area would centre at
    // a negative x; it starts at the area's left edge instead.
    m_windowX = std::max(m_windowX, wx);
    m_windowY = std::max(m_windowY, wy);
    os_window_set_position(window, m_windowX, m_windowY);
    int cx = m_windowX, cy = m_windowY;
    os_get_client_origin(window, &cx, &cy);
    m_clientRect = {cx, cy, cx + width, cy + height};
  }

  int32_t r = DD_OK;
  if (!fullScreen) {
    m_front = os_surface_create(m_dd, DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE, width, height, &r);
    if (!m_front) return Check(r);
    m_back = os_surface_create(m_dd, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height, &r);
    if (!m_back) return Check(r);
    // Clearing before m_pixelBits is read from the new surface works because black packs to 0 in
    // both layouts.
    ClearBack(0, 0, 0);
  } else if (m_flags & DISPLAY_SYSTEM_MEMORY_FRAME) {
    m_front = os_surface_create(m_dd, DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE, width, height, &r);
    if (!m_front) return Check(r);
  } else {
    m_front = os_surface_create(
        m_dd, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE, width,
        height, &r);
    if (!m_front) return Check(r);
    m_back = os_surface_attached(m_front);
    if (!m_back) return Check(DDERR_NOTFOUND);
    ClearFront(0, 0, 0);
    ClearBack(0, 0, 0);
  }
  // A red mask of 0xF800 is five bits at the top of the word, thus 5:6:5; any other mask is taken
  // as 5:5:5. Both come to two bytes a pixel, since (15 + 7) / 8 is 2.
  m_pixelBits = os_surface_red_mask(m_front) == 0xF800 ? 16 : 15;
  m_bytesPerPixel = (m_pixelBits + 7) / 8;
  m_rowBytes = m_bytesPerPixel * width;
  return true;
}

// Drops the surfaces but keeps the DirectDraw object and the system buffer, so that SetMode can
// build new surfaces on them. The back buffer is compared with the front's attached surface while
// the front still exists.
void CDisplay::ReleaseSurfaces(OsWindow window) {
  if (m_dd) os_ddraw_set_cooperative_level(m_dd, window, DDSCL_NORMAL);
  if (m_back && m_back != os_surface_attached(m_front)) os_surface_release(m_back);
  m_back = nullptr;
  os_surface_release(m_front);
  m_front = nullptr;
  m_frontLocked = m_backLocked = 0;
}

bool CDisplay::ToggleFullScreen(OsWindow window) {
  ReleaseSurfaces(window);
  if (m_fullScreen) {
    os_ddraw_restore_display_mode(m_dd);
    m_modeChanged = 0;
  } else {
    // The position is saved before going full screen, so that the next switch back puts the window
    // where it was.
    os_window_get_position(window, &m_windowX, &m_windowY);
  }
  m_fullScreen = !m_fullScreen;
  // Full screen is always asked for in 16 bits: after a windowed mode the
  // stored depth is the desktop's.
  return SetMode(window, m_width, m_height, m_fullScreen ? 16 : m_bits, m_fullScreen != 0);
}

void CDisplay::RestoreMode() {
  if (m_modeChanged) {
    os_ddraw_restore_display_mode(m_dd);
    m_modeChanged = 0;
  }
}

bool CDisplay::FlipToGdi() { return m_dd && Check(os_ddraw_flip_to_gdi(m_dd)); }

// Makes at most nine attempts, the first and eight retries, with lost and busy surfaces sharing
// the count. Each success overwrites m_lockPitch, so the pitch belongs to the latest lock,
// whichever surface it was.
uint8_t* CDisplay::LockSurface(OsSurface* surface, bool back) {
  if (!surface) return nullptr;
  for (int tries = 0;; ++tries) {
    void* pixels = nullptr;
    int32_t pitch = 0;
    int32_t r = os_surface_lock(surface, &pixels, &pitch);
    if (r == DD_OK) {
      m_lockPitch = pitch;
      return static_cast<uint8_t*>(pixels);
    }
    if (r == DDERR_SURFACELOST && tries < kRestoreTries) {
      // A back buffer in a flipping chain is restored through its primary, so the front goes
      // first.
      if (back) os_surface_restore(m_front);
      os_surface_restore(surface);
      continue;
    }
    if (r == DDERR_WASSTILLDRAWING && tries < kRestoreTries) continue;
    Check(r);
    return nullptr;
  }
}

uint8_t* CDisplay::LockFront() {
  uint8_t* p = LockSurface(m_front, false);
  if (p) m_frontLocked = 1;
  return p;
}

void CDisplay::UnlockFront() {
  if (m_front) os_surface_unlock(m_front);
  m_frontLocked = 0;
}

uint8_t* CDisplay::LockBack() {
  // No surface is locked in this mode: the caller draws into system memory, and m_lockPitch is set
  // to match it. UnlockBack therefore has nothing to undo.
  if (m_flags & DISPLAY_SYSTEM_MEMORY_FRAME) {
    m_lockPitch = m_sysPitch;
    return GetSystemBuffer();
  }
  uint8_t* p = LockSurface(m_back, true);
  if (p) m_backLocked = 1;
  return p;
}

void CDisplay::UnlockBack() {
  if (m_flags & DISPLAY_SYSTEM_MEMORY_FRAME) return;
  if (m_back) os_surface_unlock(m_back);
  m_backLocked = 0;
}

bool CDisplay::Present() {
  if (!m_front) return false;
  if (m_flags & DISPLAY_SYSTEM_MEMORY_FRAME) {
    // Full screen has no back surface in this mode, so the frame goes straight to the front; in a
    // window it goes through the back surface and a blit.
    OsSurface* target = m_fullScreen ? m_front : m_back;
    uint8_t* dst = LockSurface(target, !m_fullScreen);
    uint8_t* src = GetSystemBuffer();
    if (!dst || !src) {
      if (dst) os_surface_unlock(target);
      return false;
    }
    // The two pitches can differ, so rows are copied one by one, and only as many bytes as both
    // the screen row and the buffer row hold.
    size_t row = static_cast<size_t>(std::min(m_rowBytes, m_sysPitch));
    for (int32_t y = 0; y < m_height; ++y)
      memcpy(dst + static_cast<size_t>(y) * m_lockPitch, src + static_cast<size_t>(y) * m_sysPitch, row);
    os_surface_unlock(target);
    if (m_fullScreen) return true;
    return Check(os_surface_blt(m_front, m_back));
  }
  if (m_fullScreen) {
    for (int tries = 0;; ++tries) {
      int32_t r = os_surface_flip(m_front);
      if (r == DD_OK) return true;
      if (r == DDERR_SURFACELOST && tries < kRestoreTries) {
        if (!RestoreSurfaces()) return false;
        continue;
      }
      if (r == DDERR_WASSTILLDRAWING && tries < kRestoreTries) continue;
      return Check(r);
    }
  }
  int32_t r = os_surface_blt(m_front, m_back);
  // The lost frame is not blitted again: the front is restored for a later call, and this one
  // still returns false with the error recorded.
  if (r == DDERR_SURFACELOST) os_surface_restore(m_front);
  return Check(r);
}

// Brings back the surfaces' memory, not their pixels, so the picture has to be drawn again.
bool CDisplay::RestoreSurfaces() {
  if (m_front && !Check(os_surface_restore(m_front))) return false;
  if (m_back && !Check(os_surface_restore(m_back))) return false;
  return true;
}

// Keeps the top bits of each 8-bit channel. For 255, 128, 64 the 5:6:5 result is 0xF800 | 0x0400 |
// 0x0008 = 0xFC08, and the 5:5:5 one is 0x7C00 | 0x0200 | 0x0008 = 0x7E08.
uint16_t CDisplay::PackColour(int r, int g, int b) const {
  if (m_pixelBits == 15)
    return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | ((b & 0xFF) >> 3));
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

bool CDisplay::ClearFront(int r, int g, int b) {
  return m_front && Check(os_surface_fill(m_front, PackColour(r, g, b)));
}

bool CDisplay::ClearBack(int r, int g, int b) {
  return m_back && Check(os_surface_fill(m_back, PackColour(r, g, b)));
}

uint8_t* CDisplay::GetSystemBuffer() {
  // Without the system-memory flag the buffer is made on first use. Before Create the pitch is 0,
  // and the result is null.
  if (!m_sysBuffer && m_sysPitch > 0 && m_height > 0)
    m_sysBuffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(m_sysPitch) * m_height));
  return m_sysBuffer;
}

// ---- the current display ----

void display_set_current(CDisplay* display) { g_currentDisplay = display; }
CDisplay* display_current() { return g_currentDisplay; }

int display_pixel_format() { return g_currentDisplay && g_currentDisplay->m_pixelBits == 15 ? 2 : 1; }
int32_t display_width() { return g_currentDisplay ? g_currentDisplay->m_width : 0; }
int32_t display_height() { return g_currentDisplay ? g_currentDisplay->m_height : 0; }
int32_t display_row_bytes() { return g_currentDisplay ? g_currentDisplay->m_rowBytes : 0; }
// Meaningful only after a lock, and to be read again after each one, as Present may lock a surface
// itself.
int32_t display_pitch() { return g_currentDisplay ? g_currentDisplay->m_lockPitch : 0; }
int display_is_fullscreen() { return g_currentDisplay && g_currentDisplay->m_fullScreen ? 1 : 0; }
uint8_t* display_sys_buffer() { return g_currentDisplay ? g_currentDisplay->GetSystemBuffer() : nullptr; }
uint8_t* display_lock_back() { return g_currentDisplay ? g_currentDisplay->LockBack() : nullptr; }
void display_unlock_back() {
  if (g_currentDisplay) g_currentDisplay->UnlockBack();
}
uint8_t* display_lock_front() { return g_currentDisplay ? g_currentDisplay->LockFront() : nullptr; }
void display_unlock_front() {
  if (g_currentDisplay) g_currentDisplay->UnlockFront();
}
bool display_present() { return g_currentDisplay && g_currentDisplay->Present(); }
bool display_flip() { return display_present(); }

// Copies the source pixels unconverted, so they must already be in the screen's format. With no
// usable source the copy is skipped, but Present still runs.
void display_show_frame(int32_t sourceRowPixels, int32_t rows, const uint8_t* source) {
  CDisplay* d = g_currentDisplay;
  if (!d) return;
  uint8_t* dst = d->LockBack();
  if (dst && source && sourceRowPixels > 0 && rows > 0) {
    // Only the rows and the row length that were given are read.
    int32_t copyRows = std::min(rows, d->m_height);
    // The copied length is clipped while the source step is not: an 800-pixel source on a
    // 640-pixel screen copies 1280 bytes a row and advances 1600.
    size_t rowBytes = static_cast<size_t>(std::min(sourceRowPixels * d->m_bytesPerPixel, d->m_rowBytes));
    size_t srcStep = static_cast<size_t>(sourceRowPixels) * d->m_bytesPerPixel;
    for (int32_t y = 0; y < copyRows; ++y)
      memcpy(dst + static_cast<size_t>(y) * d->m_lockPitch, source + y * srcStep, rowBytes);
  }
  // The unlock must come before Present, since DirectDraw will not flip or blit a locked surface.
  if (dst) d->UnlockBack();
  d->Present();
}
