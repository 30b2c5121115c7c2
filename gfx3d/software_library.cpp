/*
 * Draws primitives into a 16-bit frame and depth buffer in system memory and copies the frame to
 * the display device on Present. The Color and TexCoord calls update a current vertex, the Vertex
 * calls append a copy of it, and full primitives go through FlushPolygon or FlushOutline to the
 * rasterizer. Drawing needs BeginScene first, since both flush methods discard their vertices
 * outside a scene. The rasterizer keeps its state in module globals shared by the library
 * instances, so a flush first claims that state if another instance holds it.
 */
#include "gfx3d/software_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx3d/memory_surface.h"
#include "gfx3d/soft/raster.h"

namespace {
// The instance the rasterizer's module state points at. Each library sets
// it up at construction; one that draws after another was made points it
// back at its own buffers, so no instance draws into another's freed ones.
const CSoftwareLibrary* g_rasterOwner = nullptr;

// Screen positions are clamped well inside 32 bits before they convert; the
// rasterizer's edge set-up is 64-bit, so the clamp changes nothing on screen.
constexpr float kMaxCoord = 1073741824.0f;  // 2^30
// The largest float below 2^31.
constexpr float kMaxInt32Float = 2147483520.0f;

// Clears the flag on NaN or infinity but never sets it, so a caller can pass one flag through
// several coordinates and learn whether any was bad.
inline int32_t to_int(float v, float limit, bool* finite) {
  if (!std::isfinite(v)) {
    *finite = false;
    return 0;
  }
  return (int32_t)std::clamp(v, -limit, limit);
}

// Scales a 0..1 coordinate to texels in 16.16 fixed point: size 64 and t 0.5 give 32 * 65536 =
// 2097152. The upper limit is the largest float below 2^31, because 2^31 itself would overflow the
// conversion.
inline int32_t fixed_texel(int32_t size, float t) {
  const float v = (float)size * t * 65536.0f;
  if (!(v == v)) return 0;
  return (int32_t)std::clamp(v, -2147483648.0f, kMaxInt32Float);
}

PixelFormat format_4444() {
  PixelFormat f;
  f.bits = 16;
  f.alphaBits = 4, f.alphaShift = 12;
  f.redBits = 4, f.redShift = 8;
  f.greenBits = 4, f.greenShift = 4;
  f.blueBits = 4, f.blueShift = 0;
  return f;
}
}  // namespace

CSoftwareLibrary::CSoftwareLibrary(CDisplayDevice* device) : CGraphicsLibrary(device) {
  if (!device) {
    m_ok = false;
    return;
  }
  m_width = std::max(device->Width(), 0);
  m_height = std::max(device->Height(), 0);
  const size_t n = (size_t)m_width * m_height;
  // The extra element keeps the arrays non-empty for a zero-sized display, and the parentheses
  // zero them.
  m_frame = new uint16_t[n + 1]();
  m_depth = new uint16_t[n + 1]();
  m_colorTable = new uint16_t[8 * 4096]();
  const PixelFormat& f = device->Format();
  // With another pixel format the table stays all zero.
  if (f.bits == 16 && (f.greenBits == 6 || f.greenBits == 5)) {
    const bool is565 = f.greenBits == 6;
    for (uint32_t k = 0; k < 8; ++k)
      for (uint32_t i = 0; i < 4096; ++i) {
        // Each of the 8 blocks holds every 12-bit colour scaled by k/7. In 5:6:5, k = 7 and i =
        // 0xF00 give r = 2 * 7 * 15 / 7 = 30, stored as 0xF000; k = 3 gives r = 90 / 7 = 12.
        const uint32_t c2 = (i >> 8) & 15, c1 = (i >> 4) & 15, c0 = i & 15;
        const uint32_t r = 2 * k * c2 / 7, b = 2 * k * c0 / 7;
        const uint32_t g = is565 ? 4 * k * c1 / 7 : 2 * k * c1 / 7;
        m_colorTable[k * 4096 + i] = (uint16_t)(is565 ? r << 11 | g << 5 | b : r << 10 | g << 5 | b);
      }
  }
  SetUpRasterizer();
}

// Points the rasterizer's shared state at this instance's buffers and tables. It runs at
// construction and again from a flush that finds another owner, so new module-wide settings belong
// here too.
void CSoftwareLibrary::SetUpRasterizer() {
  rast_init();
  rast_set_format(m_width, m_height, m_device->Format().greenBits == 5 ? RAST_FORMAT_555
                                                                        : RAST_FORMAT_565);
  rast_set_color_buffer(m_frame, m_width * 2);
  rast_set_depth_buffer(m_depth);
  rast_set_clip(0, 0, m_width - 1, m_height - 1);
  rast_set_tables(m_shade[SHADE_DARKEN_HIGH], m_shade[SHADE_DARKEN_LOW], m_colorTable);
  g_rasterOwner = this;
}

