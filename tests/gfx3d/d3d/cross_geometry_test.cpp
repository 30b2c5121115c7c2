// Lit and textured scenes drawn by both back-ends, each held two ways: the
// back-ends against each other at the tolerances of the other cross tests,
// and each frame against what the scene's own geometry says: which pixels
// its objects cover, and the colour that the lights, through the material's
// ramps, give chosen vertices and points. The second holds even when both
// back-ends agree on a wrong picture, as they would if the scene layer bound
// the wrong texture, left a light out or looked up the wrong ramp entry.
//
// The camera is the battle's (x / z = 0.96 at the right edge, y / z = 0.72
// at the top, view = identity); a pixel's centre is at whole coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gfx3d/d3d/cross_frames.h"

namespace {
using namespace crosstest;

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 8 | g << 16 | b << 24; }

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
Vec unit(Vec a) { return (1 / length(a)) * a; }

// Where a view-space point lands on the screen.
struct Pixel {
  int x, y;
};
Pixel project(Vec p) {
  return {(int)std::lround(320 + 320 * p.x / (0.96 * p.z)),
          (int)std::lround(240 - 240 * p.y / (0.72 * p.z))};
}
// The ray through a pixel's centre, as a direction with z = 1.
Vec ray(int x, int y) { return {(x - 320) * 0.96 / 320, -(y - 240) * 0.72 / 240, 1}; }

// ---------------------------------------------------------------- building

// A flat sheet of nu x nv cells: vertex (i, j) at at(i, j), with texture
// coordinates uv(i, j) and the normal n.
template <class At, class Uv>
CMeshNode* sheet(CScene& scene, int material, int nu, int nv, At at, Uv uv, Vec n) {
  const int side = nu + 1;
  CMeshNode* m = scene.AddMesh(nullptr, side * (nv + 1), nu * nv * 2);
  m->AddKeyFrame();
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      const Vec p = at(i, j);
      const auto [u, v] = uv(i, j);
      m->SetVertex(j * side + i, (float)p.x, (float)p.y, (float)p.z, (float)u, (float)v);
      m->SetNormal(j * side + i, (float)n.x, (float)n.y, (float)n.z);
    }
  int f = 0;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const int k = j * side + i;
      m->SetFace(f++, k, k + side, k + side + 1, material);
      m->SetFace(f++, k, k + side + 1, k + 1, material);
    }
  return m;
}

// A ball of rings x segments quads, normals outward; its front faces wind
// the way single-sided materials keep.
CMeshNode* ball(CScene& scene, int material, Vec c, double r, int rings, int segments) {
  const int cols = segments + 1;
  CMeshNode* m = scene.AddMesh(nullptr, (rings + 1) * cols, rings * segments * 2);
  m->AddKeyFrame();
  for (int a = 0; a <= rings; ++a)
    for (int b = 0; b <= segments; ++b) {
      const double th = M_PI * a / rings, ph = 2 * M_PI * b / segments;
      const Vec n = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
      const Vec p = c + r * n;
      m->SetVertex(a * cols + b, (float)p.x, (float)p.y, (float)p.z, 0, 0);
      m->SetNormal(a * cols + b, (float)n.x, (float)n.y, (float)n.z);
    }
  int f = 0;
  for (int a = 0; a < rings; ++a)
    for (int b = 0; b < segments; ++b) {
      const int i0 = a * cols + b;
      m->SetFace(f++, i0, i0 + 1, i0 + cols + 1, material);
      m->SetFace(f++, i0, i0 + cols + 1, i0 + cols, material);
    }
  return m;
}

// A wall facing the camera at z = 1000, centred on the view axis: 26 x 20
// cells of 48 covering pixels 112..528 across and 80..400 down, each vertex
// on a whole pixel.
constexpr double kWallZ = 1000, kCell = 48;
constexpr int kWallCols = 26, kWallRows = 20;
Vec wall_vertex(int i, int j) {
  return {(i - kWallCols / 2) * kCell, (j - kWallRows / 2) * kCell, kWallZ};
}
CMeshNode* wall(CScene& scene, int material) {
  return sheet(scene, material, kWallCols, kWallRows, wall_vertex,
               [](int, int) { return std::pair{0.0, 0.0}; }, Vec{0, 0, -1});
}

