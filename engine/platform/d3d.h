// The Direct3D-like layer of the platform: what the 3D library's accelerated
// back-end asks of a 3D device, under our own names. Objects are counted
// references as in COM: whoever holds one (a stage holding a texture
// included) keeps it alive. The layer in use is the OpenGL one
// (d3d_gl.cpp), unless a test puts its own in its place.
#pragma once
#include <cstdint>

#include "engine/platform/display.h"

constexpr int32_t D3D_OK = 0;
constexpr int32_t DDERR_CANNOTATTACHSURFACE = dd_result(110);
constexpr int32_t DDERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
constexpr int32_t D3DERR_INVALID_DEVICE = dd_result(705);
constexpr int32_t D3DERR_SCENE_IN_SCENE = dd_result(790);
constexpr int32_t D3DERR_SCENE_NOT_IN_SCENE = dd_result(791);
constexpr int32_t D3DERR_SCENE_END_FAILED = dd_result(793);

// Pixel-format flags.
enum : uint32_t {
  DDPF_ALPHAPIXELS = 0x1,
  DDPF_FOURCC = 0x4,
  DDPF_RGB = 0x40,
  DDPF_ZBUFFER = 0x400,
  DDPF_LUMINANCE = 0x20000,
  DDPF_BUMPDUDV = 0x80000,
};

// 32 bytes in the original: size, flags, FourCC, bit count (the depth for a
// depth buffer), then the red, green, blue and alpha masks (the depth mask).
struct DDPixelFormat {
  uint32_t size = 32;
  uint32_t flags = 0;
  uint32_t fourCC = 0;
  uint32_t bitCount = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

// Surface description fields and capabilities.
enum : uint32_t {
  DDSD_CAPS = 0x1,
  DDSD_HEIGHT = 0x2,
  DDSD_WIDTH = 0x4,
  DDSD_PIXELFORMAT = 0x1000,
  DDSD_TEXTURESTAGE = 0x100000,
  DDSCAPS_TEXTURE = 0x1000,
  DDSCAPS_VIDEOMEMORY = 0x4000,
  DDSCAPS_ZBUFFER = 0x20000,
  DDSCAPS2_TEXTUREMANAGE = 0x10,
};

struct DDSurfaceDesc2 {
  uint32_t size = 124;
  uint32_t flags = 0;
  uint32_t height = 0, width = 0;
  DDPixelFormat pixelFormat;
  uint32_t caps = 0, caps2 = 0;
  uint32_t textureStage = 0;
};

// What a device description holds that the back-end reads; all zero is the
// empty description of a device that has no hardware.
enum : uint32_t { D3DCOLOR_RGB = 2 };
enum : uint32_t { DDBD_32 = 0x100, DDBD_24 = 0x200, DDBD_16 = 0x400, DDBD_8 = 0x800 };
struct D3DDeviceDesc {
  uint32_t colorModel = 0;
  uint32_t renderBitDepth = 0;  // DDBD_ bits
  uint32_t zBufferBitDepth = 0;
};

struct D3DViewport2 {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
  float minZ = 0, maxZ = 0;
};

struct D3DColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};
struct D3DMaterial {
  D3DColorValue diffuse, ambient, specular, emissive;
  float power = 0;
  uint32_t rampSize = 0;
};

struct D3DMatrix {
  float m[4][4] = {};
};

// The device's vertex: screen position with its reciprocal, one colour
// (alpha in bits 24-31, red 16-23, green 8-15, blue 0-7), two coordinate
// pairs. Nine 4-byte fields, 36 bytes.
struct D3DTLVertex2 {
  float x, y, z, rhw;
  uint32_t color;
  float u0, v0, u1, v1;
};
static_assert(sizeof(D3DTLVertex2) == 36);
enum : uint32_t { D3DFVF_XYZRHW = 0x004, D3DFVF_DIFFUSE = 0x040, D3DFVF_TEX2 = 0x200 };
constexpr uint32_t kD3DVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;
enum : uint32_t { D3DDP_WAIT = 1 };

enum : uint32_t {
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum : uint32_t {
  D3DRS_TEXTUREPERSPECTIVE = 4,
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_CLIPPING = 136,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  kD3DRenderStates = 256,
};
enum : uint32_t { D3DFILL_SOLID = 3, D3DSHADE_GOURAUD = 2 };
enum : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum : uint32_t {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
enum : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
};
enum : uint32_t { D3DFOG_NONE = 0, D3DFOG_LINEAR = 3 };
enum : uint32_t { D3DMCS_COLOR1 = 1 };

enum : uint32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
  kD3DStageStates = 32,
  kD3DStages = 2,
};
enum : uint32_t {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_ADD = 7,
};
enum : uint32_t { D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2 };
enum : uint32_t { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2, D3DTFP_LINEAR = 3 };
enum : uint32_t { D3DTRANSFORMSTATE_WORLD = 1, D3DTRANSFORMSTATE_PROJECTION = 3 };
enum : uint32_t { D3DLIGHTSTATE_MATERIAL = 1 };

