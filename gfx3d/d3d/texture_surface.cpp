/*
 * Holds one texture as a surface that Direct3D manages, together with the texture interface the
 * library binds when it draws. The constructor makes both; Upload then locks the surface, converts
 * the image to the surface's pixel layout and unlocks it. A surface that could not be created
 * leaves m_ok false, and Lock refuses from then on.
 */
#include "gfx3d/d3d/texture_surface.h"

#include <cstring>

#include "gfx3d/display_device.h"
#include "gfx3d/graphics_library.h"

CTextureSurface::CTextureSurface(CGraphicsLibrary* library, int32_t width, int32_t height,
                                 const PixelFormat& format, const DDPixelFormat& ddFormat,
                                 uint32_t usage)
    : CSurface(width, height, format), m_library(library) {
  // The alpha mark follows from the format itself, so callers don't have to pass it.
  m_usage = usage | (format.alphaBits ? (uint32_t)TEXUSE_ALPHA : 0u);
  auto* dev = library ? dynamic_cast<CDirectDrawDevice*>(library->Device()) : nullptr;
  OsDDraw* dd = dev ? dev->DDraw() : nullptr;
  if (!dd) {
    gfx_print_error("ERROR: DirectDraw object = NULL!\n");
    m_ok = false;
    gfx_set_error();
    return;
  }
  DDSurfaceDesc2 desc;
  desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
  desc.width = width > 0 ? (uint32_t)width : 0;
  desc.height = height > 0 ? (uint32_t)height : 0;
  desc.pixelFormat = ddFormat;
  desc.caps = DDSCAPS_TEXTURE;
  // Direct3D moves managed textures in and out of video memory itself, which is what lets the
  // library evict them without uploading them again.
  desc.caps2 = DDSCAPS2_TEXTUREMANAGE;
  desc.textureStage = (m_usage & TEXUSE_SECOND_STAGE) ? 1 : 0;
  if (os_d3d_layer()->CreateSurface(dd, desc, &m_surface) != D3D_OK || !m_surface) {
    m_surface = nullptr;
    gfx_print_error("ERROR: Can't create DirectDraw surface!\n");
    m_ok = false;
    gfx_set_error();
    return;
  }
  // Without its texture interface the surface stays usable for uploads;
  // the device then draws it as no texture.
  if (m_surface->GetTexture(&m_texture) != D3D_OK) {
    m_texture = nullptr;
    gfx_print_error("ERROR: Can't get IDirect3DTexture2 interface!\n");
  }
}

// The texture interface was obtained from the surface, so it is released first.
CTextureSurface::~CTextureSurface() {
  if (m_texture) m_texture->Release();
  if (m_surface) m_surface->Release();
}

// After true the caller must call Unlock; after false there is nothing to unlock.
bool CTextureSurface::Lock(void** pixels, int32_t* pitch) {
  if (!m_ok || !m_surface) {
    gfx_print_error("ERROR: DirectDraw surface = NULL!\n");
    gfx_set_error();
    return false;
  }
  if (m_surface->Lock(pixels, pitch) != D3D_OK) {
    gfx_print_error("ERROR: Can't lock surface.\n");
    gfx_set_error();
    return false;
  }
  return true;
}

void CTextureSurface::Unlock() {
  if (!m_ok || !m_surface) {
    gfx_print_error("ERROR: DirectDraw surface = NULL!\n");
    gfx_set_error();
    return;
  }
  m_surface->Unlock();
}

// A texture has no depth values: the outputs are cleared and the answer is false.
bool CTextureSurface::LockDepth(uint16_t** values, int32_t* pitch) {
  if (values) *values = nullptr;
  if (pitch) *pitch = 0;
  return false;
}

// The source has four bytes a pixel in the order alpha, red, green, blue, with no gaps between
// rows, and must cover the full width and height.
bool CTextureSurface::Upload(const uint8_t* src) {
  if (!src) return false;
  void* pixels = nullptr;
  int32_t pitch = 0;
  if (!Lock(&pixels, &pitch)) return false;
  const PixelFormat& f = m_format;
  // Keeps the top bits of a channel and moves them into place. For 5-6-5, red 200 becomes 25 at
  // shift 11, green 100 becomes 25 at 5 and blue 50 becomes 6, together 0xCB26. A channel without
  // bits adds nothing.
  auto put = [](uint32_t v, uint8_t bits, uint8_t shift) -> uint32_t {
    if (bits == 0 || bits > 8) return 0;
    return (v >> (8 - bits)) << shift;
  };
  if (f.bits == 8 || f.bits == 16 || f.bits == 32) {
    const size_t bytes = f.bits / 8;
    for (int32_t y = 0; y < m_height; ++y) {
      // Rows are stepped by the pitch, which can be larger than the pixels of a row take up.
      uint8_t* row = static_cast<uint8_t*>(pixels) + (size_t)y * pitch;
      for (int32_t x = 0; x < m_width; ++x) {
        const uint8_t* s = src + ((size_t)y * m_width + x) * 4;
        const uint32_t p = put(s[0], f.alphaBits, f.alphaShift) |
                           put(s[1], f.redBits, f.redShift) |
                           put(s[2], f.greenBits, f.greenShift) |
                           put(s[3], f.blueBits, f.blueShift);
        memcpy(row + x * bytes, &p, bytes);  // little-endian: the low bytes
      }
    }
  }
  Unlock();
  return true;
}

// Does nothing unless both sides have their texture interface.
void CTextureSurface::CopyFrom(CTextureSurface* other) {
  if (m_ok && m_texture && other && other->m_texture) m_texture->Load(other->m_texture);
}

void CTextureSurface::Unload() {
  if (m_ok && m_texture) m_texture->Unload();
}
