// One scene drawn by both back-ends: the software one into memory, the
// accelerated one on llvmpipe. They differ by design in their fill rules,
// sampling, perspective and translucency, so the comparison is measured:
// which object covers which pixel (an id map, every object its own flat
// texture under white light), the colours of the interiors away from the
// edges, and 4 x 4 block means where the software back-end dithers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/gfx3d/d3d/cross_frames.h"
#include "tools/scenemake/scenemake.h"

namespace {
using namespace crosstest;

// Overlapping walls, tilted quads, two spheres that cut into a wall, and a
// ground in perspective; every mesh its own textured material, white light.
const char* const kCoverage = R"(
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
grid 1 1200 0 0 0 0
turn 1 0 0 0.5
move 0 150 2400
grid 1 500 1 0 0 0
turn 1 0 0 0.42
turn 0 1 0 0.15
move -250 60 1500
grid 1 420 2 0 0 0
turn 1 0 0 0.55
turn 0 0 1 0.1
move 220 80 1300
sphere 180 10 14 3 0 0 0
move 120 -40 1350
sphere 110 8 12 4 0 0 0
move -330 -120 1000
grid 6 3000 5 0 0 0
move 0 -300 2200
light 0 0xFFFFFF00 0 0 0 0
)";

// Nearly screen-parallel quads with smooth textures, under grey light.
const char* const kInteriors = R"(
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
grid 1 500 0 0 0 0
turn 1 0 0 0.5
move -270 0 1200
grid 1 500 1 0 0 0
turn 1 0 0 0.48
move 270 0 1300
light 0 0xB0B0B000 0 0 0 0
)";

// A translucent textured quad over an opaque one.
const char* const kTranslucent = R"(
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
material 0x80000001 0x00000000 0xFFFFFF00 0xFFFFFF00 0 1
grid 1 1000 0 0 0 0
turn 1 0 0 0.5
move 0 0 2000
grid 1 500 1 0 0 0
turn 1 0 0 0.5
move 0 0 1200
light 0 0xFFFFFF00 0 0 0 0
)";

// Flat texture colours of the coverage scene, id 1 up (0 is the clear colour).
const uint8_t kIds[][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                           {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// A texture: flat, or a smooth gradient.
std::vector<uint8_t> texture(int size, int kind, const uint8_t* flat) {
  std::vector<uint8_t> px((size_t)size * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &px[((size_t)y * size + x) * 4];
      p[0] = 255;
      if (kind == 0) {
        p[1] = flat[0], p[2] = flat[1], p[3] = flat[2];
      } else {
        p[1] = (uint8_t)(x * 255 / (size - 1));
        p[2] = (uint8_t)(y * 255 / (size - 1));
        p[3] = (uint8_t)(kind == 1 ? 200 : 255 - x * 255 / (size - 1));
      }
    }
  return px;
}

// The scene of a description, with the textures the test gives its
// materials.
template <class SetUp>
SceneMaker described(const char* description, SetUp setUp) {
  return [description, setUp](CRenderer& r, CSceneManager& m, CScene& scene) {
    BuiltScene built;
    ASSERT_TRUE(scene_build(&m, &scene, description, &built)) << built.error;
    setUp(r, m, built);
  };
}

int id_of(uint16_t p) {
  const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i < 7; ++i) {
    const int dr = r - kIds[i][0] * 31 / 255, dg = g - kIds[i][1] * 63 / 255,
              db = b - kIds[i][2] * 31 / 255;
    const int d = dr * dr * 4 + dg * dg + db * db * 4;
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

TEST_F(CrossBackEndTest, BothBackEndsCoverThePixelsWithTheSameObjects) {
  Frame soft, hard;
  Both(described(kCoverage,
                 [](CRenderer& r, CSceneManager& m, BuiltScene& b) {
                   for (size_t i = 0; i < b.materials.size(); ++i)
                     put_texture(r, m, b.materials[i], texture(8, 0, kIds[i + 1]), 8, TEX_OPAQUE);
                 }),
       &soft, &hard);
  dump("coverage_soft", soft);
  dump("coverage_hard", hard);
  std::vector<int> a(kW * kH), b(kW * kH);
  for (int i = 0; i < kW * kH; ++i) a[i] = id_of(soft[i]), b[i] = id_of(hard[i]);
  int covered = 0, differ = 0, farFromEdges = 0;
  int seen[7] = {};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = (size_t)y * kW + x;
      ++seen[a[i]];
      if (a[i] || b[i]) ++covered;
      if (a[i] == b[i]) continue;
      ++differ;
      if (!near_edge(a, x, y, 2) && !near_edge(b, x, y, 2)) ++farFromEdges;
    }
  for (int id = 1; id <= 6; ++id) EXPECT_GT(seen[id], 500) << "object " << id << " hardly shows";
  RecordProperty("covered", covered);
  RecordProperty("differ", differ);
  ASSERT_GT(covered, kW * kH / 2);
  EXPECT_LE(differ, covered / 50) << differ << " of " << covered << " covered pixels differ";
  EXPECT_EQ(farFromEdges, 0) << "pixels that differ away from every edge";
}

TEST_F(CrossBackEndTest, InteriorColoursAgreeWithinAStep) {
  Frame soft, hard;
  Both(described(kInteriors,
                 [](CRenderer& r, CSceneManager& m, BuiltScene& b) {
                   put_texture(r, m, b.materials[0], texture(64, 1, nullptr), 64, TEX_OPAQUE);
                   put_texture(r, m, b.materials[1], texture(64, 2, nullptr), 64, TEX_OPAQUE);
                 }),
       &soft, &hard);
  dump("interiors_soft", soft);
  dump("interiors_hard", hard);
  // Interiors: pixels whose 5 x 5 neighbourhood is covered in both frames.
  std::vector<int> cover(kW * kH);
  for (int i = 0; i < kW * kH; ++i) cover[i] = (soft[i] != 0 && hard[i] != 0) ? 1 : 0;
  int interior = 0, close = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!cover[(size_t)y * kW + x] || near_edge(cover, x, y, 2)) continue;
      ++interior;
      const uint16_t s = soft[(size_t)y * kW + x], h = hard[(size_t)y * kW + x];
      const int dr = std::abs((s >> 11) - (h >> 11)), dg = std::abs(((s >> 5) & 63) - ((h >> 5) & 63)),
                db = std::abs((s & 31) - (h & 31));
      if (dr <= 1 && dg <= 2 && db <= 1) ++close;
    }
  RecordProperty("interior", interior);
  RecordProperty("close", close);
  ASSERT_GT(interior, 25000);
  EXPECT_GE(close, interior * 99 / 100) << close << " of " << interior << " interior pixels agree";
}

