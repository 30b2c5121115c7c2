/*
 * Picks one graphics back-end at construction and passes drawing calls on to it. A failed
 * construction leaves m_library null and m_ok false, and the forwarding methods test m_ok before
 * they touch the pointer, so a failed renderer turns calls into no-ops and results into null or
 * false. Nothing is buffered or reordered here, so the order of calls, such as a vertex's colour
 * and texture coordinates before the vertex itself, is up to the caller.
 */
#include "gfx3d/renderer.h"

#include "gfx3d/d3d/direct3d_library.h"
#include "gfx3d/software_library.h"

// m_type keeps the requested value even when construction fails, so Type() says nothing about
// success.
CRenderer::CRenderer(CDisplayRef* display, int32_t type, const uint8_t* device)
    : m_display(display), m_type(type) {
  if (!display || !display->IsOk()) {
    Fail("ERROR: Unable to use this device!\n");
    return;
  }
  switch (type) {
    case RENDERER_DIRECT3D:
      // This test comes before the allocation, so Fail has no library to delete on this path.
      if (display->Mode() != DEVICE_DIRECTDRAW) {
        Fail("ERROR: Can't use Direct3D with window mode device!\n");
        return;
      }
      m_library = new CDirect3DLibrary(display->Device(), device);
      // A back-end reports failure through its own status, so it is built first and asked
      // afterwards; Fail then deletes it.
      if (!m_library->IsOk()) Fail("ERROR: Can't create Direct3D graphics library!\n");
      return;
    case RENDERER_OPENGL:
      m_library = new COpenGLLibrary();
      if (!m_library->IsOk()) Fail("ERROR: Can't create OpenGL graphics library!\n");
      return;
    case RENDERER_SOFTWARE:
      m_library = new CSoftwareLibrary(display->Device());
      if (!m_library->IsOk()) Fail("ERROR: Can't create software graphics library!\n");
      return;
    default:
      Fail("ERROR: Undefined renderer type!\n");
  }
}

// Ownership passes with the call even on failure: a library that is not ok is deleted here, so the
// caller must not use or delete it afterwards. Unlike Fail, this path prints nothing and does not
// call gfx_set_error. The display is stored unchecked, and type -1 matches none of the RENDERER_
// values.
CRenderer::CRenderer(CDisplayRef* display, CGraphicsLibrary* library)
    : m_display(display), m_library(library), m_type(-1) {
  if (!library || !library->IsOk()) {
    delete m_library;
    m_library = nullptr;
    m_ok = false;
  }
}

// May run before a library exists, since deleting a null pointer does nothing.
void CRenderer::Fail(const char* message) {
  // The message goes in as an argument, so a percent sign in it would not be read as a format.
  gfx_print_error("%s", message);
  delete m_library;
  m_library = nullptr;
  m_ok = false;
  gfx_set_error();
}

// The library goes whatever the flag says.
CRenderer::~CRenderer() { delete m_library; }

