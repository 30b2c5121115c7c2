/*
 * Keeps a picture as tightly packed pixels in system memory and draws it by locking the device's
 * back buffer and writing the clipped part row by row. Upload packs the colours, then SetAlphaMap
 * may weight those pixels in place and store the complementary weights that Draw applies to the
 * background. The drawing methods share ClipTo for the visible rectangle, PackedKey for
 * transparent pixels and shade for table lookups. Draw and DrawShaded also copy the depth plane,
 * if there is one, after the back buffer is unlocked.
 */
#include "gfx3d/memory_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx3d/graphics_library.h"

namespace {
// Sizes beyond this are a bad picture or texture, not something to allocate.
constexpr int64_t kMaxPixels = 1 << 24;

// Each table holds 256 entries per level. The pixel's two bytes are looked up separately and the
// results added: pixel 0x1234 at level 2 reads hi[530] and lo[564]. The level must not be negative
// or beyond the last row, which the callers ensure by keeping it within 0 to 31.
inline uint16_t shade(const uint16_t* hi, const uint16_t* lo, int32_t level, uint16_t p) {
  return (uint16_t)(hi[level * 256 + (p >> 8)] + lo[level * 256 + (p & 255)]);
}

// trunc(value x 31), kept to lo..hi; NaN gives 0.
int32_t level_of(float value, int32_t lo, int32_t hi) {
  // For example, 0.5 gives 15.5 and so level 15. The limits are tested before the cast because
  // converting a float outside the int range is undefined.
  const float v = value * 31.0f;
  if (!(v == v)) return 0;
  if (v <= (float)lo) return lo;
  if (v >= (float)hi) return hi;
  return (int32_t)v;
}
}  // namespace

// The part of the surface at (x, y) that lands inside a rectangle of the
// back buffer.
struct CMemorySurface::Clipped {
  int32_t dx0, dy0;  // first back-buffer pixel
  int32_t sx0, sy0;  // matching surface pixel
  int32_t w, h;
};

CMemorySurface::CMemorySurface(CGraphicsLibrary* library, int32_t width, int32_t height,
                               const PixelFormat& format)
    : CSurface(width, height, format), m_library(library) {
  // The product is taken in 64 bits so that large sizes cannot wrap past the limit. A refused
  // surface keeps null pixels, which is why the methods below test m_ok before touching them.
  if (width < 0 || height < 0 || (int64_t)width * height > kMaxPixels) {
    m_ok = false;
    return;
  }
  m_pitch = width * (int32_t)(format.bits / 8);
  // The extra byte keeps the array non-empty for a surface of zero size, and the trailing
  // parentheses clear it to zero.
  m_pixels = new uint8_t[(size_t)m_pitch * height + 1]();
}

CMemorySurface::~CMemorySurface() {
  delete[] m_alpha;
  delete[] m_depth;
  delete[] m_pixels;
}

// Hands out the surface's own memory rather than a copy, so Unlock has nothing to write back. The
// pointer is valid only as long as the surface exists.
bool CMemorySurface::Lock(void** pixels, int32_t* pitch) {
  if (!m_ok) return false;
  if (pixels) *pixels = m_pixels;
  if (pitch) *pitch = m_pitch;
  return true;
}

void CMemorySurface::Unlock() {}

// Succeeds even when no depth map has been set; *values is then null, so callers must test the
// pointer as well as the result.
bool CMemorySurface::LockDepth(uint16_t** values, int32_t* pitch) {
  if (!m_ok) return false;
  if (values) *values = m_depth;
  if (pitch) *pitch = m_width * 2;
  return true;
}

void CMemorySurface::UnlockDepth() {}

