/*
 * Holds the state that display devices share, such as size, pixel format, clip rectangle and shade
 * tables, and wraps one device in the CDisplayRef facade. The derived constructor settles the
 * pixel format, and only then does the facade's TakeOver fill the shade tables and copy the
 * device's ok flag. From there the facade passes calls on while its own flag is set, so a facade
 * without a device does nothing.
 */
#include "gfx3d/display_device.h"

#include <algorithm>
#include <cstring>

namespace {
// A shift counts from bit 0, so 16 bits give the masks 0xF800, 0x07E0 and 0x001F. For depths other
// than 16, 24 and 32 just the depth is set and the channel counts stay 0.
PixelFormat format_for_bits(int32_t bits) {
  PixelFormat f;
  f.bits = (uint32_t)bits;
  if (bits == 16) {
    f.redBits = 5, f.redShift = 11, f.greenBits = 6, f.greenShift = 5, f.blueBits = 5;
  } else if (bits == 24 || bits == 32) {
    f.redBits = 8, f.redShift = 16, f.greenBits = 8, f.greenShift = 8, f.blueBits = 8;
    if (bits == 32) f.alphaBits = 8, f.alphaShift = 24;
  }
  return f;
}
}  // namespace

CDisplayDevice::CDisplayDevice(OsWindow window, int32_t width, int32_t height, int32_t bits)
    : m_window(window), m_width(width), m_height(height), m_format(format_for_bits(bits)),
      m_clip{0, 0, width - 1, height - 1} {
  // Only allocated here: the derived constructor may still switch the format to 5:5:5, which
  // changes what the tables must hold.
  for (auto& t : m_shade) t = new uint16_t[kShadeTableEntries]();
}

// The tables go whatever the flag says: a device whose later construction
// step failed still made them.
CDisplayDevice::~CDisplayDevice() {
  for (auto& t : m_shade) delete[] t;
}

// The depth stays as it is. Green dropping to five bits is what FillShadeTables looks at to tell
// the layouts apart.
void CDisplayDevice::SetFormat555() {
  m_format.redBits = 5, m_format.redShift = 10;
  m_format.greenBits = 5, m_format.greenShift = 5;
  m_format.blueBits = 5, m_format.blueShift = 0;
}

// Drops any clip rectangle set before and any 5:5:5 layout, which the derived device has to detect
// again.
bool CDisplayDevice::SetMode(int32_t width, int32_t height, int32_t bits) {
  m_width = width;
  m_height = height;
  m_format = format_for_bits(bits);
  m_clip = {0, 0, width - 1, height - 1};
  return true;
}

void CDisplayDevice::SetDrawTarget(int32_t target) {
  // Values outside the enum are accepted: -3 gives DRAW_FRONT and 5 gives DRAW_BACK.
  m_drawTarget = target < 1 ? DRAW_FRONT : DRAW_BACK;
}

void CDisplayDevice::SetPresentMode(int32_t mode) { m_presentMode = mode; }

bool CDisplayDevice::GetDC(DeviceContext*) { return false; }
void CDisplayDevice::ReleaseDC(DeviceContext*) {}

// Keeps the top bits of each channel: in 5:6:5, (255, 128, 0) becomes 31 << 11 | 32 << 5 = 0xFC00.
// A channel without bits adds 0, and the alpha bits of a 32-bit format stay 0.
uint32_t CDisplayDevice::MakeColor(uint8_t r, uint8_t g, uint8_t b) const {
  auto put = [](uint32_t v, uint8_t bitsN, uint8_t shift) -> uint32_t {
    if (bitsN == 0 || bitsN > 8) return 0;
    return (v >> (8 - bitsN)) << shift;
  };
  return put(r, m_format.redBits, m_format.redShift) |
         put(g, m_format.greenBits, m_format.greenShift) |
         put(b, m_format.blueBits, m_format.blueShift);
}

bool CDisplayDevice::SetClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Refused input leaves the old rectangle in place.
  if (x0 == x1 || y0 == y1) {
    gfx_print_error("ERROR: Clipper square can't less then one pixel!\n");
    gfx_set_error();
    return false;
  }
  // Corners may come in any order, so they are swapped before the clamps, which take x0 and y0 as
  // the lower ones. At 640x480, (800, 20, -10, 100) becomes (0, 20, 639, 100).
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > m_width - 1) x1 = m_width - 1;
  if (y1 > m_height - 1) y1 = m_height - 1;
  m_clip = {x0, y0, x1, y1};
  return true;
}

bool CDisplayDevice::SetClipRect(const ClipRect& r) { return SetClipRect(r.x0, r.y0, r.x1, r.y1); }

void CDisplayDevice::GetClipRect(ClipRect* rect) const {
  if (rect) *rect = m_clip;
}