// A texture of size x size texels in squares of `square` texels of two
// colours. Squares of many texels keep the back-ends' different sampling
// (nearest texel, bilinear) to the pixel or two at the squares' edges.
using Rgb = std::array<uint8_t, 3>;
std::vector<uint8_t> checker(int size, int square, Rgb a, Rgb b) {
  std::vector<uint8_t> px((size_t)size * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const Rgb& c = ((x / square + y / square) & 1) ? b : a;
      uint8_t* p = &px[((size_t)y * size + x) * 4];
      p[0] = 255, p[1] = c[0], p[2] = c[1], p[3] = c[2];
    }
  return px;
}

// ---------------------------------------------------------------- checking

uint16_t to565(int r, int g, int b) {
  return (uint16_t)((r * 31 + 127) / 255 << 11 | (g * 63 + 127) / 255 << 5 | (b * 31 + 127) / 255);
}
uint16_t to565(Rgb c) { return to565(c[0], c[1], c[2]); }

// What the material shows for lit levels (r, g, b).
uint16_t ramped(const CMaterial* m, int r, int g, int b) {
  return to565(m->m_red[r], m->m_green[g], m->m_blue[b]);
}

struct Expect {
  std::string what;
  Pixel at;
  uint16_t colour;
};

enum class BackEnd { kSoftware, kAccelerated };
const char* name_of(BackEnd b) { return b == BackEnd::kSoftware ? "software" : "accelerated"; }

// Each pixel within a step (two of 6 bits) of what the geometry says.
void expect_pixels(const Frame& f, BackEnd backEnd, const std::vector<Expect>& points) {
  for (const Expect& e : points) {
    ASSERT_TRUE(e.at.x >= 0 && e.at.x < kW && e.at.y >= 0 && e.at.y < kH) << e.what;
    const uint16_t got = f[(size_t)e.at.y * kW + e.at.x];
    EXPECT_TRUE(close565(got, e.colour))
        << name_of(backEnd) << ": " << e.what << " at (" << e.at.x << ", " << e.at.y << ") is "
        << std::hex << got << ", the geometry says " << e.colour;
  }
}

// Coverage by the geometry: 1 where an object is, 0 where nothing is, -1
// where faceting leaves it open. Pixels farther than two pixels from where
// that changes must match the frame (anything but the black clear colour
// counts as covered), and the covered area must lie within 1% of what the
// geometry allows. The software back-end steps each edge after the first
// of a chain one row late, which opens cracks a pixel wide along some
// edges that two faces share: up to 1 in 100 of its covered pixels may be
// holes, none in the accelerated back-end's.
void expect_coverage(const Frame& f, BackEnd backEnd, const std::vector<int>& inside) {
  const char* name = name_of(backEnd);
  int spills = 0, holes = 0, covered = 0, must = 0, may = 0;
  std::string where;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = (size_t)y * kW + x;
      covered += f[i] != 0;
      must += inside[i] == 1;
      may += inside[i] == -1;
      if (inside[i] == -1 || near_edge(inside, x, y, 2)) continue;
      if ((f[i] != 0) == (inside[i] == 1)) continue;
      ++(inside[i] == 1 ? holes : spills);
      if (spills + holes <= 8) where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  ASSERT_GT(must, 0);
  const int cracks = backEnd == BackEnd::kSoftware ? must / 100 : 0;
  EXPECT_EQ(spills, 0) << name << ": pixels covered outside the geometry, first at" << where;
  EXPECT_LE(holes, cracks) << name << ": pixels of the geometry left uncovered, first at" << where;
  EXPECT_GE(covered, must - must / 100) << name << ": covered area";
  EXPECT_LE(covered, must + may + must / 100) << name << ": covered area";
}