bool CMemorySurface::Upload(const uint8_t* src) {
  if (!m_ok || !src) return false;
  const PixelFormat& f = m_format;
  if (f.bits != 8 && f.bits != 16 && f.bits != 32) return true;
  auto put = [](uint32_t v, uint8_t bits, uint8_t shift) -> uint32_t {
    // A width above 8 would make the shift count negative, which is undefined, so such a channel
    // contributes nothing.
    if (bits == 0 || bits > 8) return 0;
    // Keeps the channel's top bits: 200 in a 5-bit field at shift 11 becomes 25, then 51200.
    return (v >> (8 - bits)) << shift;
  };
  const size_t n = (size_t)m_width * m_height;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = src + i * 4;
    const uint32_t p = put(s[0], f.alphaBits, f.alphaShift) | put(s[1], f.redBits, f.redShift) |
                       put(s[2], f.greenBits, f.greenShift) | put(s[3], f.blueBits, f.blueShift);
    if (f.bits == 8)
      m_pixels[i] = (uint8_t)p;
    else if (f.bits == 16)
      memcpy(m_pixels + i * 2, &p, 2);  // little-endian: the low two bytes
    else
      memcpy(m_pixels + i * 4, &p, 4);
  }
  return true;
}

bool CMemorySurface::SetDepthMap(const uint16_t* values) {
  if (!m_ok || !values) return false;
  const size_t n = (size_t)m_width * m_height;
  if (!m_depth) m_depth = new uint16_t[n + 1];
  const float f = 0.00001f;
  for (size_t i = 0; i < n; ++i)
    m_depth[i] = (uint16_t)(int32_t)((double)values[i] * (double)f * 65535.0);
  return true;
}

// Changes the stored 16-bit pixels themselves, so a second call would weight them again; Upload
// the picture anew before setting different levels. The plane keeps the background's share: level
// 24 sends the pixel through row 24 and stores 7, the row Draw uses for the back-buffer pixel.
bool CMemorySurface::SetAlphaMap(const uint8_t* levels) {
  if (!m_ok || !levels) return false;
  const size_t n = (size_t)m_width * m_height;
  if (!m_alpha) m_alpha = new uint8_t[n + 1];
  const CDisplayDevice* dev = m_library ? m_library->Device() : nullptr;
  const uint16_t* hi = dev ? dev->ShadeTable(SHADE_DARKEN_HIGH) : nullptr;
  const uint16_t* lo = dev ? dev->ShadeTable(SHADE_DARKEN_LOW) : nullptr;
  for (size_t i = 0; i < n; ++i) {
    // A level above 31 would read past the tables; it is opaque.
    const int32_t level = std::min<int32_t>(levels[i], 31);
    if (m_format.bits == 16 && hi && lo) {
      uint16_t p;
      memcpy(&p, m_pixels + i * 2, 2);
      p = shade(hi, lo, level, p);
      memcpy(m_pixels + i * 2, &p, 2);
    }
    m_alpha[i] = (uint8_t)(31 - level);
  }
  return true;
}

// The clip rectangle's far edges are inclusive. With x = -10, width 64 and a clip range of 0 to
// 639, drawing starts at back-buffer column 0 and surface column 10 and is 54 pixels wide. Without
// overlap w or h is 0. The sums use 64 bits because x + width can exceed an int.
bool CMemorySurface::ClipTo(int32_t x, int32_t y, Clipped* c) const {
  const CDisplayDevice* dev = m_library ? m_library->Device() : nullptr;
  if (!dev) return false;
  ClipRect r;
  dev->GetClipRect(&r);
  const int64_t x0 = std::max<int64_t>(x, r.x0), y0 = std::max<int64_t>(y, r.y0);
  const int64_t x1 = std::min<int64_t>((int64_t)x + m_width - 1, r.x1);
  const int64_t y1 = std::min<int64_t>((int64_t)y + m_height - 1, r.y1);
  c->dx0 = (int32_t)x0, c->dy0 = (int32_t)y0;
  c->sx0 = (int32_t)(x0 - x), c->sy0 = (int32_t)(y0 - y);
  c->w = (int32_t)std::max<int64_t>(x1 - x0 + 1, 0);
  c->h = (int32_t)std::max<int64_t>(y1 - y0 + 1, 0);
  return true;
}

// Reduces the key colour with the same shifts as Upload, so colours differing only in the dropped
// low bits share one key: red 248 and 255 both become 31 in a 5-bit field.
uint16_t CMemorySurface::PackedKey() const {
  const uint32_t r = (m_colorKey >> 8) & 255, g = (m_colorKey >> 16) & 255, b = m_colorKey >> 24;
  auto put = [](uint32_t v, uint8_t bits, uint8_t shift) -> uint32_t {
    if (bits == 0 || bits > 8) return 0;
    return (v >> (8 - bits)) << shift;
  };
  return (uint16_t)(put(r, m_format.redBits, m_format.redShift) |
                    put(g, m_format.greenBits, m_format.greenShift) |
                    put(b, m_format.blueBits, m_format.blueShift));
}