CSoftwareLibrary::~CSoftwareLibrary() {
  // Only the current owner resets the rasterizer; otherwise its state already points at another
  // instance's buffers and must stay.
  if (g_rasterOwner == this) {
    rast_init();
    g_rasterOwner = nullptr;
  }
  delete[] m_colorTable;
  delete[] m_depth;
  delete[] m_frame;
}

uint16_t* CSoftwareLibrary::GetFrameBuffer() { return m_frame; }

// Hands out the live buffer, not a copy, so there is nothing to write back on unlock. Either out
// pointer may be null, and the pitch is in bytes, not in 16-bit values.
bool CSoftwareLibrary::LockDepthBuffer(uint16_t** values, int32_t* pitch) {
  if (!m_ok) return false;
  if (values) *values = m_depth;
  if (pitch) *pitch = m_width * 2;
  return true;
}

void CSoftwareLibrary::UnlockDepthBuffer() {}

void CSoftwareLibrary::SetClearColor(uint8_t r, uint8_t g, uint8_t b) {
  if (m_ok) m_clearColor = (uint16_t)m_device->MakeColor(r, g, b);
}

void CSoftwareLibrary::Clear(uint32_t bits) {
  if (!m_ok) return;
  if (bits & CLEAR_COLOR) {
    // When interlaced, only odd rows take the clear colour; BeginScene blackens the even ones.
    // Depth is cleared on all rows either way.
    const int32_t first = (m_state & STATE_INTERLACE) ? 1 : 0;
    const int32_t step = (m_state & STATE_INTERLACE) ? 2 : 1;
    for (int32_t y = first; y < m_height; y += step) {
      uint16_t* row = m_frame + (size_t)y * m_width;
      std::fill(row, row + m_width, m_clearColor);
    }
  }
  if (bits & CLEAR_DEPTH) std::fill(m_depth, m_depth + (size_t)m_width * m_height, 0x7FFF);
}

bool CSoftwareLibrary::BeginScene() {
  if (!m_ok) return false;
  m_inScene = true;
  if (m_state & STATE_INTERLACE)
    for (int32_t y = 0; y < m_height; y += 2)
      memset(m_frame + (size_t)y * m_width, 0, (size_t)m_width * 2);
  return m_inScene;
}

void CSoftwareLibrary::EndScene() {
  if (m_ok) m_inScene = false;
}

void CSoftwareLibrary::Present() {
  if (!m_ok) return;
  void* pixels = nullptr;
  int32_t pitch = 0;
  if (m_device->Lock(&pixels, &pitch) && pixels) {
    // Copied row by row because the device's pitch may differ from the frame's width * 2 bytes. If
    // the lock fails, the copy is skipped but the device still presents.
    for (int32_t y = 0; y < m_height; ++y)
      memcpy((uint8_t*)pixels + (size_t)y * pitch, m_frame + (size_t)y * m_width,
             (size_t)m_width * 2);
    m_device->Unlock();
  }
  m_device->Present();
}

void CSoftwareLibrary::EvictTextures() {}

void CSoftwareLibrary::Begin(int32_t type) {
  if (!m_ok) return;
  m_type = type;
  // Drops vertices left over from an unfinished primitive. The current colour, texture coordinates
  // and depth carry over.
  m_count = 0;
}

void CSoftwareLibrary::End() {
  if (!m_ok) return;
  // Only polygons and outlines wait for End, as their vertex count is open. The other types are
  // drawn from AddVertex as they fill up, so an incomplete last triangle or quad is never drawn.
  if (m_type == PRIM_POLYGON)
    FlushPolygon(m_count);
  else if (m_type == PRIM_OUTLINE)
    FlushOutline(m_count);
}

void CSoftwareLibrary::TexImage(int32_t, int32_t width, int32_t height, uint32_t format,
                                const uint8_t* pixels) {
  // Handle 0 means "no texture" and never takes an image.
  if (!m_ok || m_bound == 0) return;
  const uintptr_t* e = Entry(m_bound);
  if (!e || *e == 0) return;
  PixelFormat f;
  switch (format & 15) {
    case TEX_OPAQUE: f = m_device->Format(); break;
    case TEX_ALPHA: f = format_4444(); break;
    default: return;  // no other kind of texture exists
  }
  CSurface* s = TakeRecycledSurface(width, height, f, 0);
  if (!s) {
    s = new CMemorySurface(this, width, height, f);
    // On failure the bound entry keeps what it had, because StoreTexture has not run yet.
    if (!s->IsOk()) {
      delete s;
      return;
    }
  }
  StoreTexture(m_bound, s);
  if (pixels) s->Upload(pixels);
}

void CSoftwareLibrary::Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (!m_ok) return;
  m_current.r = r, m_current.g = g, m_current.b = b, m_current.a = a;
}