// The two back-ends against each other on lit, untextured faces: pixels
// whose 5 x 5 neighbourhood is covered in both agree within a step (two of
// 6 bits), 99 in 100 of them.
void expect_interiors_agree(const Frame& soft, const Frame& hard, int atLeast) {
  std::vector<int> cover(kW * kH);
  for (int i = 0; i < kW * kH; ++i) cover[i] = soft[i] != 0 && hard[i] != 0;
  int interior = 0, close = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = (size_t)y * kW + x;
      if (!cover[i] || near_edge(cover, x, y, 2)) continue;
      ++interior;
      close += close565(soft[i], hard[i]);
    }
  ASSERT_GT(interior, atLeast);
  EXPECT_GE(close, interior * 99 / 100) << close << " of " << interior << " interior pixels agree";
}

// The light levels of a vertex at v with normal n, per channel, as the scene
// lights it: point lights by the cosine of the angle to the light, range
// lights whole within three quarters of their range and fading to nothing
// at its end, whatever the angle as long as the vertex faces them.
struct PointLight {
  Vec at;
  int r, g, b;
  double range = 0;  // 0 for a plain point light
};
std::array<int, 3> lit(const std::vector<PointLight>& lights, Vec v, Vec n) {
  std::array<int, 3> sum = {0, 0, 0};
  for (const PointLight& l : lights) {
    const Vec d = l.at - v;
    const double dist = length(d), cosine = dot(n, d) / dist;
    if (cosine < 0 || (l.range > 0 && dist > l.range)) continue;
    double f = std::min(cosine, 1.0);
    if (l.range > 0) f = dist <= 0.75 * l.range ? 1 : (l.range - dist) / (0.25 * l.range);
    const int c[3] = {l.r, l.g, l.b};
    for (int k = 0; k < 3; ++k) sum[k] = std::min(255, sum[k] + (int)(c[k] * f));
  }
  return sum;
}

void add_lights(CScene& scene, const std::vector<PointLight>& lights) {
  for (const PointLight& l : lights) {
    CLight* light = scene.AddLight(l.range > 0 ? LIGHT_POINT_RANGE : LIGHT_POINT,
                                   rgb(l.r, l.g, l.b), (float)l.range);
    ASSERT_NE(light, nullptr);
    light->Move((float)l.at.x, (float)l.at.y, (float)l.at.z);
  }
}

std::vector<int> wall_coverage() {
  const Pixel lo = project(wall_vertex(0, kWallRows)), hi = project(wall_vertex(kWallCols, 0));
  std::vector<int> inside(kW * kH);
  for (int y = lo.y; y < hi.y; ++y)
    for (int x = lo.x; x < hi.x; ++x) inside[(size_t)y * kW + x] = 1;
  return inside;
}

// A material as the scene gets it, and the same ramps built on their own
// for the expectations.
struct Paint {
  uint32_t flags, dark, light, highlight;
  float fraction;
  int Add(CSceneManager& m) const { return m.AddMaterial(flags, dark, light, highlight, fraction, 1); }
  CMaterial Ramps() const { return CMaterial(nullptr, flags, dark, light, highlight, fraction, 1); }
};

// Ramps that reach their highlight over their top six levels only: where
// the light colour lies well below the highlight, one level more or less
// there moves a channel by several steps, so a ramp entry looked up one off
// shows.
constexpr float kSteepTop = 0.02f;

class CrossGeometryTest : public CrossBackEndTest {};

// ---------------------------------------------------------------- point lights

