// A plain model of the software back-end, written apart from it: its own
// vertex assembly, conversions, clears and colour table, drawing through the
// reference model of the rasterizer (tests/gfx3d/soft). It takes the same
// calls as the library, so one script can drive both and the frames be
// compared bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "gfx3d/display_device.h"
#include "tests/gfx3d/soft/reference_model.h"

namespace framemodel {

class Model {
 public:
  explicit Model(const CDisplayDevice& device);

  void SetClearColor(uint8_t r, uint8_t g, uint8_t b);
  void Clear(uint32_t bits);
  bool BeginScene();
  void EndScene();
  void Enable(uint32_t bits) { state_ |= bits; }
  void Disable(uint32_t bits) { state_ &= ~bits; }
  void GenTextures(int32_t n, int32_t* out);
  void BindTexture(int32_t h);
  void TexImage(int32_t level, int32_t w, int32_t h, uint32_t format, const uint8_t* argb);
  void Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void TexCoord2(float u, float v);
  void Vertex3(float x, float y, float z);
  void Begin(int32_t type);
  void End();

  const std::vector<uint16_t>& Frame() const { return frame_; }
  const std::vector<uint16_t>& Depth() const { return depth_; }
  const std::vector<uint16_t>& ColourTable() const { return colourTable_; }

 private:
  struct V {
    double fx, fy, fz;  // as given
    float u, v;
    uint8_t r, g, b, a;
  };
  struct Tex {
    int32_t w = 0, h = 0;
    bool alpha = false;
    std::vector<uint16_t> texels;
  };
  void Triangles();
  void Draw(const std::vector<V>& poly, bool outline);

  const CDisplayDevice& dev_;
  int32_t w_, h_;
  bool is565_;
  std::vector<uint16_t> frame_, depth_, colourTable_;
  uint16_t clear_ = 0;
  uint32_t state_ = 1;
  bool inScene_ = false;
  int32_t type_ = 0;
  std::vector<V> verts_;
  size_t drawnUpTo_ = 0;
  V cur_{};
  int32_t nextHandle_ = 1;
  int32_t bound_ = 0;
  std::map<int32_t, Tex> textures_;
};

}  // namespace framemodel