void CSoftwareLibrary::Color3(uint8_t r, uint8_t g, uint8_t b) {
  if (!m_ok) return;
  m_current.r = r, m_current.g = g, m_current.b = b;
}

void CSoftwareLibrary::ColorPacked(uint32_t w) {
  if (!m_ok) return;
  // The low byte is alpha, then red, green and blue: 0x80402010 gives a = 0x10, r = 0x20, g =
  // 0x40, b = 0x80.
  m_current.a = (uint8_t)w, m_current.r = (uint8_t)(w >> 8);
  m_current.g = (uint8_t)(w >> 16), m_current.b = (uint8_t)(w >> 24);
}

void CSoftwareLibrary::TexCoord4(float u0, float v0, float, float) {
  if (!m_ok) return;
  m_current.u = u0, m_current.v = v0;
}

void CSoftwareLibrary::TexCoord2(float u, float v) {
  if (!m_ok) return;
  m_current.u = u, m_current.v = v;
}

void CSoftwareLibrary::Vertex3(float x, float y, float z) {
  if (!m_ok) return;
  bool finite = std::isfinite(z);
  m_current.x = to_int(x, kMaxCoord, &finite);
  m_current.y = to_int(y, kMaxCoord, &finite);
  // Kept as a float here; the flush clamps it when it converts to an integer depth.
  m_current.z = z;
  m_current.finite = finite;
  AddVertex();
}

void CSoftwareLibrary::Vertex3i(int32_t x, int32_t y, int32_t z) {
  if (!m_ok) return;
  m_current.x = x, m_current.y = y, m_current.z = (float)z;
  m_current.finite = true;
  AddVertex();
}

void CSoftwareLibrary::Vertex2(float x, float y) {
  if (!m_ok) return;
  // The two-coordinate forms reuse the depth of the last three-coordinate vertex, so that old
  // value must be checked again.
  bool finite = std::isfinite(m_current.z);
  m_current.x = to_int(x, kMaxCoord, &finite);
  m_current.y = to_int(y, kMaxCoord, &finite);
  m_current.finite = finite;
  AddVertex();
}

void CSoftwareLibrary::Vertex2i(int32_t x, int32_t y) {
  if (!m_ok) return;
  m_current.x = x, m_current.y = y;
  m_current.finite = std::isfinite(m_current.z);
  AddVertex();
}

void CSoftwareLibrary::AddVertex() {
  switch (m_type) {
    case PRIM_TRIANGLES:
      m_vertices[m_count++] = m_current;
      if (m_count == 3) {
        FlushPolygon(3);
        m_count = 0;
      }
      break;
    case PRIM_TRIANGLE_STRIP:
      m_vertices[m_count++] = m_current;
      if (m_count == 3) {
        FlushPolygon(3);
        // The last two vertices start the next triangle: A, B, C, D draws ABC, then BCD. The
        // vertex order is not swapped on alternate triangles.
        m_vertices[0] = m_vertices[1];
        m_vertices[1] = m_vertices[2];
        m_count = 2;
      }
      break;
    case PRIM_TRIANGLE_FAN:
      m_vertices[m_count++] = m_current;
      if (m_count == 3) {
        FlushPolygon(3);
        // Slot 0 keeps the hub of the fan: A, B, C, D draws ABC, then ACD.
        m_vertices[1] = m_vertices[2];
        m_count = 2;
      }
      break;
    case PRIM_QUADS:
      m_vertices[m_count++] = m_current;
      if (m_count == 4) {
        FlushPolygon(4);
        m_count = 0;
      }
      break;
    default:
      // A polygon holds at most 15 vertices; further ones are dropped rather
      // than written past the buffer.
      if (m_count < kSoftPolygonMax) m_vertices[m_count++] = m_current;
      break;
  }
}

namespace {
// Rejects a polygon whose bounding box lies wholly outside the clip.
bool outside_clip(const RasterVertex* v, int32_t n, const ClipRect& c) {
  int32_t minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
  for (int32_t i = 1; i < n; ++i) {
    minX = std::min(minX, v[i].x), maxX = std::max(maxX, v[i].x);
    minY = std::min(minY, v[i].y), maxY = std::max(maxY, v[i].y);
  }
  // Clip edges are inclusive: with x1 = 639, a polygon starting at x = 639 is kept and one
  // starting at 640 is rejected.
  return c.x0 > maxX || c.y0 > maxY || c.x1 < minX || c.y1 < minY;
}

// Needs a finite z, since a NaN would pass through the clamp; the flushes drop non-finite vertices
// before calling this.
inline int32_t depth_of(float z) {
  return (int32_t)std::clamp(z, -kMaxCoord, kMaxCoord);
}
}  // namespace