TEST_F(CrossGeometryTest, TwoPointLightsShadeAWallAsTheirAnglesSay) {
  const std::vector<PointLight> lights = {{{-240, 144, 700}, 255, 200, 120},
                                          {{336, -192, 760}, 60, 140, 255}};
  const Paint grey = {MATERIAL_DOUBLE_SIDED, rgb(20, 20, 28), rgb(235, 235, 235),
                      rgb(255, 255, 255), kSteepTop};
  Frame soft, hard;
  Both(
      [&](CRenderer&, CSceneManager& m, CScene& scene) {
        wall(scene, grey.Add(m));
        add_lights(scene, lights);
      },
      &soft, &hard);
  dump("point_soft", soft);
  dump("point_hard", hard);
  const CMaterial ramps = grey.Ramps();
  std::vector<Expect> points;
  // The feet of both lights, and vertices toward the corners and the middle.
  for (auto [i, j] : {std::pair{8, 13}, {20, 6}, {1, 1}, {23, 18}, {13, 10}, {4, 5}}) {
    const Vec v = wall_vertex(i, j);
    const auto l = lit(lights, v, {0, 0, -1});
    points.push_back({"vertex " + std::to_string(i) + "," + std::to_string(j), project(v),
                      ramped(&ramps, l[0], l[1], l[2])});
  }
  expect_pixels(soft, BackEnd::kSoftware, points);
  expect_pixels(hard, BackEnd::kAccelerated, points);
  expect_coverage(soft, BackEnd::kSoftware, wall_coverage());
  expect_coverage(hard, BackEnd::kAccelerated, wall_coverage());
  expect_interiors_agree(soft, hard, 100000);
}

// ---------------------------------------------------------------- a range light

TEST_F(CrossGeometryTest, ARangeLightLightsADiscFadesToItsRangeAndNoFurther) {
  // 600 in front of the wall with a range of 900: whole up to 675 away (309
  // across the wall from its foot), nothing beyond 900 (671 across).
  const std::vector<PointLight> lights = {{{0, 0, 400}, 252, 252, 252, 900}};
  const Paint orange = {MATERIAL_DOUBLE_SIDED, rgb(24, 16, 48), rgb(200, 120, 60),
                        rgb(255, 255, 255), kSteepTop};
  Frame soft, hard;
  Both(
      [&](CRenderer&, CSceneManager& m, CScene& scene) {
        wall(scene, orange.Add(m));
        add_lights(scene, lights);
      },
      &soft, &hard);
  dump("range_soft", soft);
  dump("range_hard", hard);
  const CMaterial ramps = orange.Ramps();
  std::vector<Expect> points;
  // The disc is one colour, level 252: inside it any pixel will do.
  for (auto [x, y] : {std::pair{0.0, 0.0}, {-100.0, 130.0}, {150.0, -90.0}, {170.0, 170.0}})
    points.push_back({"in the disc", project({x, y, kWallZ}), ramped(&ramps, 252, 252, 252)});
  // In the fade, and beyond the range toward the corners, at vertices.
  for (auto [i, j] : {std::pair{23, 10}, {13, 17}, {5, 4}, {3, 18}, {1, 1}, {25, 19}}) {
    const Vec v = wall_vertex(i, j);
    const auto l = lit(lights, v, {0, 0, -1});
    points.push_back({"vertex " + std::to_string(i) + "," + std::to_string(j) + " at level " +
                          std::to_string(l[0]),
                      project(v), ramped(&ramps, l[0], l[1], l[2])});
  }
  expect_pixels(soft, BackEnd::kSoftware, points);
  expect_pixels(hard, BackEnd::kAccelerated, points);
  expect_coverage(soft, BackEnd::kSoftware, wall_coverage());
  expect_coverage(hard, BackEnd::kAccelerated, wall_coverage());
  expect_interiors_agree(soft, hard, 100000);
}

// ---------------------------------------------------------------- a facing light

