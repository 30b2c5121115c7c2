/*
 * Draws through the Direct3D layer into a display device's back buffer. The constructor builds the
 * depth buffer, the 3D device and the shared format tables, and chooses one opaque and one alpha
 * texture format for TexImage. Colour and texture coordinate calls only change the current vertex;
 * a vertex call then copies it into the buffer that Begin emptied, and End sends the buffer to the
 * device. Drawing belongs between BeginScene and EndScene. After a failed construction m_ok is
 * false and the drawing calls do nothing. The enumerator finds the device records that such a
 * library is built from.
 */
#include "gfx3d/d3d/direct3d_library.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gfx3d/d3d/texture_surface.h"
#include "gfx3d/display_device.h"

namespace {
// The enumeration callbacks append to this table, so its counts are reset before each listing.
// m_opaqueFormat and m_alphaFormat are positions in it and belong to the contents of the
// construction that chose them.
Direct3DFormatTables g_tables;

// Render states are passed as 32-bit integers, so a float goes over as its bit pattern, not
// converted: 0.5f becomes 0x3F000000, where a cast would give 0.
uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// Answers false without storing once the 16 places are taken, which ends the listing. The
// constructor uses only the first entry.
bool add_depth_format(const DDPixelFormat& f, void*) {
  if (g_tables.depthCount >= kD3DMaxFormats) return false;
  g_tables.depth[g_tables.depthCount++] = f;
  return true;
}

// The index of the mask's lowest set bit, and the number of set bits.
uint8_t shift_of(uint32_t mask) { return mask ? (uint8_t)std::countr_zero(mask) : 0; }
uint8_t count_of(uint32_t mask) { return (uint8_t)std::popcount(mask); }

// Keeps only formats whose colour masks describe a pixel of at least 16 bits; the rest are passed
// over with true so that the listing goes on. A 16-bit format with masks F800, 07E0 and 001F
// becomes red 5 bits at shift 11, green 6 at 5 and blue 5 at 0.
bool add_texture_format(const DDPixelFormat& f, void*) {
  if (g_tables.textureCount >= kD3DMaxFormats) return true;
  if (f.flags & (DDPF_LUMINANCE | DDPF_BUMPDUDV | DDPF_FOURCC)) return true;
  if (f.bitCount < 16) return true;
  PixelFormat p;
  p.bits = f.bitCount;
  p.redBits = count_of(f.redMask), p.redShift = shift_of(f.redMask);
  p.greenBits = count_of(f.greenMask), p.greenShift = shift_of(f.greenMask);
  p.blueBits = count_of(f.blueMask), p.blueShift = shift_of(f.blueMask);
  // The alpha mask has a meaning only under this flag, so it is not read without it.
  if (f.flags & DDPF_ALPHAPIXELS)
    p.alphaBits = count_of(f.alphaMask), p.alphaShift = shift_of(f.alphaMask);
  // Both records go to the same position: one index gives TexImage the device's description and
  // the matching pixel layout.
  g_tables.texture[g_tables.textureCount] = f;
  g_tables.texturePixel[g_tables.textureCount] = p;
  ++g_tables.textureCount;
  return true;
}

// Only the diagonal is written; the other elements rely on D3DMatrix starting out as zeros.
D3DMatrix identity() {
  D3DMatrix m;
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}
}  // namespace

const Direct3DFormatTables& d3d_format_tables() { return g_tables; }

