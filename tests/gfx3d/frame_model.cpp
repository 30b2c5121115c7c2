/*
 * Replays immediate-mode drawing calls into a frame and a depth buffer held in memory. Vertex3
 * stamps the current colour and texture coordinates on each vertex and draws a triangle, strip,
 * fan or quad face once its last vertex arrives, while polygon types 4 and 5 wait for End. Draw
 * turns the vertices into integers, gathers the bound texture, state bits and clip rectangle, and
 * passes them to the reference rasterizer. Faces completed outside BeginScene and EndScene are
 * dropped.
 */
#include "tests/gfx3d/frame_model.h"

#include <algorithm>
#include <cmath>

// The rasterizer's reference model is built into this test program as well.
#include "tests/gfx3d/soft/reference_model.cpp"

namespace framemodel {

namespace {
// Whole pixels toward zero, kept within 2^30.
int64_t trunc_clamped(double v) {
  // Clamping comes first because converting a double beyond the integer's range is undefined. -3.7
  // becomes -3, not -4.
  return (int64_t)std::trunc(std::clamp(v, -1073741824.0, 1073741824.0));
}
}  // namespace

// Keeps a reference to the device, which must outlive the model. Depth starts at zero, so a Clear
// with bit 2 is needed to bring it to 32767.
Model::Model(const CDisplayDevice& device)
    : dev_(device), w_(device.Width()), h_(device.Height()),
      is565_(device.Format().greenBits == 6), frame_((size_t)w_ * h_), depth_((size_t)w_ * h_),
      colourTable_(8 * 4096) {
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 4096; ++i) {
      const int red = (i >> 8) & 15, green = (i >> 4) & 15, blue = i & 15;
      // Multiplied before dividing, so the fraction is lost once: level 3 of red 10 gives 60 / 7 =
      // 8. At level 7, 0xFFF becomes 30, 60, 30 in 5:6:5, which is 0xF79E.
      const int r5 = 2 * k * red / 7, b5 = 2 * k * blue / 7;
      const int g = is565_ ? 4 * k * green / 7 : 2 * k * green / 7;
      colourTable_[k * 4096 + i] =
          (uint16_t)(is565_ ? (r5 << 11) + (g << 5) + b5 : (r5 << 10) + (g << 5) + b5);
    }
}