TEST_F(CrossGeometryTest, AFacingLightSplitsTwoBallsIntoLitAndDarkHalves) {
  // The facing light first sets every vertex to its colour or to black;
  // the ambient light after it adds to both halves: lit 252, dark 40.
  struct Ball {
    Vec centre;
    double radius;
    Paint paint;
  };
  const Ball balls[2] = {
      {{-330, -20, 1200}, 300,
       {0, rgb(24, 16, 48), rgb(200, 120, 60), rgb(255, 255, 255), kSteepTop}},
      {{330, 60, 1000}, 220,
       {0, rgb(10, 30, 30), rgb(60, 180, 170), rgb(255, 255, 255), kSteepTop}},
  };
  constexpr int kRings = 12, kSegments = 16;
  const Vec light = {1000, 500, 900};
  Frame soft, hard;
  Both(
      [&](CRenderer&, CSceneManager& m, CScene& scene) {
        for (const Ball& b : balls) ball(scene, b.paint.Add(m), b.centre, b.radius, kRings, kSegments);
        CLight* facing = scene.AddLight(LIGHT_FACING, rgb(212, 212, 212), 0);
        ASSERT_NE(facing, nullptr);
        facing->Move((float)light.x, (float)light.y, (float)light.z);
        ASSERT_NE(scene.AddLight(LIGHT_AMBIENT, rgb(40, 40, 40), 0), nullptr);
      },
      &soft, &hard);
  dump("facing_soft", soft);
  dump("facing_hard", hard);

  std::vector<Expect> points;
  std::vector<int> inside(kW * kH);
  for (const Ball& b : balls) {
    const CMaterial ramps = b.paint.Ramps();
    // Points of the surface well inside each half: at least 30 degrees from
    // the line between them, more than one ring or segment of the ball,
    // so every vertex around them is on the same side.
    const Vec toLight = unit(light - b.centre);
    const Vec lit = unit(toLight + Vec{0, 0, -1.2});
    const Vec dark = unit(Vec{-toLight.x, -toLight.y, -1.2});
    for (const auto& [n, level, what] : {std::tuple{lit, 252, "lit"}, {dark, 40, "dark"}}) {
      const Vec p = b.centre + b.radius * n;
      const double side = dot(n, unit(light - p));
      ASSERT_GT(std::fabs(side), 0.5) << what;
      ASSERT_EQ(side > 0, level == 252) << what;
      points.push_back({std::string(what) + " half", project(p), ramped(&ramps, level, level, level)});
    }
    // Rays that meet the ball within the ball its flat faces enclose
    // (their planes lie at least r cos 7.5 deg cos 11.25 deg from the
    // centre) meet the mesh; rays that miss the ball miss it.
    const double inner = b.radius * std::cos(M_PI / kRings / 2) * std::cos(M_PI / kSegments / 2);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Vec d = unit(ray(x, y));
        const double miss = length(b.centre - dot(b.centre, d) * d);
        int& at = inside[(size_t)y * kW + x];
        if (miss <= inner)
          at = 1;
        else if (miss <= b.radius)
          at = -1;
      }
  }
  expect_pixels(soft, BackEnd::kSoftware, points);
  expect_pixels(hard, BackEnd::kAccelerated, points);
  expect_coverage(soft, BackEnd::kSoftware, inside);
  expect_coverage(hard, BackEnd::kAccelerated, inside);
  expect_interiors_agree(soft, hard, 20000);
}

// ---------------------------------------------------------------- a textured ground

// A ground of checker squares 500 across in the plane y = -200, from 250 to
// 3000 deep and 2000 to either side, under the camera: its rows are spaced
// evenly on the screen, 40 of them from below the bottom edge up to 22 rows
// below the horizon. Two signs of 4 x 4 cells stand on it, one facing the
// camera and one turned away to the right, each in a checker of 2 x 2
// squares of its own.
constexpr double kGroundY = -200, kNear = 250, kFar = 3000, kHalfWidth = 2000, kSquare = 500;
constexpr int kGroundRows = 40, kGroundCols = 10;
const Rgb kGold = {230, 200, 40}, kBlue = {40, 70, 170}, kRed = {220, 40, 40},
          kWhite = {240, 240, 240}, kGreen = {40, 160, 60}, kPink = {250, 130, 200};

struct Sign {
  Vec corner, across, up;  // the lower left corner and the two edges
  Rgb a, b;                // its squares, a at the top left
};
const Sign kSigns[2] = {
    {{-700, kGroundY, 1500}, {600, 0, 0}, {0, 450, 0}, kRed, kWhite},
    {{200, kGroundY, 2000}, {700, 0, 700}, {0, 500, 0}, kGreen, kPink},
};