// Every step uses what the earlier ones made, so a failure calls Fail and returns at once. The
// object still exists then, and its owner has to ask IsOk before using it.
CDirect3DLibrary::CDirect3DLibrary(CDisplayDevice* device, const uint8_t* record)
    : CGraphicsLibrary(device) {
  if (!m_ok) return;
  OsD3DLayer* layer = os_d3d_layer();
  auto* dd = dynamic_cast<CDirectDrawDevice*>(device);
  m_dd = dd ? dd->DDraw() : nullptr;
  // m_dd and m_back stay the property of the display device; this class borrows them and releases
  // neither.
  m_back = dd && dd->Flipping() ? dd->BackSurface() : nullptr;
  if (layer->QueryDirect3D(m_dd, &m_d3d) != D3D_OK || !m_d3d) {
    m_d3d = nullptr;
    Fail("ERROR: Can't get IDirect3D3 interface!\n");
    return;
  }
  g_tables.depthCount = 0;
  if (m_d3d->EnumZBufferFormats(record, add_depth_format, nullptr) != D3D_OK) {
    Fail("ERROR: Can't get Z-Buffer formats!\n");
    return;
  }
  if (g_tables.depthCount == 0) {
    Fail("ERROR: Can't found any supported Z-Buffer format!\n");
    return;
  }
  // The depth buffer has to match the size of the back buffer it is attached to, so it takes the
  // device's width and height. The first listed depth format is used.
  DDSurfaceDesc2 zdesc;
  zdesc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  zdesc.caps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  zdesc.width = (uint32_t)device->Width();
  zdesc.height = (uint32_t)device->Height();
  zdesc.pixelFormat = g_tables.depth[0];
  if (layer->CreateSurface(m_dd, zdesc, &m_depth) != D3D_OK || !m_depth) {
    m_depth = nullptr;
    Fail("ERROR: Can't create Z-Buffer!\n");
    return;
  }
  // The attachment comes before CreateDevice because a device takes up the depth buffer that its
  // target has at that moment. If it fails, the surface is released and cleared here, so that Fail
  // doesn't try to detach something that was never attached.
  if (layer->AddAttachedSurface(m_back, m_depth) != D3D_OK) {
    m_depth->Release();
    m_depth = nullptr;
    Fail("ERROR: Can't attache Z-Buffer to back surface!\n");
    return;
  }
  if (m_d3d->CreateDevice(record, m_back, &m_d3dDevice) != D3D_OK || !m_d3dDevice) {
    m_d3dDevice = nullptr;
    Fail("ERROR: Can't create Direct3D device!\n");
    return;
  }
  // The result of the enumeration is not looked at; an empty table is what counts as failure.
  g_tables.textureCount = 0;
  m_d3dDevice->EnumTextureFormats(add_texture_format, nullptr);
  if (g_tables.textureCount == 0) {
    Fail("ERROR: Can't found any supported texture format!\n");
    return;
  }

  // The clip volume keeps the screen's proportions: at 640 by 480, x runs from -1 to 1 and y from
  // 0.75 down over a height of 1.5. A viewport that can't be made is no failure; the pointer stays
  // null and later steps skip it.
  const float w = (float)device->Width(), h = (float)device->Height();
  if (m_d3d->CreateViewport(&m_viewport) == D3D_OK && m_viewport) {
    m_d3dDevice->AddViewport(m_viewport);
    D3DViewport2 vp;
    vp.width = (uint32_t)device->Width();
    vp.height = (uint32_t)device->Height();
    vp.clipX = -1.0f;
    vp.clipWidth = 2.0f;
    vp.clipY = h / w;
    vp.clipHeight = 2.0f * h / w;
    vp.minZ = 0.0f;
    vp.maxZ = 1.0f;
    m_viewport->SetViewport2(vp);
  } else {
    m_viewport = nullptr;
  }
  // The material is optional too. Without it the handle stays 0, and SetStates passes that on;
  // this is why the material is made before SetStates runs.
  if (m_d3d->CreateMaterial(&m_material) == D3D_OK && m_material) {
    D3DMaterial mat;
    mat.diffuse = mat.ambient = mat.specular = {1.0f, 1.0f, 1.0f, 0.0f};
    mat.power = 40.0f;
    mat.rampSize = 32;
    m_material->SetMaterial(mat);
    m_material->GetHandle(m_d3dDevice, &m_materialHandle);
  } else {
    m_material = nullptr;
  }

  // The first states are set inside a short scene of their own. If that scene doesn't begin, they
  // are set all the same and only EndScene is left out.
  m_inScene = true;
  if (m_d3dDevice->BeginScene() != D3D_OK) m_inScene = false;
  if (m_viewport) m_d3dDevice->SetCurrentViewport(m_viewport);
  SetStates();
  if (m_inScene) m_d3dDevice->EndScene();
  m_inScene = false;

  // The opaque choice is the widest format without alpha, the alpha choice
  // the one with the most alpha bits; ties keep the earlier.
  m_opaqueFormat = m_alphaFormat = 0;
  // Both choices start at entry 0. With the list 16-bit without alpha, 16-bit with 1 alpha bit,
  // 32-bit with 8 alpha bits, 32-bit without alpha, the opaque choice moves from 0 to 3 and the
  // alpha choice from 0 to 1 and then 2.
  for (int32_t i = 0; i < g_tables.textureCount; ++i) {
    const PixelFormat& p = g_tables.texturePixel[i];
    if (p.alphaBits == 0 && p.bits > g_tables.texturePixel[m_opaqueFormat].bits)
      m_opaqueFormat = i;
    if (p.alphaBits > 0 && p.alphaBits > g_tables.texturePixel[m_alphaFormat].alphaBits)
      m_alphaFormat = i;
  }
  // Allocated last, so a construction that failed leaves the pointer null and the destructor's
  // delete[] has nothing to do.
  m_vertices = new D3DTLVertex2[kD3DMaxVertices]();
}