// Replaces the depth of the whole clipped rectangle without comparing, including pixels that the
// colour key left undrawn. The buffer's pitch is in bytes, hence the byte pointer, while m_depth
// is indexed in values.
void CMemorySurface::CopyDepth(const Clipped& c) {
  if (!m_depth || c.w < 1 || c.h < 1) return;
  uint16_t* buffer = nullptr;
  int32_t pitch = 0;
  if (!m_library->LockDepthBuffer(&buffer, &pitch) || !buffer) return;
  for (int32_t row = 0; row < c.h; ++row)
    memcpy((uint8_t*)buffer + (size_t)(c.dy0 + row) * pitch + (size_t)c.dx0 * 2,
           m_depth + (size_t)(c.sy0 + row) * m_width + c.sx0, (size_t)c.w * 2);
  m_library->UnlockDepthBuffer();
}

void CMemorySurface::Draw(int32_t x, int32_t y) {
  if (!m_ok || !m_library || !m_library->Device()) return;
  CDisplayDevice* dev = m_library->Device();
  ClipRect r;
  dev->GetClipRect(&r);
  // This early exit is loose by one pixel: a surface ending just left of the rectangle passes it,
  // and the width of 0 from ClipTo then stops the drawing.
  if (x > r.x1 || (int64_t)x + m_width < r.x0 || y > r.y1 || (int64_t)y + m_height < r.y0) return;
  void* pixels = nullptr;
  int32_t pitch = 0;
  if (!dev->Lock(&pixels, &pitch)) return;
  Clipped c;
  ClipTo(x, y, &c);
  if (c.w >= 1 && c.h >= 1) {
    const int32_t bpp = (int32_t)m_format.bits / 8;
    const uint16_t* hi = dev->ShadeTable(SHADE_DARKEN_HIGH);
    const uint16_t* lo = dev->ShadeTable(SHADE_DARKEN_LOW);
    const uint16_t key = PackedKey();
    for (int32_t row = 0; row < c.h; ++row) {
      // The surface's own pixel size steps through the back buffer and pixels are copied
      // unconverted, so both must have the same format.
      uint8_t* dst = (uint8_t*)pixels + (size_t)(c.dy0 + row) * pitch + (size_t)c.dx0 * bpp;
      const size_t si = (size_t)(c.sy0 + row) * m_width + c.sx0;
      const uint8_t* src = m_pixels + si * bpp;
      if (m_colorKeyOn && m_format.bits == 16) {
        for (int32_t i = 0; i < c.w; ++i) {
          uint16_t p;
          memcpy(&p, src + i * 2, 2);
          if (p != key) memcpy(dst + i * 2, &p, 2);
        }
      } else if (!m_colorKeyOn && m_alpha && m_format.bits == 16) {
        const uint8_t* a = m_alpha + si;
        for (int32_t i = 0; i < c.w; ++i) {
          uint16_t p, d;
          memcpy(&p, src + i * 2, 2);
          memcpy(&d, dst + i * 2, 2);
          // p was already weighted by SetAlphaMap, so only the background goes through the tables
          // here.
          d = (uint16_t)(shade(hi, lo, a[i], d) + p);
          memcpy(dst + i * 2, &d, 2);
        }
      } else if (!m_colorKeyOn) {
        memcpy(dst, src, (size_t)c.w * bpp);
      }
    }
  }
  dev->Unlock();
  CopyDepth(c);
}