double row_depth(int j) {
  return 1 / (1 / kNear + (1 / kFar - 1 / kNear) * j / kGroundRows);
}

// The colour of the ground at (x, z): texture coordinates run one texture
// (two squares) every 1000, from the left edge and from depth 0.
Rgb ground_at(double x, double z) {
  const long a = (long)std::floor((x + kHalfWidth) / kSquare), b = (long)std::floor(z / kSquare);
  return ((a + b) & 1) ? kBlue : kGold;
}

// Where the ray through a pixel first meets a sign: the depth, or 0.
double sign_hit(const Sign& s, Vec d, double* u, double* v) {
  // corner + u across + v up = t d; solved by Cramer's rule.
  const Vec a = s.across, b = s.up, c = -1.0 * d, r = -1.0 * s.corner;
  auto det = [](Vec p, Vec q, Vec w) {
    return p.x * (q.y * w.z - q.z * w.y) - p.y * (q.x * w.z - q.z * w.x) + p.z * (q.x * w.y - q.y * w.x);
  };
  const double D = det(a, b, c);
  if (std::fabs(D) < 1e-12) return 0;
  *u = det(r, b, c) / D, *v = det(a, r, c) / D;
  const double t = det(a, b, r) / D;
  return *u >= 0 && *u <= 1 && *v >= 0 && *v <= 1 && t > 0 ? t : 0;
}

// True when the geometry shows one thing only within 3 pixels of p.
bool shows_only(const std::vector<int>& shows, Pixel p, int what) {
  for (int y = p.y - 3; y <= p.y + 3; ++y)
    for (int x = p.x - 3; x <= p.x + 3; ++x)
      if (x < 0 || y < 0 || x >= kW || y >= kH || shows[(size_t)y * kW + x] != what) return false;
  return true;
}