// Gives the device its starting states. End and the two state methods later change some of them,
// so a new default for blending, depth, fog or texture stage 1 has to agree with what those
// methods set.
void CDirect3DLibrary::SetStates() {
  OsD3DDevice* d = m_d3dDevice;
  d->SetRenderState(D3DRS_CLIPPING, 1);
  d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR1);
  d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  d->SetRenderState(D3DRS_COLORVERTEX, 1);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  // Stage 0 multiplies the texture by the vertex colour, in colour and in alpha, so a white opaque
  // vertex shows the texture unchanged.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  // Stage 1 adds the second texture's colour to the result of stage 0, using the second pair of
  // texture coordinates. Its alpha operation is off, so the alpha of stage 0 is kept.
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_ZENABLE, 1);
  d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Pixels with an alpha of 8 or less are dropped before they reach the colour or depth buffer; 9
  // is the lowest that is drawn. Nearly invisible texels therefore don't hide what is drawn behind
  // them later.
  d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  d->SetRenderState(D3DRS_ALPHAREF, 8);
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  d->SetRenderState(D3DRS_TEXTUREPERSPECTIVE, 1);
  for (uint32_t stage = 0; stage < 2; ++stage) {
    d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFG_LINEAR);
    d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
  }
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  // This replaces the value set at the top of the method, so clipping is off once the states are
  // in place.
  d->SetRenderState(D3DRS_CLIPPING, 0);
  d->SetLightState(D3DLIGHTSTATE_MATERIAL, m_materialHandle);
  // Fog starts switched off. The start, end and density below equal the initial values of
  // m_fogStart, m_fogEnd and m_fogDensity, so device and fields agree from the beginning.
  d->SetRenderState(D3DRS_FOGENABLE, 0);
  d->SetRenderState(D3DRS_FOGCOLOR, m_background);
  d->SetRenderState(D3DRS_FOGSTART, fbits(0.5f));
  d->SetRenderState(D3DRS_FOGEND, fbits(1.0f));
  d->SetRenderState(D3DRS_FOGDENSITY, fbits(1.0f));
  d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
  d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  d->SetRenderState(D3DRS_RANGEFOGENABLE, 0);
}

// Whatever was made goes. The depth buffer is taken off the back buffer
// too, so that nothing of this library outlives it.
void CDirect3DLibrary::Fail(const char* message) {
  gfx_print_error("%s", message);
  m_ok = false;
  gfx_set_error();
  // The destructor still runs on a failed object, so each pointer is cleared after its release;
  // otherwise it would be released twice. The viewport and material need no care here, as they are
  // made after the last step that can fail.
  if (m_d3dDevice) m_d3dDevice->Release();
  m_d3dDevice = nullptr;
  if (m_depth) {
    os_d3d_layer()->DeleteAttachedSurface(m_back, m_depth);
    m_depth->Release();
    m_depth = nullptr;
  }
  if (m_d3d) m_d3d->Release();
  m_d3d = nullptr;
}

