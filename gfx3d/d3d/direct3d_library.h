// The accelerated back-end of the library interface: it draws through the
// platform's Direct3D-like layer into the back buffer of a flipping display
// device, with a depth buffer attached to that back buffer, and keeps every
// texture as a managed texture surface. Vertices arrive in screen space; the
// back-end collects them between Begin and End and draws them as one
// primitive. CDirect3DEnumerator lists a display's hardware 3D devices.
#pragma once

#include <cstdint>

#include "engine/platform/d3d.h"
#include "gfx3d/graphics_library.h"

class CDisplayRef;

constexpr int32_t kD3DMaxVertices = 256;
constexpr int32_t kD3DMaxFormats = 16;

// The formats the last library construction found: depth-buffer formats,
// and texture formats kept twice (the device's record and ours).
struct Direct3DFormatTables {
  DDPixelFormat depth[kD3DMaxFormats];
  int32_t depthCount = 0;
  DDPixelFormat texture[kD3DMaxFormats];
  PixelFormat texturePixel[kD3DMaxFormats];
  int32_t textureCount = 0;
};
const Direct3DFormatTables& d3d_format_tables();

// State bits that the two extra slots act on.
enum : uint32_t { STATE_FOG = 4, STATE_DEPTH_TEST = 8, STATE_DEPTH_WRITE = 16 };

class CDirect3DLibrary : public CGraphicsLibrary {
 public:
  // device: the display device, a flipping DirectDraw device; record: the
  // 16-byte identifier of the 3D device.
  CDirect3DLibrary(CDisplayDevice* device, const uint8_t* record);
  ~CDirect3DLibrary() override;

  bool LockDepthBuffer(uint16_t** values, int32_t* pitch) override;
  void UnlockDepthBuffer() override;
  void SetClearColor(uint8_t r, uint8_t g, uint8_t b) override;
  void Clear(uint32_t bits) override;
  bool BeginScene() override;
  void EndScene() override;
  void Present() override;
  void EvictTextures() override;
  void Begin(int32_t type) override;
  void End() override;
  void TexImage(int32_t level, int32_t width, int32_t height, uint32_t format,
                const uint8_t* pixels) override;
  void Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void Color3(uint8_t r, uint8_t g, uint8_t b) override;
  void ColorPacked(uint32_t word) override;
  void TexCoord4(float u0, float v0, float u1, float v1) override;
  void TexCoord2(float u, float v) override;
  void Vertex3(float x, float y, float z) override;
  void Vertex3i(int32_t x, int32_t y, int32_t z) override;
  void Vertex2(float x, float y) override;
  void Vertex2i(int32_t x, int32_t y) override;
  void SetFogColor(uint8_t r, uint8_t g, uint8_t b) override;
  void SetFogDensity(float density) override;
  void SetFogStart(float start) override;
  void SetFogEnd(float end) override;
  // Two slots the renderer facade never reaches: the state bits, and with
  // them the device's depth and fog states.
  virtual void EnableStates(uint32_t bits);
  virtual void DisableStates(uint32_t bits);

  uint32_t BackgroundColor() const { return m_background; }
  int32_t OpaqueFormat() const { return m_opaqueFormat; }
  int32_t AlphaFormat() const { return m_alphaFormat; }
  int32_t VertexCount() const { return m_count; }
  const D3DTLVertex2& CurrentVertex() const { return m_current; }
  bool InScene() const { return m_inScene; }
  OsD3DDevice* D3DDevice() const { return m_d3dDevice; }
  OsD3DSurface* DepthSurface() const { return m_depth; }

 private:
  void Fail(const char* message);
  void AddVertex();
  void SetStates();

  OsDDraw* m_dd = nullptr;
  OsSurface* m_back = nullptr;
  OsD3DSurface* m_depth = nullptr;
  OsDirect3D* m_d3d = nullptr;
  OsD3DDevice* m_d3dDevice = nullptr;
  OsD3DViewport* m_viewport = nullptr;
  OsD3DMaterial* m_material = nullptr;
  uint32_t m_materialHandle = 0;
  uint32_t m_background = 0;
  int32_t m_opaqueFormat = 0, m_alphaFormat = 0;
  D3DTLVertex2* m_vertices = nullptr;
  D3DTLVertex2 m_current = {0, 0, 1.0f, 1.0f, 0xFF000000u, 0, 0, 0, 0};
  int32_t m_type = 0, m_count = 0;
  float m_fogStart = 0.5f, m_fogEnd = 1.0f, m_fogDensity = 1.0f;
  bool m_inScene = false;
};

// A display's list of devices: the ok flag and the count.
class CDeviceList : public CStatusBase {
 public:
  virtual ~CDeviceList() = default;
  virtual int32_t GetCount() const { return m_count; }

 protected:
  int32_t m_count = 0;
};

constexpr int32_t kD3DMaxDevices = 16;
constexpr int32_t kD3DDescriptionSize = 1024;

class CDirect3DEnumerator : public CDeviceList {
 public:
  explicit CDirect3DEnumerator(CDisplayRef* display);
  // The 16-byte record of device i, or null.
  const uint8_t* GetDevice(int32_t i) const;
  const char* GetDescription(int32_t i) const;

 private:
  static bool Add(const uint8_t* guid, const char* description, const char* name,
                  const D3DDeviceDesc& hardware, const D3DDeviceDesc& software, void* self);

  CDisplayDevice* m_device = nullptr;
  uint8_t m_records[kD3DMaxDevices][16] = {};
  char m_descriptions[kD3DMaxDevices][kD3DDescriptionSize] = {};
};