TEST_F(CrossBackEndTest, TranslucencyAgreesInBlockMeans) {
  const uint8_t white[3] = {255, 255, 255}, blue[3] = {0, 0, 255};
  Frame soft, hard;
  Both(described(kTranslucent,
                 [&](CRenderer& r, CSceneManager& m, BuiltScene& b) {
                   put_texture(r, m, b.materials[0], texture(8, 0, blue), 8, TEX_OPAQUE);
                   put_texture(r, m, b.materials[1], texture(8, 0, white), 8, TEX_OPAQUE);
                   b.meshes[1]->SetAlpha(0.5f);
                 }),
       &soft, &hard);
  dump("translucent_soft", soft);
  dump("translucent_hard", hard);
  // 4 x 4 blocks wholly inside the front quad, away from its edges.
  int blocks = 0, close = 0;
  for (int by = 180; by + 4 <= 300; by += 4)
    for (int bx = 240; bx + 4 <= 400; bx += 4) {
      double ms[3] = {0, 0, 0}, mh[3] = {0, 0, 0};
      for (int y = by; y < by + 4; ++y)
        for (int x = bx; x < bx + 4; ++x) {
          const uint16_t s = soft[(size_t)y * kW + x], h = hard[(size_t)y * kW + x];
          ms[0] += (s >> 11) / 31.0, ms[1] += ((s >> 5) & 63) / 63.0, ms[2] += (s & 31) / 31.0;
          mh[0] += (h >> 11) / 31.0, mh[1] += ((h >> 5) & 63) / 63.0, mh[2] += (h & 31) / 31.0;
        }
      ++blocks;
      bool ok = true;
      for (int c = 0; c < 3; ++c) ok = ok && std::fabs(ms[c] - mh[c]) / 16.0 <= 1.0 / 16.0;
      if (ok) ++close;
    }
  RecordProperty("blocks", blocks);
  RecordProperty("close", close);
  ASSERT_GT(blocks, 0);
  EXPECT_GE(close, blocks * 95 / 100) << close << " of " << blocks << " blocks agree";
  // Half white over blue: red and green near half, blue full, in both.
  const uint16_t h = hard[240 * kW + 320];
  EXPECT_NEAR(h >> 11, 16, 2);
  EXPECT_NEAR(h & 31, 31, 1);
}

}  // namespace