// Releases what the constructor made, users before the interface they came from. After Fail the
// pointers are null and nothing is released again.
CDirect3DLibrary::~CDirect3DLibrary() {
  delete[] m_vertices;
  if (m_material) m_material->Release();
  if (m_viewport) m_viewport->Release();
  if (m_d3dDevice) m_d3dDevice->Release();
  if (m_depth) {
    os_d3d_layer()->DeleteAttachedSurface(m_back, m_depth);
    m_depth->Release();
  }
  if (m_d3d) m_d3d->Release();
}

// After true the caller must call UnlockDepthBuffer. After false *values is not written. A lost
// surface is restored for the benefit of a later call, but this one still reports false.
bool CDirect3DLibrary::LockDepthBuffer(uint16_t** values, int32_t* pitch) {
  if (!m_ok || !m_depth) return false;
  void* p = nullptr;
  const int32_t r = m_depth->Lock(&p, pitch);
  if (r == D3D_OK) {
    if (values) *values = static_cast<uint16_t*>(p);
    return true;
  }
  if (r == DDERR_SURFACELOST) m_depth->Restore();
  return false;
}

void CDirect3DLibrary::UnlockDepthBuffer() {
  if (m_ok && m_depth) m_depth->Unlock();
}

// Red goes in the low byte, the order in which Clear takes the colour apart: 16, 32, 48 is stored
// as 0x00302010.
void CDirect3DLibrary::SetClearColor(uint8_t r, uint8_t g, uint8_t b) {
  if (m_ok) m_background = (uint32_t)b << 16 | (uint32_t)g << 8 | r;
}

// Fog and clear colour share one field, so setting either changes both. The device's fog colour
// follows only when EnableStates is next called with STATE_FOG.
void CDirect3DLibrary::SetFogColor(uint8_t r, uint8_t g, uint8_t b) { SetClearColor(r, g, b); }

// The colour is first turned into the display's own pixel value. Depth is filled with the largest
// value, the farthest, so the first thing drawn at any pixel passes the less-or-equal test.
void CDirect3DLibrary::Clear(uint32_t bits) {
  if (!m_ok) return;
  if (bits & CLEAR_COLOR)
    os_d3d_layer()->ColorFill(m_back, m_device->MakeColor(m_background & 255,
                                                          (m_background >> 8) & 255,
                                                          (m_background >> 16) & 255));
  if (bits & CLEAR_DEPTH) os_d3d_layer()->DepthFill(m_depth, 0xFFFFFFFFu);
}

bool CDirect3DLibrary::BeginScene() {
  if (!m_ok) return false;
  m_inScene = true;
  const int32_t r = m_d3dDevice->BeginScene();
  if (r != D3D_OK) {
    // A scene left open is ended; this frame reports that it did not begin.
    if (r == D3DERR_SCENE_IN_SCENE) m_d3dDevice->EndScene();
    m_inScene = false;
  }
  // The transforms are set even when the scene did not begin. With a right-angle view c is 1, and
  // the depth terms are about 1.0001 and -1.0001: a distance of 1 maps to depth 0 and 10000 maps
  // to 1.
  m_d3dDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, identity());
  const float fov = 1.5707963f, nearZ = 1.0f, farZ = 10000.0f;
  const float c = std::cos(fov / 2) / std::sin(fov / 2);
  D3DMatrix p;
  p.m[0][0] = p.m[1][1] = c;
  p.m[2][2] = farZ / (farZ - nearZ);
  p.m[2][3] = 1.0f;
  p.m[3][2] = -p.m[2][2] * nearZ;
  m_d3dDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, p);
  return m_inScene;
}

void CDirect3DLibrary::EndScene() {
  if (!m_ok || !m_inScene) return;
  // If the device refuses, m_inScene stays true, so another EndScene call tries again.
  if (m_d3dDevice->EndScene() == D3D_OK) m_inScene = false;
}

void CDirect3DLibrary::Present() {
  if (m_ok) m_device->Present();
}

void CDirect3DLibrary::EvictTextures() {
  if (m_ok) m_d3d->EvictManagedTextures();
}