TEST_F(CrossGeometryTest, ASteepCheckeredGroundAndTwoSignsShowTheirOwnTextures) {
  const Paint white = {MATERIAL_DOUBLE_SIDED | MATERIAL_TEXTURED, 0, rgb(255, 255, 255),
                       rgb(255, 255, 255), 0};
  Frame soft, hard;
  Both(
      [&](CRenderer& r, CSceneManager& m, CScene& scene) {
        const int ground = white.Add(m);
        sheet(
            scene, ground, kGroundCols, kGroundRows,
            [](int i, int j) {
              return Vec{-kHalfWidth + i * 2 * kHalfWidth / kGroundCols, kGroundY, row_depth(j)};
            },
            [](int i, int j) {
              return std::pair{i * 2 * kHalfWidth / kGroundCols / (2 * kSquare), row_depth(j) / (2 * kSquare)};
            },
            Vec{0, 1, 0});
        put_texture(r, m, ground, checker(512, 256, kGold, kBlue), 512, TEX_OPAQUE);
        for (const Sign& sg : kSigns) {
          const int material = white.Add(m);
          sheet(
              scene, material, 4, 4,
              [&sg](int i, int j) { return sg.corner + (i / 4.0) * sg.across + (j / 4.0) * sg.up; },
              [](int i, int j) { return std::pair{i / 4.0, 1 - j / 4.0}; }, Vec{0, 0, -1});
          put_texture(r, m, material, checker(256, 128, sg.a, sg.b), 256, TEX_OPAQUE);
        }
        ASSERT_NE(scene.AddLight(LIGHT_AMBIENT, rgb(255, 255, 255), 0), nullptr);
      },
      &soft, &hard);
  dump("ground_soft", soft);
  dump("ground_hard", hard);

  // What the geometry shows at each pixel: 0 nothing, 1 the ground, 2 and 3
  // the signs.
  std::vector<int> shows(kW * kH), inside(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Vec d = ray(x, y);
      double nearest = 1e30;
      int what = 0;
      if (d.y < 0) {
        const double z = kGroundY / d.y;
        if (z >= kNear && z <= kFar && std::fabs(d.x * z) <= kHalfWidth) nearest = z, what = 1;
      }
      for (int k = 0; k < 2; ++k) {
        double u, v;
        const double t = sign_hit(kSigns[k], d, &u, &v);
        if (t > 0 && t < nearest) nearest = t, what = 2 + k;
      }
      shows[(size_t)y * kW + x] = what;
      inside[(size_t)y * kW + x] = what != 0;
    }
  std::vector<Expect> points;
  // Ground squares big enough on the screen to hold a point well inside,
  // at their centres, where nothing stands in front of them.
  for (int b = 0; b * kSquare < kFar; ++b)
    for (int a = 0; a * kSquare < 2 * kHalfWidth; ++a) {
      const double x = -kHalfWidth + (a + 0.5) * kSquare, z = (b + 0.5) * kSquare;
      const Pixel c = project({x, kGroundY, z});
      const Pixel n = project({x - kSquare / 2, kGroundY, std::max(kNear, z - kSquare / 2)});
      const Pixel f = project({x + kSquare / 2, kGroundY, z + kSquare / 2});
      if (n.y - f.y < 10 || c.x < 8 || c.x >= kW - 8 || c.y >= kH - 8) continue;
      if (!shows_only(shows, c, 1)) continue;
      points.push_back({"ground square " + std::to_string(a) + "," + std::to_string(b), c,
                        to565(ground_at(x, z))});
    }
  EXPECT_GE(points.size(), 8u);
  // Both triangles of every cell of both signs: a point each side of the
  // cell's diagonal.
  for (int k = 0; k < 2; ++k) {
    const Sign& sg = kSigns[k];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        for (const auto& [du, dv] : {std::pair{0.3, 0.7}, {0.7, 0.3}}) {
          const Vec p = sg.corner + ((i + du) / 4) * sg.across + ((j + dv) / 4) * sg.up;
          // Row 0 of the texture is the top of the sign.
          const int square = i / 2 + (3 - j) / 2;
          ASSERT_TRUE(shows_only(shows, project(p), 2 + k));
          points.push_back({"sign " + std::to_string(k) + " cell " + std::to_string(i) + "," +
                                std::to_string(j),
                            project(p), to565((square & 1) ? sg.b : sg.a)});
        }
  }
  expect_pixels(soft, BackEnd::kSoftware, points);
  expect_pixels(hard, BackEnd::kAccelerated, points);
  expect_coverage(soft, BackEnd::kSoftware, inside);
  expect_coverage(hard, BackEnd::kAccelerated, inside);

  // The back-ends against each other: which colour of the six covers each
  // pixel; at most 2 in 100 covered pixels differ, none away from an edge.
  const Rgb palette[7] = {{0, 0, 0}, kGold, kBlue, kRed, kWhite, kGreen, kPink};
  auto id_of = [&](uint16_t p) {
    int best = 0, bestD = 1 << 30;
    for (int i = 0; i < 7; ++i) {
      const uint16_t q = to565(palette[i]);
      const int dr = red5(p) - red5(q), dg = green6(p) - green6(q), db = blue5(p) - blue5(q);
      const int d = dr * dr * 4 + dg * dg + db * db * 4;
      if (d < bestD) bestD = d, best = i;
    }
    return best;
  };
  std::vector<int> a(kW * kH), b(kW * kH);
  for (int i = 0; i < kW * kH; ++i) a[i] = id_of(soft[i]), b[i] = id_of(hard[i]);
  int covered = 0, differ = 0, farFromEdges = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = (size_t)y * kW + x;
      if (a[i] || b[i]) ++covered;
      if (a[i] == b[i]) continue;
      ++differ;
      if (!near_edge(a, x, y, 2) && !near_edge(b, x, y, 2)) ++farFromEdges;
    }
  RecordProperty("covered", covered);
  RecordProperty("differ", differ);
  EXPECT_LE(differ, covered / 50) << differ << " of " << covered << " covered pixels differ";
  EXPECT_EQ(farFromEdges, 0) << "pixels that differ away from every edge";
}

}  // namespace
