/*
 * Manages texture handles and the surfaces behind them, and creates plain memory surfaces. A
 * handle is a page number times the page size plus an index, and its entry holds 0 when free,
 * kReserved when handed out without an image, or a surface pointer. GenTextures reserves handles,
 * StoreTexture attaches surfaces, and deleting or replacing a texture moves its surface to a
 * recycled list, from which TakeRecycledSurface can reuse it. The library owns a surface in either
 * place, so it must never sit in two at once.
 */
#include "gfx3d/graphics_library.h"

#include <algorithm>

#include "gfx3d/surface.h"

CGraphicsLibrary::CGraphicsLibrary(CDisplayDevice* device) : m_device(device) {
  // Copies the addresses of the tables, not their contents, so the device must outlive any use of
  // them.
  if (device)
    for (int i = 0; i < 4; ++i) m_shade[i] = device->ShadeTable(i);
  m_pages[0] = new uintptr_t[kTexturePageSize]();
  m_pages[0][0] = kReserved;
}

// Everything held goes, whatever the flag says.
CGraphicsLibrary::~CGraphicsLibrary() {
  FlushRecycledSurfaces();
  for (auto& page : m_pages) {
    if (!page) continue;
    for (int32_t i = 0; i < kTexturePageSize; ++i)
      if (page[i] != 0 && page[i] != kReserved) delete reinterpret_cast<CSurface*>(page[i]);
    delete[] page;
    page = nullptr;
  }
}

// Null pixels skip the upload. Without a device the format keeps its zero fields. The result goes
// to the caller and is not entered in the handle table here.
CSurfaceRef* CGraphicsLibrary::CreateSurface(int32_t width, int32_t height,
                                             const uint8_t* pixels) {
  if (!m_ok) return nullptr;
  PixelFormat format;
  if (m_device) format = m_device->Format();
  auto* ref = new CSurfaceRef(this, width, height, format, SURFACE_MEMORY);
  if (!ref->IsOk() || (pixels && !ref->Upload(pixels))) {
    delete ref;
    return nullptr;
  }
  return ref;
}

void CGraphicsLibrary::FlushRecycledSurfaces() {
  while (m_recycled) {
    RecycledNode* n = m_recycled;
    // Unlinked before the deletes, so the list head never points at a freed node.
    m_recycled = n->next;
    delete n->surface;
    delete n;
  }
}

uint16_t* CGraphicsLibrary::GetFrameBuffer() { return nullptr; }

// There is no depth buffer to hand out here.
bool CGraphicsLibrary::LockDepthBuffer(uint16_t** values, int32_t* pitch) {
  if (values) *values = nullptr;
  if (pitch) *pitch = 0;
  return false;
}

void CGraphicsLibrary::UnlockDepthBuffer() {}

void CGraphicsLibrary::Enable(uint32_t bits) {
  if (m_ok) m_state |= bits;
}

void CGraphicsLibrary::Disable(uint32_t bits) {
  if (m_ok) m_state &= ~bits;
}

// Returns the address of the slot, which may still hold 0 or kReserved, so callers test its
// content as well as the null.
uintptr_t* CGraphicsLibrary::Entry(int32_t handle) const {
  if (handle < 0 || handle >= kTextureHandles) return nullptr;
  uintptr_t* page = m_pages[handle / kTexturePageSize];
  return page ? &page[handle % kTexturePageSize] : nullptr;
}

// Free entries in existing pages are used up before new pages are made. If 1 to 9 are taken, 5 is
// deleted and page 0 has room, asking for two handles gives 5 and 10. Once all pages are full, the
// rest of the array is left unwritten.
void CGraphicsLibrary::GenTextures(int32_t count, int32_t* handles) {
  if (!m_ok || !handles || count < 1) return;
  int32_t written = 0;
  for (int32_t p = 0; p < kTexturePages && written < count; ++p) {
    if (!m_pages[p]) continue;
    for (int32_t i = 0; i < kTexturePageSize && written < count; ++i)
      if (m_pages[p][i] == 0) {
        m_pages[p][i] = kReserved;
        handles[written++] = p * kTexturePageSize + i;
      }
  }
  // Page 0 exists from the constructor on, so a page made here cannot yield handle 0.
  for (int32_t p = 0; p < kTexturePages && written < count; ++p) {
    if (m_pages[p]) continue;
    m_pages[p] = new uintptr_t[kTexturePageSize]();
    for (int32_t i = 0; i < kTexturePageSize && written < count; ++i) {
      m_pages[p][i] = kReserved;
      handles[written++] = p * kTexturePageSize + i;
    }
  }
}

