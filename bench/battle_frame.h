// The battle-like frame of bench/soft_frame.cpp, shared by the back-end
// benchmarks: a textured ground of 800 triangles, 20 lit textured meshes of
// 300 triangles, 200 translucent particles (4:4:4:4 texture, vertex alpha
// 128), 640 x 480 x 16.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace battle_frame {

constexpr int kW = 640, kH = 480;
constexpr int kTex = 64;

struct Vtx {
  float x, y, z, u, v;
  uint8_t r, g, b, a;
};

// One batch of triangles with one texture and one blend.
struct Batch {
  bool alphaTexture;
  std::vector<Vtx> tris;  // three per triangle
};

std::vector<Batch> make_scene() {
  std::vector<Batch> scene;
  std::mt19937 rng(3);
  // Ground: a 20 x 20 grid in perspective over the lower screen, far rows
  // narrower, depth rising to the horizon.
  Batch ground{false, {}};
  auto ground_point = [](int i, int j, float* x, float* y, float* z) {
    const float depth = 200.0f + 80.0f * (float)(20 - j);  // j = 0 far, 20 near
    const float s = 320.0f / (0.96f * depth);
    *x = 320.0f + ((float)i - 10.0f) * 100.0f * s;
    *y = 240.0f + 150.0f * 100.0f / (0.72f * depth) * 0.5f * 2.4f;
    *z = depth;
  };
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) {
      Vtx q[4];
      const int ci[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      for (int k = 0; k < 4; ++k) {
        float x, y, z;
        ground_point(ci[k][0], ci[k][1], &x, &y, &z);
        // Rows spread down the lower two thirds of the screen.
        y = 160.0f + 320.0f * (float)ci[k][1] / 20.0f;
        q[k] = {x, y, z, (float)ci[k][0] * 0.5f, (float)ci[k][1] * 0.5f, 230, 230, 230, 255};
      }
      for (int k : {0, 1, 2, 0, 2, 3}) ground.tris.push_back(q[k]);
    }
  scene.push_back(ground);

  // Meshes: spheres of 10 x 15 quads (300 triangles), lit from the upper left.
  Batch meshes{false, {}};
  for (int m = 0; m < 20; ++m) {
    const float cx = 60.0f + (float)(m % 5) * 130.0f, cy = 140.0f + (float)(m / 5) * 90.0f;
    const float radius = 38.0f, depth = 600.0f + 40.0f * (float)m;
    auto point = [&](int a, int b) {
      const float th = 3.14159265f * (float)a / 10.0f, ph = 6.2831853f * (float)b / 15.0f;
      const float nx = std::sin(th) * std::cos(ph), ny = std::cos(th), nz = std::sin(th) * std::sin(ph);
      const float light = std::max(0.15f, -0.5f * nx - 0.6f * ny - 0.62f * nz);
      const uint8_t c = (uint8_t)std::min(255.0f, 255.0f * light);
      return Vtx{cx + radius * nx, cy + radius * ny, depth + radius * nz, (float)b / 15.0f,
                 (float)a / 10.0f, c, c, (uint8_t)(c * 0.9f), 255};
    };
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 15; ++b) {
        const Vtx q[4] = {point(a, b), point(a, b + 1), point(a + 1, b + 1), point(a + 1, b)};
        for (int k : {0, 1, 2, 0, 2, 3}) meshes.tris.push_back(q[k]);
      }
  }
  scene.push_back(meshes);

  // Particles: 16 x 16 quads, translucent, near the camera.
  Batch particles{true, {}};
  std::uniform_real_distribution<float> px(20, kW - 36), py(20, kH - 36), pz(300, 900);
  for (int p = 0; p < 200; ++p) {
    const float x = px(rng), y = py(rng), z = pz(rng);
    const Vtx q[4] = {{x, y, z, 0, 0, 255, 200, 120, 128},
                      {x + 16, y, z, 1, 0, 255, 200, 120, 128},
                      {x + 16, y + 16, z, 1, 1, 255, 200, 120, 128},
                      {x, y + 16, z, 0, 1, 255, 200, 120, 128}};
    for (int k : {0, 1, 2, 0, 2, 3}) particles.tris.push_back(q[k]);
  }
  scene.push_back(particles);
  return scene;
}

const std::vector<Batch>& scene() {
  static const std::vector<Batch> s = make_scene();
  return s;
}

// Texture images as the library takes them: alpha, red, green, blue.
std::vector<uint8_t> texture_argb(bool alpha) {
  std::vector<uint8_t> px(kTex * kTex * 4);
  for (int y = 0; y < kTex; ++y)
    for (int x = 0; x < kTex; ++x) {
      uint8_t* p = &px[(y * kTex + x) * 4];
      const float dx = (float)x - 31.5f, dy = (float)y - 31.5f;
      p[0] = alpha ? (uint8_t)std::max(0.0f, 255.0f - 8.0f * std::sqrt(dx * dx + dy * dy)) : 255;
      p[1] = (uint8_t)(x * 4);
      p[2] = (uint8_t)(y * 4);
      p[3] = (uint8_t)((x ^ y) * 4);
    }
  return px;
}


// The whole frame through a renderer or library: clear, scene, geometry.
template <class R>
void draw(R& r, const int32_t (&textures)[2]) {
  r.Clear(1 | 2);
  r.BeginScene();
  for (const Batch& b : scene()) {
    r.BindTexture(textures[b.alphaTexture ? 1 : 0]);
    r.Begin(0);
    for (const Vtx& v : b.tris) {
      r.Color(v.r, v.g, v.b, v.a);
      r.TexCoord2(v.u, v.v);
      r.Vertex3(v.x, v.y, v.z);
    }
    r.End();
  }
  r.EndScene();
}

template <class R>
void load_textures(R& r, int32_t (&textures)[2]) {
  r.GenTextures(2, textures);
  for (int t = 0; t < 2; ++t) {
    const std::vector<uint8_t> px = texture_argb(t == 1);
    r.BindTexture(textures[t]);
    r.TexImage(0, kTex, kTex, t == 1 ? 4 : 3, px.data());
  }
  r.SetClearColor(20, 30, 60);
}

}  // namespace battle_frame