CSurfaceRef* CRenderer::CreateSurface(int32_t width, int32_t height, const uint8_t* pixels) {
  return m_ok ? m_library->CreateSurface(width, height, pixels) : nullptr;
}
void CRenderer::FlushRecycledSurfaces() {
  if (m_ok) m_library->FlushRecycledSurfaces();
}
uint16_t* CRenderer::GetFrameBuffer() { return m_ok ? m_library->GetFrameBuffer() : nullptr; }
// On a failed renderer this returns false before values and pitch are written, so they may be read
// only after a true result.
bool CRenderer::LockDepthBuffer(uint16_t** values, int32_t* pitch) {
  return m_ok && m_library->LockDepthBuffer(values, pitch);
}
void CRenderer::UnlockDepthBuffer() {
  if (m_ok) m_library->UnlockDepthBuffer();
}
void CRenderer::SetClearColor(uint8_t r, uint8_t g, uint8_t b) {
  if (m_ok) m_library->SetClearColor(r, g, b);
}
void CRenderer::Clear(uint32_t bits) {
  if (m_ok) m_library->Clear(bits);
}
bool CRenderer::BeginScene() { return m_ok && m_library->BeginScene(); }
void CRenderer::EndScene() {
  if (m_ok) m_library->EndScene();
}
void CRenderer::Present() {
  if (m_ok) m_library->Present();
}
void CRenderer::EvictTextures() {
  if (m_ok) m_library->EvictTextures();
}
void CRenderer::Enable(uint32_t bits) {
  if (m_ok) m_library->Enable(bits);
}
void CRenderer::Disable(uint32_t bits) {
  if (m_ok) m_library->Disable(bits);
}
// The scene passes 3 for the four corners of a sprite, 4 for a clipped face and 5 for a face whose
// material is outlined.
void CRenderer::Begin(int32_t type) {
  if (m_ok) m_library->Begin(type);
}
void CRenderer::End() {
  if (m_ok) m_library->End();
}
// On a failed renderer the handles array is left as it was, so a caller that reads it regardless
// should fill it beforehand.
void CRenderer::GenTextures(int32_t count, int32_t* handles) {
  if (m_ok) m_library->GenTextures(count, handles);
}
void CRenderer::DeleteTextures(int32_t count, const int32_t* handles) {
  if (m_ok) m_library->DeleteTextures(count, handles);
}
void CRenderer::DeleteAllTextures() {
  if (m_ok) m_library->DeleteAllTextures();
}
void CRenderer::BindTexture(int32_t handle) {
  if (m_ok) m_library->BindTexture(handle);
}
void CRenderer::BindTexture2(int32_t handle) {
  if (m_ok) m_library->BindTexture2(handle);
}
void CRenderer::TexImage(int32_t level, int32_t width, int32_t height, uint32_t format,
                         const uint8_t* pixels) {
  if (m_ok) m_library->TexImage(level, width, height, format, pixels);
}
CSurface* CRenderer::GetTexture(int32_t handle) {
  return m_ok ? m_library->GetTexture(handle) : nullptr;
}
void CRenderer::Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (m_ok) m_library->Color(r, g, b, a);
}
void CRenderer::Color3(uint8_t r, uint8_t g, uint8_t b) {
  if (m_ok) m_library->Color3(r, g, b);
}
void CRenderer::ColorPacked(uint32_t word) {
  if (m_ok) m_library->ColorPacked(word);
}
void CRenderer::TexCoord4(float u0, float v0, float u1, float v1) {
  if (m_ok) m_library->TexCoord4(u0, v0, u1, v1);
}
void CRenderer::TexCoord2(float u, float v) {
  if (m_ok) m_library->TexCoord2(u, v);
}
// The scene hands over x and y already projected to the screen, while z is still the depth in view
// space.
void CRenderer::Vertex3(float x, float y, float z) {
  if (m_ok) m_library->Vertex3(x, y, z);
}
void CRenderer::Vertex3i(int32_t x, int32_t y, int32_t z) {
  if (m_ok) m_library->Vertex3i(x, y, z);
}
void CRenderer::Vertex2(float x, float y) {
  if (m_ok) m_library->Vertex2(x, y);
}
void CRenderer::Vertex2i(int32_t x, int32_t y) {
  if (m_ok) m_library->Vertex2i(x, y);
}
void CRenderer::Unused32(uint32_t value) {
  if (m_ok) m_library->Unused32(value);
}
void CRenderer::SetFogColor(uint8_t r, uint8_t g, uint8_t b) {
  if (m_ok) m_library->SetFogColor(r, g, b);
}
void CRenderer::SetFogDensity(float density) {
  if (m_ok) m_library->SetFogDensity(density);
}
void CRenderer::SetFogStart(float start) {
  if (m_ok) m_library->SetFogStart(start);
}
void CRenderer::SetFogEnd(float end) {
  if (m_ok) m_library->SetFogEnd(end);
}