void Model::SetClearColor(uint8_t r, uint8_t g, uint8_t b) {
  clear_ = is565_ ? (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                  : (uint16_t)((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

void Model::Clear(uint32_t bits) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      // With state bit 128 set, colour is cleared on odd rows only; BeginScene blackens the even
      // ones. Depth is reset on every row regardless.
      if ((bits & 1) && (!(state_ & 128) || (y % 2 == 1))) frame_[(size_t)y * w_ + x] = clear_;
      if (bits & 2) depth_[(size_t)y * w_ + x] = 32767;
    }
}

bool Model::BeginScene() {
  inScene_ = true;
  if (state_ & 128)
    for (int y = 0; y < h_; y += 2)
      for (int x = 0; x < w_; ++x) frame_[(size_t)y * w_ + x] = 0;
  return true;
}

void Model::EndScene() { inScene_ = false; }

void Model::GenTextures(int32_t n, int32_t* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = nextHandle_++;
}

void Model::BindTexture(int32_t h) {
  // Zero unbinds. A handle not yet given out, and with no image, leaves the earlier binding in
  // place.
  if (h == 0 || textures_.count(h) || h < nextHandle_) bound_ = h;
}

void Model::TexImage(int32_t, int32_t w, int32_t h, uint32_t format, const uint8_t* argb) {
  if (bound_ == 0) return;
  Tex t;
  t.w = w, t.h = h;
  // The low four bits of the format choose 4:4:4:4 texels; otherwise alpha is dropped and the
  // display's layout used. Source bytes run alpha, red, green, blue, so 255, 128, 64, 0 packs to
  // 0xF840.
  t.alpha = (format & 15) == 4;
  for (int32_t i = 0; i < w * h; ++i) {
    const uint8_t* p = argb + i * 4;
    if (t.alpha)
      t.texels.push_back((uint16_t)((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | p[3] >> 4));
    else if (is565_)
      t.texels.push_back((uint16_t)((p[1] >> 3) << 11 | (p[2] >> 2) << 5 | p[3] >> 3));
    else
      t.texels.push_back((uint16_t)((p[1] >> 3) << 10 | (p[2] >> 3) << 5 | p[3] >> 3));
  }
  textures_[bound_] = t;
}

void Model::Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  cur_.r = r, cur_.g = g, cur_.b = b, cur_.a = a;
}

void Model::TexCoord2(float u, float v) { cur_.u = u, cur_.v = v; }

void Model::Begin(int32_t type) {
  type_ = type;
  verts_.clear();
  drawnUpTo_ = 0;
}

void Model::Vertex3(float x, float y, float z) {
  V v = cur_;
  v.fx = x, v.fy = y, v.fz = z;
  verts_.push_back(v);
  Triangles();
}

// The faces a list of vertices makes, as soon as their last vertex is in.
void Model::Triangles() {
  const size_t n = verts_.size();
  switch (type_) {
    case 0:
      // Called after a vertex is added, so n is at least 1 and a multiple of 3 means a full
      // triangle; a fourth or fifth vertex waits for the sixth.
      if (n % 3 == 0) Draw({verts_[n - 3], verts_[n - 2], verts_[n - 1]}, false);
      break;
    case 1:  // strip: every three neighbours, the winding kept
      if (n >= 3) Draw({verts_[n - 3], verts_[n - 2], verts_[n - 1]}, false);
      break;
    case 2:  // fan round the first
      if (n >= 3) Draw({verts_[0], verts_[n - 2], verts_[n - 1]}, false);
      break;
    case 3:
      if (n % 4 == 0) Draw({verts_[n - 4], verts_[n - 3], verts_[n - 2], verts_[n - 1]}, false);
      break;
    default:
      break;
  }
}

void Model::End() {
  if (type_ != 4 && type_ != 5) return;
  // Only the first 15 vertices count: a polygon of 20 loses its last five.
  std::vector<V> poly(verts_.begin(), verts_.begin() + std::min<size_t>(verts_.size(), 15));
  Draw(poly, type_ == 5);
}

void Model::Draw(const std::vector<V>& poly, bool outline) {
  if (!inScene_ || poly.size() < 3) return;
  const Tex* tex = nullptr;
  if (!outline) {
    // A bound handle without an image finds nothing here, so the face is drawn untextured.
    auto it = textures_.find(bound_);
    if (it != textures_.end()) tex = &it->second;
  }
  std::vector<refmodel::Vertex> rv;
  bool translucent = outline;
  for (const V& v : poly) {
    // One non-finite coordinate drops the whole face, before trunc_clamped could meet a NaN.
    if (!std::isfinite(v.fx) || !std::isfinite(v.fy) || !std::isfinite(v.fz)) return;
    if (tex && (!std::isfinite(v.u) || !std::isfinite(v.v))) return;
    refmodel::Vertex m;
    m.x = trunc_clamped(v.fx);
    m.y = trunc_clamped(v.fy);
    m.depth = trunc_clamped(v.fz);
    if (tex) {
      // In single precision, as the library multiplies.
      const float fu = (float)tex->w * v.u * 65536.0f, fv = (float)tex->h * v.v * 65536.0f;
      // Texel position with 16 fraction bits: width 64 and u 0.5 give 32 x 65536 = 2097152. The
      // upper limit is the largest float below 2^31.
      m.u = (int64_t)std::trunc(std::clamp((double)fu, -2147483648.0, 2147483520.0));
      m.v = (int64_t)std::trunc(std::clamp((double)fv, -2147483648.0, 2147483520.0));
      // Textured faces carry one brightness, not three channels; pure red 255 gives 54 x 255 / 100
      // = 137.
      m.colour = (uint64_t)((54 * v.r + 35 * v.g + 11 * v.b) / 100) << 16;
    } else {
      m.colour = (uint64_t)v.b << 24 | (uint64_t)v.g << 16 | (uint64_t)v.r << 8;
    }
    m.alpha = outline ? 64 : v.a;
    // A single vertex below 240 makes the whole face translucent.
    if (v.a < 240) translucent = true;
    rv.push_back(m);
  }
  ClipRect c;
  dev_.GetClipRect(&c);
  refmodel::State s;
  s.colour = frame_.data();
  s.depth = depth_.data();
  s.pitchBytes = (int64_t)w_ * 2;
  s.width = w_, s.height = h_;
  s.format = is565_ ? 1 : 0;
  s.alphaTexels = tex && tex->alpha;
  s.additive = (state_ & 64) != 0;
  s.clipX0 = c.x0, s.clipY0 = c.y0, s.clipX1 = c.x1, s.clipY1 = c.y1;
  if (tex) {
    s.texels = tex->texels.data();
    s.texWidth = tex->w;
    s.texHeight = tex->h;
  }
  s.shadeA = dev_.ShadeTable(SHADE_DARKEN_HIGH);
  s.shadeB = dev_.ShadeTable(SHADE_DARKEN_LOW);
  s.colourTable = colourTable_.data();
  // An outline has no texture and is always translucent, so it takes the Additive kind.
  const refmodel::Kind kind = tex ? (translucent ? refmodel::Kind::TexturedAlpha : refmodel::Kind::Textured)
                                  : (translucent ? refmodel::Kind::Additive : refmodel::Kind::Gouraud);
  refmodel::draw(s, kind, rv);
}

}  // namespace framemodel
