/*
 * Keeps the state common to surfaces (size, pixel format, colour key) and a facade that owns at
 * most one CMemorySurface and forwards its calls to it. The facade's constructor settles whether a
 * surface exists; after that each forwarded call tests m_ok and the pointer first. Calls that
 * return bool give false when nothing was forwarded, and the void ones do nothing.
 */
#include "gfx3d/surface.h"

#include "gfx3d/memory_surface.h"

CSurface::CSurface(int32_t width, int32_t height, const PixelFormat& format)
    : m_width(width), m_height(height), m_format(format) {}

CSurface::~CSurface() = default;

PixelFormat* CSurface::GetPixelFormat(PixelFormat* out) const {
  // A null out is accepted and handed straight back.
  if (out) *out = m_format;
  return out;
}

void CSurface::SetColorKey(uint32_t key) {
  if (m_ok) m_colorKey = key;
}

void CSurface::EnableColorKey(bool on) {
  if (m_ok) m_colorKeyOn = on;
}

CSurfaceRef::CSurfaceRef(CGraphicsLibrary* library, int32_t width, int32_t height,
                         const PixelFormat& format, int32_t type)
    : m_type(type) {
  // SURFACE_NONE passes both branches: m_surface stays null and no error is raised, so an empty
  // facade is a valid state.
  if (type == SURFACE_MEMORY) {
    m_surface = new CMemorySurface(library, width, height, format);
  } else if (type != SURFACE_NONE) {
    gfx_print_error("ERROR: Undefined surface type!\n");
    m_ok = false;
    gfx_set_error();
    return;
  }
  // A constructor cannot return failure, so the new object is asked instead. Clearing the pointer
  // after the delete keeps the destructor from deleting it twice.
  if (m_surface && !m_surface->IsOk()) {
    gfx_print_error("ERROR: Can't create surface!\n");
    delete m_surface;
    m_surface = nullptr;
    m_ok = false;
  }
}

CSurfaceRef::~CSurfaceRef() { delete m_surface; }

// A facade of type 0 holds no surface: it forwards nothing.
#define SURFACE_OK (m_ok && m_surface)

bool CSurfaceRef::Upload(const uint8_t* pixels) { return SURFACE_OK && m_surface->Upload(pixels); }
bool CSurfaceRef::SetDepthMap(const uint16_t* values) {
  return SURFACE_OK && m_surface->SetDepthMap(values);
}
bool CSurfaceRef::SetAlphaMap(const uint8_t* levels) {
  return SURFACE_OK && m_surface->SetAlphaMap(levels);
}
bool CSurfaceRef::Lock(void** pixels) {
  // The surface's Lock needs a place for the pitch; this local takes it and is dropped.
  int32_t pitch = 0;
  return SURFACE_OK && m_surface->Lock(pixels, &pitch);
}
void CSurfaceRef::Unlock() {
  if (SURFACE_OK) m_surface->Unlock();
}
bool CSurfaceRef::LockDepth(uint16_t** values) {
  int32_t pitch = 0;
  return SURFACE_OK && m_surface->LockDepth(values, &pitch);
}
void CSurfaceRef::UnlockDepth() {
  if (SURFACE_OK) m_surface->UnlockDepth();
}
void CSurfaceRef::DrawShaded(int32_t x, int32_t y, float factor) {
  if (SURFACE_OK) m_surface->DrawShaded(x, y, factor);
}
void CSurfaceRef::Unused4(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (SURFACE_OK) m_surface->Unused4(a, b, c, d);
}
void CSurfaceRef::Draw(int32_t x, int32_t y) {
  if (SURFACE_OK) m_surface->Draw(x, y);
}
void CSurfaceRef::DrawBlended(int32_t x, int32_t y, float opacity) {
  if (SURFACE_OK) m_surface->DrawBlended(x, y, opacity);
}
void CSurfaceRef::Grab(int32_t x, int32_t y) {
  if (SURFACE_OK) m_surface->Grab(x, y);
}
void CSurfaceRef::SetColorKey(uint32_t key) {
  if (SURFACE_OK) m_surface->SetColorKey(key);
}
void CSurfaceRef::EnableColorKey(bool on) {
  if (SURFACE_OK) m_surface->EnableColorKey(on);
}