// A 16-bit pixel is handled as two bytes, with green split between them. The darken tables scale a
// channel by l / 31, so level 31 keeps it and 0 gives black. The brighten tables move it towards
// its maximum, so 0 keeps it and 31 gives white.
void CDisplayDevice::FillShadeTables() {
  if (!m_shade[0]) return;
  const bool is565 = m_format.greenBits == 6;
  for (uint32_t l = 0; l < 32; ++l)
    for (uint32_t b = 0; b < 256; ++b) {
      const size_t i = l * 256 + b;
      // Low byte: the lower three green bits, then five blue bits, the same in both layouts.
      const uint32_t g = b >> 5, c = b & 31;
      m_shade[SHADE_DARKEN_LOW][i] = (uint16_t)((((g * l / 31) & 7) << 5) | (c * l / 31));
      m_shade[SHADE_BRIGHTEN_LOW][i] =
          (uint16_t)(((g + (7 - g) * l / 31) << 5) | (c + (31 - c) * l / 31));
      if (is565) {
        // High byte: five red bits and the upper three green bits, which weigh eight times as
        // much, hence 8 * h. Darkening 0xFFFF at level 15 gives 0x7B60 here and 0x006F from the
        // low table. Their sum 0x7BCF has green 27 + 3 = 30, while an OR would lose the 3.
        const uint32_t r = b >> 3, h = b & 7;
        m_shade[SHADE_DARKEN_HIGH][i] = (uint16_t)(((r * l / 31) << 11) | ((8 * h * l / 31) << 5));
        m_shade[SHADE_BRIGHTEN_HIGH][i] = (uint16_t)(((r + (31 - r) * l / 31) << 11) |
                                                     ((8 * h + 8 * (7 - h) * l / 31) << 5));
      } else {
        // In 5:5:5 the top bit is masked off and only two green bits lie in this byte, so h
        // reaches 3 at most.
        const uint32_t r = (b >> 2) & 31, h = b & 3;
        m_shade[SHADE_DARKEN_HIGH][i] = (uint16_t)(((r * l / 31) << 10) | ((8 * h * l / 31) << 5));
        m_shade[SHADE_BRIGHTEN_HIGH][i] = (uint16_t)(((r + (31 - r) * l / 31) << 10) |
                                                     ((8 * h + 8 * (3 - h) * l / 31) << 5));
      }
    }
}

// ---------------------------------------------------------------- facade

CDisplayRef::CDisplayRef(OsWindow window, int32_t width, int32_t height, int32_t bits,
                         int32_t mode, bool flip, const uint8_t* guid) {
  if (mode == DEVICE_DIRECTDRAW) {
    m_device = new CDirectDrawDevice(window, width, height, bits, flip, guid);
  } else if (mode == DEVICE_WINDOW) {
    m_device = new CWinDevice(window, width, height, bits);
  } else {
    gfx_print_error("ERROR: Undefined device mode!\n");
    // m_device stays null here, and the cleared flag keeps the forwarding methods from using it.
    m_ok = false;
    gfx_set_error();
    return;
  }
  m_mode = mode;
  TakeOver();
}

CDisplayRef::CDisplayRef(OsWindow window, int32_t width, int32_t height, int32_t bits,
                         OsDDraw* dd, OsSurface* primary, OsSurface* back) {
  m_device = new CDirectDrawDevice(window, width, height, bits, dd, primary, back);
  m_mode = DEVICE_DIRECTDRAW;
  TakeOver();
}

// The flag is copied once. A CDirectDrawDevice that fails later in SetMode clears only its own
// flag, and its own tests then turn down Lock and Present.
void CDisplayRef::TakeOver() {
  m_device->FillShadeTables();
  m_ok = m_device->IsOk();
}

// The device goes whatever the flag says, so a facade whose device failed
// half way leaks nothing.
CDisplayRef::~CDisplayRef() { delete m_device; }

bool CDisplayRef::SetMode(int32_t width, int32_t height, int32_t bits) {
  return m_ok && m_device->SetMode(width, height, bits);
}
void CDisplayRef::SetDrawTarget(int32_t target) {
  if (m_ok) m_device->SetDrawTarget(target);
}
void CDisplayRef::SetPresentMode(int32_t mode) {
  if (m_ok) m_device->SetPresentMode(mode);
}
bool CDisplayRef::Present() { return m_ok && m_device->Present(); }
// The draw target decides which buffer this is: with DRAW_FRONT a CDirectDrawDevice locks the
// primary.
bool CDisplayRef::LockBackBuffer(void** pixels, int32_t* pitch) {
  return m_ok && m_device->Lock(pixels, pitch);
}
void CDisplayRef::UnlockBackBuffer() {
  if (m_ok) m_device->Unlock();
}
bool CDisplayRef::GetDC(DeviceContext* dc) { return m_ok && m_device->GetDC(dc); }
void CDisplayRef::ReleaseDC(DeviceContext* dc) {
  if (m_ok) m_device->ReleaseDC(dc);
}
uint32_t CDisplayRef::MakeColor(uint8_t r, uint8_t g, uint8_t b) const {
  return m_ok ? m_device->MakeColor(r, g, b) : 0;
}
bool CDisplayRef::SetClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return m_ok && m_device->SetClipRect(x0, y0, x1, y1);
}
bool CDisplayRef::SetClipRect(const ClipRect& rect) { return m_ok && m_device->SetClipRect(rect); }
void CDisplayRef::GetClipRect(ClipRect* rect) const {
  if (m_ok) m_device->GetClipRect(rect);
}