void CGraphicsLibrary::FreeEmptyPages(bool keepPage0) {
  for (int32_t p = keepPage0 ? 1 : 0; p < kTexturePages; ++p) {
    uintptr_t* page = m_pages[p];
    if (page && std::all_of(page, page + kTexturePageSize, [](uintptr_t e) { return e == 0; })) {
      delete[] page;
      m_pages[p] = nullptr;
    }
  }
}

void CGraphicsLibrary::DeleteTextures(int32_t count, const int32_t* handles) {
  if (!m_ok || !handles) return;
  for (int32_t k = 0; k < count; ++k) {
    // Handle 0 means "no texture" and stays reserved, so it is never handed out.
    if (handles[k] == 0) continue;
    // A handle listed twice does no harm: its entry is 0 the second time, and pages are freed only
    // after the loop.
    uintptr_t* e = Entry(handles[k]);
    if (!e) continue;
    if (*e != 0 && *e != kReserved) RecycleSurface(reinterpret_cast<CSurface*>(*e));
    *e = 0;
  }
  // Page 0 is examined too, but its reserved first entry keeps it from counting as empty.
  FreeEmptyPages(false);
}

void CGraphicsLibrary::DeleteAllTextures() {
  if (!m_ok) return;
  for (auto* page : m_pages) {
    if (!page) continue;
    for (int32_t i = 0; i < kTexturePageSize; ++i) {
      if (page[i] != 0 && page[i] != kReserved) RecycleSurface(reinterpret_cast<CSurface*>(page[i]));
      page[i] = 0;
    }
  }
  // The loop has cleared the reserved entry of page 0 as well, so the page must be kept
  // explicitly. Otherwise the next line would write through a null pointer.
  FreeEmptyPages(true);
  m_pages[0][0] = kReserved;
  m_bound = m_bound2 = 0;
}

void CGraphicsLibrary::BindTexture(int32_t handle) {
  if (!m_ok) return;
  const uintptr_t* e = Entry(handle);
  // A reserved handle can be bound before it has an image, and 0 passes because its entry is
  // reserved. A free or invalid handle leaves the old binding.
  if (e && *e != 0) m_bound = handle;
}

void CGraphicsLibrary::BindTexture2(int32_t handle) {
  if (!m_ok) return;
  const uintptr_t* e = Entry(handle);
  if (e && *e != 0) m_bound2 = handle;
}

CSurface* CGraphicsLibrary::GetTexture(int32_t handle) {
  if (!m_ok) return nullptr;
  const uintptr_t* e = Entry(handle);
  if (!e || *e == 0 || *e == kReserved) return nullptr;
  return reinterpret_cast<CSurface*>(*e);
}

void CGraphicsLibrary::Unused32(uint32_t) {}

// Takes ownership in every case: with a handle out of range or on an absent page, the surface is
// deleted at once.
void CGraphicsLibrary::StoreTexture(int32_t handle, CSurface* surface) {
  uintptr_t* e = Entry(handle);
  if (!e) {
    delete surface;
    return;
  }
  // An image put over another keeps the old surface for reuse rather than
  // losing it.
  if (*e != 0 && *e != kReserved && *e != reinterpret_cast<uintptr_t>(surface))
    RecycleSurface(reinterpret_cast<CSurface*>(*e));
  *e = reinterpret_cast<uintptr_t>(surface);
}

// Hands the first match over to the caller, who then owns it. Of the pixel format only the alpha
// bit count is compared.
CSurface* CGraphicsLibrary::TakeRecycledSurface(int32_t width, int32_t height,
                                                const PixelFormat& format, uint32_t usage) {
  // Walking the links rather than the nodes lets the head and a middle node be removed in the same
  // way.
  for (RecycledNode** link = &m_recycled; *link; link = &(*link)->next) {
    CSurface* s = (*link)->surface;
    if (s->Width() == width && s->Height() == height &&
        s->Format().alphaBits == format.alphaBits && s->UsageFlags() == usage) {
      RecycledNode* n = *link;
      *link = n->next;
      delete n;
      return s;
    }
  }
  return nullptr;
}

// Appends at the tail, so the search above finds the oldest match first. The list has no limit and
// grows until surfaces are taken or flushed.
void CGraphicsLibrary::RecycleSurface(CSurface* surface) {
  RecycledNode** link = &m_recycled;
  while (*link) link = &(*link)->next;
  *link = new RecycledNode{nullptr, surface};
}

int32_t CGraphicsLibrary::RecycledCount() const {
  int32_t n = 0;
  for (const RecycledNode* p = m_recycled; p; p = p->next) ++n;
  return n;
}
