// The library interface drawn entirely in system memory: a 16-bit frame
// buffer and depth buffer of the display's size, vertex assembly into
// polygons, and the software rasterizer (soft/raster.h) writing the pixels.
// Present copies the frame into the display device's back buffer and shows
// it. The battle draws its 2D layer straight into GetFrameBuffer's buffer.
#pragma once

#include <cstdint>

#include "gfx3d/graphics_library.h"

struct SoftVertex {
  int32_t x = 0, y = 0;  // screen pixels
  float z = 0;           // depth
  float u = 0, v = 0;    // 0..1 across the texture
  uint8_t a = 0, r = 0, g = 0, b = 0;
  // False when a coordinate was not a finite number: the face is dropped.
  bool finite = true;
};

constexpr int kSoftVertexSlots = 16;
constexpr int kSoftPolygonMax = 15;

class CSoftwareLibrary : public CGraphicsLibrary {
 public:
  explicit CSoftwareLibrary(CDisplayDevice* device);
  ~CSoftwareLibrary() override;

  uint16_t* GetFrameBuffer() override;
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
  void SetFogColor(uint8_t, uint8_t, uint8_t) override {}
  void SetFogDensity(float) override {}
  void SetFogStart(float) override {}
  void SetFogEnd(float) override {}

  void FlushPolygon(int32_t n);
  void FlushOutline(int32_t n);

  const uint16_t* ColorTable() const { return m_colorTable; }
  uint16_t ClearColor() const { return m_clearColor; }
  bool InScene() const { return m_inScene; }
  int32_t VertexCount() const { return m_count; }

 private:
  void SetUpRasterizer();
  void AddVertex();

  uint16_t* m_frame = nullptr;
  uint16_t* m_depth = nullptr;
  uint16_t* m_colorTable = nullptr;
  uint16_t m_clearColor = 0;
  SoftVertex m_vertices[kSoftVertexSlots];
  SoftVertex m_current;
  int32_t m_type = 0;
  int32_t m_count = 0;
  bool m_inScene = false;
  int32_t m_width = 0, m_height = 0;
};