// Only the type and count are reset. The current colour and coordinates carry over from the last
// primitive, and textures are looked up in End, so a binding made after Begin still counts.
void CDirect3DLibrary::Begin(int32_t type) {
  if (!m_ok) return;
  m_type = type;
  m_count = 0;
}

// Copies the whole current vertex, so a colour or coordinate set once applies to all vertices
// until it is changed. The count stops at INT32_MAX instead of overflowing.
void CDirect3DLibrary::AddVertex() {
  // The buffer holds a primitive's 256 vertices; later ones are counted but
  // not kept.
  if (m_count >= 0 && m_count < kD3DMaxVertices) m_vertices[m_count] = m_current;
  if (m_count < INT32_MAX) ++m_count;
}

void CDirect3DLibrary::End() {
  // Fewer than three vertices draw nothing, for outlines as well.
  if (!m_ok || m_count < 3) return;
  OsD3DDevice* d = m_d3dDevice;
  // The additive bit lives only in m_state and reaches the device here, so it is the state at End
  // that decides the blending of the whole primitive.
  d->SetRenderState(D3DRS_DESTBLEND,
                    (m_state & STATE_ADDITIVE) ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
  bool second = false;
  auto* first = dynamic_cast<CTextureSurface*>(GetTexture(m_bound));
  if (first) {
    d->SetTexture(0, first->Texture());
    // The second texture is looked at only when the first one exists. Stage 1 is set up again each
    // time because an earlier End may have switched it off.
    if (auto* tex2 = dynamic_cast<CTextureSurface*>(GetTexture(m_bound2))) {
      d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
      d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
      d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
      d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      d->SetTexture(1, tex2->Texture());
      second = true;
    }
  } else {
    d->SetTexture(0, nullptr);
  }
  // With its colour operation disabled, stage 1 is ignored, even if a texture from an earlier
  // primitive is still set there.
  if (!second) d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

  // m_count may be larger than the buffer, so only the vertices that were kept are drawn.
  const int32_t n = m_count < kD3DMaxVertices ? m_count : kD3DMaxVertices;
  switch (m_type) {
    case PRIM_TRIANGLES:
      // Leftover vertices that make no whole triangle are cut off: a full buffer of 256 draws 255,
      // which is 85 triangles.
      d->DrawPrimitive(D3DPT_TRIANGLELIST, kD3DVertexFormat, m_vertices, (uint32_t)(n - n % 3),
                       D3DDP_WAIT);
      break;
    case PRIM_TRIANGLE_STRIP:
      d->DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, m_vertices, (uint32_t)n,
                       D3DDP_WAIT);
      break;
    case PRIM_TRIANGLE_FAN:
    case PRIM_POLYGON:
      d->DrawPrimitive(D3DPT_TRIANGLEFAN, kD3DVertexFormat, m_vertices, (uint32_t)n, D3DDP_WAIT);
      break;
    case PRIM_QUADS:
      // Each group of four is drawn as its own fan. Ten vertices give two quads, and the last two
      // are left out.
      for (int32_t i = 0; i + 4 <= n; i += 4)
        d->DrawPrimitive(D3DPT_TRIANGLEFAN, kD3DVertexFormat, m_vertices + i, 4, D3DDP_WAIT);
      break;
    case PRIM_OUTLINE: {
      // Closed through a copy of the first vertex; the copy takes the last
      // place when the buffer is full.
      const int32_t k = n < kD3DMaxVertices ? n : kD3DMaxVertices - 1;
      m_vertices[k] = m_vertices[0];
      // VertexCount includes the closing vertex from here on.
      if (m_count < INT32_MAX) ++m_count;
      d->DrawPrimitive(D3DPT_LINESTRIP, kD3DVertexFormat, m_vertices, (uint32_t)(k + 1),
                       D3DDP_WAIT);
      break;
    }
    default:
      break;
  }
}