void CMemorySurface::DrawBlended(int32_t x, int32_t y, float opacity) {
  if (!m_ok || !m_library || !m_library->Device() || m_format.bits != 16) return;
  CDisplayDevice* dev = m_library->Device();
  const int32_t L = level_of(opacity, 0, 31);
  void* pixels = nullptr;
  int32_t pitch = 0;
  Clipped c;
  ClipTo(x, y, &c);
  // Lock comes last in this condition, so an empty rectangle returns without leaving the device
  // locked.
  if (c.w < 1 || c.h < 1 || !dev->Lock(&pixels, &pitch)) return;
  const uint16_t* hi = dev->ShadeTable(SHADE_DARKEN_HIGH);
  const uint16_t* lo = dev->ShadeTable(SHADE_DARKEN_LOW);
  const uint16_t key = PackedKey();
  for (int32_t row = 0; row < c.h; ++row) {
    uint8_t* dst = (uint8_t*)pixels + (size_t)(c.dy0 + row) * pitch + (size_t)c.dx0 * 2;
    const uint8_t* src = m_pixels + ((size_t)(c.sy0 + row) * m_width + c.sx0) * 2;
    for (int32_t i = 0; i < c.w; ++i) {
      uint16_t p, d;
      memcpy(&p, src + i * 2, 2);
      if (m_colorKeyOn && p == key) continue;
      memcpy(&d, dst + i * 2, 2);
      // The two levels add up to 31: an opacity of 0.5 gives L = 15 for the surface and 16 for the
      // background.
      d = (uint16_t)(shade(hi, lo, L, p) + shade(hi, lo, 31 - L, d));
      memcpy(dst + i * 2, &d, 2);
    }
  }
  dev->Unlock();
}

void CMemorySurface::DrawShaded(int32_t x, int32_t y, float factor) {
  if (!m_ok || !m_library || !m_library->Device() || m_format.bits != 16) return;
  CDisplayDevice* dev = m_library->Device();
  int32_t L = level_of(factor, -31, 31);
  const bool darker = L < 0;
  const uint16_t* t1 = dev->ShadeTable(darker ? SHADE_DARKEN_HIGH : SHADE_BRIGHTEN_HIGH);
  const uint16_t* t2 = dev->ShadeTable(darker ? SHADE_DARKEN_LOW : SHADE_BRIGHTEN_LOW);
  // Moves -31..-1 to rows 0..30, the strongest darkening first: a factor of -0.5 gives -15 and
  // then row 16, while +0.5 uses row 15 of the brightening tables.
  if (darker) L += 31;
  void* pixels = nullptr;
  int32_t pitch = 0;
  Clipped c;
  ClipTo(x, y, &c);
  if (c.w < 1 || c.h < 1 || !dev->Lock(&pixels, &pitch)) return;
  const uint16_t key = PackedKey();
  for (int32_t row = 0; row < c.h; ++row) {
    uint8_t* dst = (uint8_t*)pixels + (size_t)(c.dy0 + row) * pitch + (size_t)c.dx0 * 2;
    const uint8_t* src = m_pixels + ((size_t)(c.sy0 + row) * m_width + c.sx0) * 2;
    for (int32_t i = 0; i < c.w; ++i) {
      uint16_t p;
      memcpy(&p, src + i * 2, 2);
      if (m_colorKeyOn && p == key) continue;
      p = shade(t1, t2, L, p);
      memcpy(dst + i * 2, &p, 2);
    }
  }
  dev->Unlock();
  CopyDepth(c);
}

// Copies the back buffer into the surface, limited by the device's full size and not by its clip
// rectangle. Surface pixels that fall outside the device keep their old contents.
void CMemorySurface::Grab(int32_t x, int32_t y) {
  if (!m_ok || !m_library || !m_library->Device()) return;
  CDisplayDevice* dev = m_library->Device();
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>((int64_t)x + m_width - 1, dev->Width() - 1);
  const int64_t y1 = std::min<int64_t>((int64_t)y + m_height - 1, dev->Height() - 1);
  if (x1 < x0 || y1 < y0) return;
  void* pixels = nullptr;
  int32_t pitch = 0;
  if (!dev->Lock(&pixels, &pitch)) return;
  const int32_t bpp = (int32_t)m_format.bits / 8;
  for (int64_t row = y0; row <= y1; ++row)
    memcpy(m_pixels + ((size_t)(row - y) * m_width + (size_t)(x0 - x)) * bpp,
           (uint8_t*)pixels + (size_t)row * pitch + (size_t)x0 * bpp, (size_t)(x1 - x0 + 1) * bpp);
  dev->Unlock();
}