void CSoftwareLibrary::FlushPolygon(int32_t n) {
  if (!m_ok || !m_inScene || n < 3) return;
  // Leaves room in the 16 slots of rv for the closing copy of the first vertex at rv[n].
  n = std::min<int32_t>(n, kSoftPolygonMax);
  for (int32_t i = 0; i < n; ++i)
    if (!m_vertices[i].finite) return;
  if (g_rasterOwner != this) SetUpRasterizer();

  const CMemorySurface* tex = nullptr;
  // A reserved handle that has no image yet counts as untextured.
  if (const uintptr_t* e = Entry(m_bound); e && *e != 0 && *e != kReserved)
    tex = static_cast<const CMemorySurface*>(reinterpret_cast<CSurface*>(*e));
  const bool textured = tex != nullptr;
  if (textured) {
    const int32_t w = tex->Width();
    // Width must be a power of two for the mask and shift to address texels: 256 gives mask 255
    // and shift 8.
    const int32_t shift = w > 0 ? __builtin_ctz((uint32_t)w) : 0;
    rast_set_texture(reinterpret_cast<const uint16_t*>(tex->Pixels()), w - 1, shift,
                     tex->Format().alphaBits != 0, tex->Height() - 1);
  }

  RasterVertex rv[kSoftVertexSlots];
  bool translucent = false;
  for (int32_t i = 0; i < n; ++i) {
    const SoftVertex& s = m_vertices[i];
    RasterVertex& r = rv[i];
    r.x = s.x;
    r.y = s.y;
    r.depth = depth_of(s.z);
    if (textured) {
      // Non-finite texture coordinates only matter on a textured face.
      if (!std::isfinite(s.u) || !std::isfinite(s.v)) return;
      r.u = fixed_texel(tex->Width(), s.u);
      r.v = fixed_texel(tex->Height(), s.v);
      // A textured face is lit by brightness alone, so the vertex hue is lost. The weights sum to
      // 100, keeping the result within 0..255: r = 200, g = 100, b = 0 gives 14300 / 100 = 143,
      // placed in bits 16 to 23.
      r.color = (uint32_t)((54 * s.r + 35 * s.g + 11 * s.b) / 100) << 16;
    } else {
      r.u = r.v = 0;
      r.color = (uint32_t)s.b << 24 | (uint32_t)s.g << 16 | (uint32_t)s.r << 8;
    }
    r.alpha = s.a;
    // One vertex below 240 sends the whole face down the translucent path; alpha from 240 up
    // counts as opaque.
    if (s.a < 240) translucent = true;
  }
  rv[n] = rv[0];

  ClipRect clip;
  m_device->GetClipRect(&clip);
  if (outside_clip(rv, n, clip)) return;
  rast_set_clip(clip.x0, clip.y0, clip.x1, clip.y1);
  // The flags outlive this call in the rasterizer, so each is set or cleared for every polygon
  // rather than only switched on.
  if (m_state & STATE_INTERLACE)
    rast_set_flags(RAST_FLAG_INTERLACE);
  else
    rast_clear_flags(RAST_FLAG_INTERLACE);
  if (m_state & STATE_ADDITIVE)
    rast_set_flags(RAST_FLAG_ADDITIVE);
  else
    rast_clear_flags(RAST_FLAG_ADDITIVE);

  if (!translucent)
    textured ? rast_textured(rv, n) : rast_gouraud(rv, n);
  else
    textured ? rast_textured_alpha(rv, n) : rast_additive(rv, n);
}

// Takes the same route as an untextured translucent polygon, but ignores the bound texture and the
// vertices' own alpha, using a fixed 64.
void CSoftwareLibrary::FlushOutline(int32_t n) {
  if (!m_ok || !m_inScene || n < 3) return;
  n = std::min<int32_t>(n, kSoftPolygonMax);
  for (int32_t i = 0; i < n; ++i)
    if (!m_vertices[i].finite) return;
  if (g_rasterOwner != this) SetUpRasterizer();
  RasterVertex rv[kSoftVertexSlots];
  for (int32_t i = 0; i < n; ++i) {
    const SoftVertex& s = m_vertices[i];
    rv[i] = RasterVertex{s.x, s.y, depth_of(s.z), 0, 0,
                         (uint32_t)s.b << 24 | (uint32_t)s.g << 16 | (uint32_t)s.r << 8, 64};
  }
  rv[n] = rv[0];
  ClipRect clip;
  m_device->GetClipRect(&clip);
  if (outside_clip(rv, n, clip)) return;
  rast_set_clip(clip.x0, clip.y0, clip.x1, clip.y1);
  if (m_state & STATE_INTERLACE)
    rast_set_flags(RAST_FLAG_INTERLACE);
  else
    rast_clear_flags(RAST_FLAG_INTERLACE);
  rast_additive(rv, n);
}