void CDirect3DLibrary::TexImage(int32_t, int32_t width, int32_t height, uint32_t format,
                                const uint8_t* pixels) {
  // Handle 0 means "no texture" and never takes an image.
  if (!m_ok || m_bound == 0) return;
  uintptr_t* e = Entry(m_bound);
  // An entry of 0 is a handle not in use; kReserved marks one that is in use but has no surface
  // yet.
  if (!e || *e == 0) return;
  int32_t index;
  switch (format & 15) {
    case TEX_OPAQUE: index = m_opaqueFormat; break;
    case TEX_ALPHA: index = m_alphaFormat; break;
    default: return;  // no other kind of texture exists
  }
  // The old surface goes first and the entry falls back to kReserved, so if no new surface can be
  // made the handle stays valid and holds no deleted pointer.
  if (*e != kReserved) {
    delete reinterpret_cast<CSurface*>(*e);
    *e = kReserved;
  }
  const uint32_t usage =
      TEXUSE_TEXTURE | ((format & TEX_SECOND_UNIT) ? (uint32_t)TEXUSE_SECOND_STAGE : 0u);
  const PixelFormat& pf = g_tables.texturePixel[index];
  // A recycled surface that fits saves creating a new one. It may hold an older image, which stays
  // if pixels is null.
  CSurface* s = TakeRecycledSurface(width, height, pf, usage);
  if (!s) {
    s = new CTextureSurface(this, width, height, pf, g_tables.texture[index], usage);
    if (!s->IsOk()) {
      delete s;
      return;
    }
  }
  StoreTexture(m_bound, s);
  if (pixels) s->Upload(pixels);
}

void CDirect3DLibrary::Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (m_ok) m_current.color = (uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
}

// Keeps the alpha of the last Color call.
void CDirect3DLibrary::Color3(uint8_t r, uint8_t g, uint8_t b) {
  if (m_ok)
    m_current.color =
        (m_current.color & 0xFF000000u) | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
}

// The word holds blue, green, red and alpha from the top byte down: 0x302010FF gives red 0x10,
// green 0x20, blue 0x30 and alpha 0xFF.
void CDirect3DLibrary::ColorPacked(uint32_t w) {
  Color((w >> 8) & 255, (w >> 16) & 255, (w >> 24) & 255, w & 255);
}

void CDirect3DLibrary::TexCoord4(float u0, float v0, float u1, float v1) {
  if (!m_ok) return;
  m_current.u0 = u0, m_current.v0 = v0, m_current.u1 = u1, m_current.v1 = v1;
}

void CDirect3DLibrary::TexCoord2(float u, float v) {
  if (!m_ok) return;
  m_current.u0 = u, m_current.v0 = v;
}

// Depth is scaled by the far distance of 10000, so z 5000 gives depth 0.5 and an rhw of 0.0002,
// which the device needs for perspective-correct texturing. z has to be nonzero, as rhw is its
// reciprocal.
void CDirect3DLibrary::Vertex3(float x, float y, float z) {
  if (!m_ok) return;
  m_current.x = x, m_current.y = y;
  m_current.z = z * 0.0001f;
  m_current.rhw = 1.0f / z;
  AddVertex();
}

void CDirect3DLibrary::Vertex3i(int32_t x, int32_t y, int32_t z) {
  Vertex3((float)x, (float)y, (float)z);
}

// Depth and rhw stay those of the last Vertex3, or the initial 1 if there was none.
void CDirect3DLibrary::Vertex2(float x, float y) {
  if (!m_ok) return;
  m_current.x = x, m_current.y = y;
  AddVertex();
}

void CDirect3DLibrary::Vertex2i(int32_t x, int32_t y) { Vertex2((float)x, (float)y); }

void CDirect3DLibrary::SetFogDensity(float density) {
  if (!m_ok) return;
  m_fogDensity = density;
  m_d3dDevice->SetRenderState(D3DRS_FOGDENSITY, fbits(density));
}

void CDirect3DLibrary::SetFogStart(float start) {
  if (!m_ok) return;
  m_fogStart = start;
  m_d3dDevice->SetRenderState(D3DRS_FOGSTART, fbits(start));
}

void CDirect3DLibrary::SetFogEnd(float end) {
  if (!m_ok) return;
  m_fogEnd = end;
  m_d3dDevice->SetRenderState(D3DRS_FOGEND, fbits(end));
}