class OsD3DObject {
 public:
  uint32_t AddRef() { return ++m_refs; }
  uint32_t Release();

 protected:
  OsD3DObject() = default;
  virtual ~OsD3DObject() = default;
  OsD3DObject(const OsD3DObject&) = delete;
  OsD3DObject& operator=(const OsD3DObject&) = delete;

 private:
  uint32_t m_refs = 1;
};

class OsD3DTexture;
class OsD3DDevice;

// A depth buffer or a managed texture surface.
class OsD3DSurface : public OsD3DObject {
 public:
  // Waits; the pixels stay valid until Unlock.
  virtual int32_t Lock(void** pixels, int32_t* pitch) = 0;
  virtual int32_t Unlock() = 0;
  virtual int32_t IsLost() = 0;
  virtual int32_t Restore() = 0;
  // The surface's texture interface (a new reference).
  virtual int32_t GetTexture(OsD3DTexture** out) = 0;
};

class OsD3DTexture : public OsD3DObject {
 public:
  virtual int32_t Load(OsD3DTexture* source) = 0;
  virtual int32_t Unload() = 0;
};

class OsD3DViewport : public OsD3DObject {
 public:
  virtual int32_t SetViewport2(const D3DViewport2& data) = 0;
};

class OsD3DMaterial : public OsD3DObject {
 public:
  virtual int32_t SetMaterial(const D3DMaterial& data) = 0;
  virtual int32_t GetHandle(OsD3DDevice* device, uint32_t* handle) = 0;
};

// Return false from a callback to stop the enumeration.
using D3DFormatCallback = bool (*)(const DDPixelFormat& format, void* context);
using D3DDeviceCallback = bool (*)(const uint8_t* guid, const char* description,
                                   const char* name, const D3DDeviceDesc& hardware,
                                   const D3DDeviceDesc& software, void* context);

class OsD3DDevice : public OsD3DObject {
 public:
  virtual int32_t EnumTextureFormats(D3DFormatCallback callback, void* context) = 0;
  virtual int32_t AddViewport(OsD3DViewport* viewport) = 0;
  virtual int32_t SetCurrentViewport(OsD3DViewport* viewport) = 0;
  virtual int32_t BeginScene() = 0;
  virtual int32_t EndScene() = 0;
  virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual int32_t SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
  // The stage holds a reference to the texture until another is set.
  virtual int32_t SetTexture(uint32_t stage, OsD3DTexture* texture) = 0;
  virtual int32_t SetTransform(uint32_t which, const D3DMatrix& matrix) = 0;
  virtual int32_t SetLightState(uint32_t state, uint32_t value) = 0;
  // Pre-transformed vertices of kD3DVertexFormat; nothing is drawn outside
  // a scene.
  virtual int32_t DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                                uint32_t count, uint32_t flags) = 0;
};

class OsDirect3D : public OsD3DObject {
 public:
  virtual int32_t EnumDevices(D3DDeviceCallback callback, void* context) = 0;
  virtual int32_t EnumZBufferFormats(const uint8_t* guid, D3DFormatCallback callback,
                                     void* context) = 0;
  // On the target surface, which must have its depth buffer attached first
  // for depth to work. A null or unknown guid fails.
  virtual int32_t CreateDevice(const uint8_t* guid, OsSurface* target, OsD3DDevice** out) = 0;
  virtual int32_t CreateViewport(OsD3DViewport** out) = 0;
  virtual int32_t CreateMaterial(OsD3DMaterial** out) = 0;
  virtual int32_t EvictManagedTextures() = 0;
};

// What a display object offers for 3D: its Direct3D interface, depth and
// texture surfaces, the depth buffer's attachment to a back buffer, and the
// colour and depth fills.
class OsD3DLayer {
 public:
  virtual int32_t QueryDirect3D(OsDDraw* dd, OsDirect3D** out) = 0;
  virtual int32_t CreateSurface(OsDDraw* dd, const DDSurfaceDesc2& desc, OsD3DSurface** out) = 0;
  virtual int32_t AddAttachedSurface(OsSurface* target, OsD3DSurface* depth) = 0;
  virtual int32_t DeleteAttachedSurface(OsSurface* target, OsD3DSurface* depth) = 0;
  // The whole surface, waiting.
  virtual int32_t ColorFill(OsSurface* target, uint32_t colour) = 0;
  virtual int32_t DepthFill(OsD3DSurface* depth, uint32_t value) = 0;

 protected:
  ~OsD3DLayer() = default;
};

OsD3DLayer* os_d3d_layer();
// Tests put a double in the layer's place; null restores the OpenGL layer.
void os_d3d_set_layer(OsD3DLayer* layer);

// The OpenGL layer's own seams: whether a context can be made on this
// machine and what renders; a depth buffer made lost.
bool os_d3d_gl_available();
const char* os_d3d_gl_renderer();
void os_d3d_surface_set_lost(OsD3DSurface* surface);