// Turning the depth test on also turns depth writing on. To test without writing, call
// DisableStates with STATE_DEPTH_WRITE afterwards.
void CDirect3DLibrary::EnableStates(uint32_t bits) {
  if (!m_ok) return;
  m_state |= bits;
  OsD3DDevice* d = m_d3dDevice;
  if (bits & STATE_DEPTH_TEST) {
    d->SetRenderState(D3DRS_ZENABLE, 1);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  }
  if (bits & STATE_DEPTH_WRITE) d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  if (bits & STATE_FOG) {
    // Sends all stored fog settings again and moves the fog from the vertex mode to the table
    // mode, which works per pixel.
    d->SetRenderState(D3DRS_FOGENABLE, 1);
    d->SetRenderState(D3DRS_FOGCOLOR, m_background);
    d->SetRenderState(D3DRS_FOGSTART, fbits(m_fogStart));
    d->SetRenderState(D3DRS_FOGEND, fbits(m_fogEnd));
    d->SetRenderState(D3DRS_FOGDENSITY, fbits(m_fogDensity));
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_RANGEFOGENABLE, 0);
  }
}

// Switching the depth test off also stops depth writing, and switching it on again brings both
// back.
void CDirect3DLibrary::DisableStates(uint32_t bits) {
  if (!m_ok) return;
  m_state &= ~bits;
  OsD3DDevice* d = m_d3dDevice;
  if (bits & STATE_DEPTH_TEST) {
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(D3DRS_ZENABLE, 0);
  }
  if (bits & STATE_DEPTH_WRITE) d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  if (bits & STATE_FOG) d->SetRenderState(D3DRS_FOGENABLE, 0);
}

// ------------------------------------------------------------ enumerator
CDirect3DEnumerator::CDirect3DEnumerator(CDisplayRef* display) {
  m_device = display && display->IsOk() ? display->Device() : nullptr;
  auto* dd = dynamic_cast<CDirectDrawDevice*>(m_device);
  OsDirect3D* d3d = nullptr;
  if (os_d3d_layer()->QueryDirect3D(dd ? dd->DDraw() : nullptr, &d3d) != D3D_OK || !d3d) {
    gfx_print_error("ERROR: Can't get IDirect3D3 interface!\n");
    m_ok = false;
    gfx_set_error();
    return;
  }
  // Add runs inside this call and fills the records. They are copies, so the interface can be
  // released straight afterwards, also when the listing failed.
  if (d3d->EnumDevices(Add, this) != D3D_OK) {
    gfx_print_error("ERROR: Can't enum Direct3D devices!\n");
    m_ok = false;
    gfx_set_error();
  }
  d3d->Release();
}

// Called once per device: true asks for the next one, false ends the listing.
bool CDirect3DEnumerator::Add(const uint8_t* guid, const char* description, const char*,
                              const D3DDeviceDesc& hw, const D3DDeviceDesc&, void* self) {
  auto* e = static_cast<CDirect3DEnumerator*>(self);
  if (e->m_count >= kD3DMaxDevices) return false;
  if (hw.colorModel == 0 || !guid) return true;  // a software device
  uint32_t depth = 0;
  switch (e->m_device->Format().bits) {
    case 8: depth = DDBD_8; break;
    case 16: depth = DDBD_16; break;
    case 24: depth = DDBD_24; break;
    case 32: depth = DDBD_32; break;
    default: break;  // other depths are not tested
  }
  // A device that can't render at the display's current depth is passed over: on a 16-bit display
  // it must have the DDBD_16 bit.
  if (depth && !(hw.renderBitDepth & depth)) return true;
  memcpy(e->m_records[e->m_count], guid, 16);
  // A description that does not fit is cut to what does.
  snprintf(e->m_descriptions[e->m_count], kD3DDescriptionSize, "%s",
           description ? description : "");
  ++e->m_count;
  return e->m_count < kD3DMaxDevices;
}

const uint8_t* CDirect3DEnumerator::GetDevice(int32_t i) const {
  return m_ok && i >= 0 && i < m_count ? m_records[i] : nullptr;
}

const char* CDirect3DEnumerator::GetDescription(int32_t i) const {
  return m_ok && i >= 0 && i < m_count ? m_descriptions[i] : nullptr;
}
