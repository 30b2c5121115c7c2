// The rasterizer against the reference model, bit for bit, on seeded random
// polygons: every rasterizer, every span filler, both pixel formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "tests/gfx3d/soft/raster_fixture.h"

namespace {

using namespace rastertest;

enum class Shape { Scatter, Convex, Stepped, Far, Huge };

int64_t pick(std::mt19937& rng, int64_t lo, int64_t hi) {
  return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
}

std::vector<RasterVertex> randomPolygon(std::mt19937& rng, int w, int h, bool textured,
                                        const Texture& tex) {
  const int n = (int)pick(rng, 3, 15);
  const Shape shape = (Shape)pick(rng, 0, 4);
  std::vector<RasterVertex> v(n);

  if (shape == Shape::Convex || shape == Shape::Stepped) {
    // Round a centre, angles sorted: convex or nearly, partly off the target.
    const double cx = (double)pick(rng, -w / 2, w + w / 2), cy = (double)pick(rng, -h / 2, h + h / 2);
    const double r = (double)pick(rng, 1, std::max(w, h));
    std::vector<double> ang(n);
    for (double& a : ang) a = std::uniform_real_distribution<double>(0, 6.283185307)(rng);
    std::sort(ang.begin(), ang.end());
    for (int i = 0; i < n; ++i) {
      v[i].x = (int32_t)std::lround(cx + r * std::cos(ang[i]));
      v[i].y = (int32_t)std::lround(cy + r * std::sin(ang[i]));
    }
    if (shape == Shape::Stepped) {
      // Horizontal edges: neighbours share rows.
      for (int i = 1; i < n; ++i)
        if (pick(rng, 0, 1)) v[i].y = v[i - 1].y;
    }
  } else {
    int64_t span = shape == Shape::Scatter ? 0 : shape == Shape::Far ? 40000 : (1 << 30);
    for (int i = 0; i < n; ++i) {
      if (shape == Shape::Scatter || pick(rng, 0, 2) == 0) {
        v[i].x = (int32_t)pick(rng, -w / 3, w + w / 3);
        v[i].y = (int32_t)pick(rng, -h / 3, h + h / 3);
      } else {
        v[i].x = (int32_t)pick(rng, -span, span);
        v[i].y = (int32_t)pick(rng, -h, h * 2);
        if (pick(rng, 0, 3) == 0) v[i].y = (int32_t)pick(rng, -span, span);
      }
    }
  }
  if (pick(rng, 0, 1)) std::reverse(v.begin(), v.end());  // the other winding

  const int depthMode = (int)pick(rng, 0, 3);
  for (RasterVertex& r : v) {
    // Depths: ordinary, out of range (clamped), or one flat value to meet
    // equal stored depths.
    r.depth = depthMode == 0   ? (int32_t)pick(rng, 0, 32767)
              : depthMode == 1 ? (int32_t)pick(rng, -2000, 70000)
              : depthMode == 2 ? (int32_t)pick(rng, 100, 140)
                               : 120;
    if (textured) {
      const int64_t reach = pick(rng, 0, 3) == 0 ? 40 : 3;
      r.u = (int32_t)pick(rng, -reach * tex.width * 65536, reach * tex.width * 65536);
      r.v = (int32_t)pick(rng, -reach * tex.height * 65536, reach * tex.height * 65536);
      r.color = pick(rng, 0, 9) == 0 ? (uint32_t)rng() : (uint32_t)pick(rng, 0, 255) << 16;
    } else {
      r.u = r.v = 0;
      r.color = (uint32_t)rng() & 0xFFFFFF00u;
    }
    r.alpha = pick(rng, 0, 19) == 0 ? (int32_t)pick(rng, -50, 400) : (int32_t)pick(rng, 0, 255);
  }
  return v;
}

Texture randomTexture(std::mt19937& rng) {
  Texture t;
  t.shift = (int)pick(rng, 0, 6);
  t.width = 1 << t.shift;
  t.height = 1 << pick(rng, 0, 6);
  t.texels.resize((size_t)t.width * t.height);
  for (auto& e : t.texels) e = (uint16_t)rng();
  return t;
}

void fillRandom(Target& t, std::mt19937& rng) {
  const int mode = (int)pick(rng, 0, 2);
  for (auto& e : t.colour) e = (uint16_t)rng();
  for (auto& e : t.depth)
    e = mode == 0 ? (uint16_t)rng() : mode == 1 ? (uint16_t)pick(rng, 0, 0x7FFF)
                                                : (uint16_t)pick(rng, 100, 140);
}

struct Outcome {
  int mismatched = 0;
  int guardTouched = 0;
  // Cases that changed colour pixels, by filler: [rasterizer][texel][write][format].
  int drew[4][2][3][2] = {};
};

// Draws a few polygons with one rasterizer set-up into two copies of the
// same target and compares them whole, guards included.
void runCase(uint32_t seed, Outcome& out) {
  std::mt19937 rng(seed);
  const int w = (int)pick(rng, 8, 48), h = (int)pick(rng, 8, 40);
  Target a(w, h, (int)pick(rng, 0, 4));
  fillRandom(a, rng);
  Target b = a;
  const Target before = a;
  // Random tables cost more to make than a case costs to draw: a few sets
  // serve every case.
  static const std::vector<Tables> tableSets = [] {
    std::mt19937 trng(77);
    std::vector<Tables> sets;
    for (int i = 0; i < 4; ++i) sets.emplace_back(trng);
    return sets;
  }();
  const Tables& tables = tableSets[pick(rng, 0, 3)];
  Texture tex = randomTexture(rng);

  const int format = (int)pick(rng, 0, 1);
  const int kindIndex = (int)pick(rng, 0, 3);
  const auto kind = (refmodel::Kind)kindIndex;
  const bool textured = kind == refmodel::Kind::Textured || kind == refmodel::Kind::TexturedAlpha;
  uint32_t flags = 0;
  if (pick(rng, 0, 1)) flags |= RAST_FLAG_TEXTURE_ALPHA;
  if (pick(rng, 0, 1)) flags |= RAST_FLAG_ADDITIVE;
  if (pick(rng, 0, 1)) flags |= RAST_FLAG_INTERLACE;

  // A clip inside the target, sometimes the whole of it, sometimes wider
  // than it (the target's own edge then holds).
  int cx0, cy0, cx1, cy1;
  switch (pick(rng, 0, 3)) {
    case 0: cx0 = 0, cy0 = 0, cx1 = w - 1, cy1 = h - 1; break;
    case 1: cx0 = -7, cy0 = -3, cx1 = w + 9, cy1 = h + 2; break;
    default:
      cx0 = (int)pick(rng, 0, w - 1), cx1 = (int)pick(rng, cx0, w - 1);
      cy0 = (int)pick(rng, 0, h - 1), cy1 = (int)pick(rng, cy0, h - 1);
  }

  bindRasterizer(a, tables, format, flags, textured ? &tex : nullptr, cx0, cy0, cx1, cy1);
  const refmodel::State ms =
      modelState(b, tables, format, flags, textured ? &tex : nullptr, cx0, cy0, cx1, cy1);

  const int polys = (int)pick(rng, 1, 3);
  for (int p = 0; p < polys; ++p) {
    std::vector<RasterVertex> v = randomPolygon(rng, w, h, textured, tex);
    const std::vector<RasterVertex> rec = closed(v);
    const int n = (int)v.size();
    switch (kind) {
      case refmodel::Kind::Textured: rast_textured(rec.data(), n); break;
      case refmodel::Kind::TexturedAlpha: rast_textured_alpha(rec.data(), n); break;
      case refmodel::Kind::Gouraud: rast_gouraud(rec.data(), n); break;
      case refmodel::Kind::Additive: rast_additive(rec.data(), n); break;
    }
    refmodel::draw(ms, kind, toModel(v));
  }

  if (a.colour != before.colour) {
    const int texel = textured && (flags & RAST_FLAG_TEXTURE_ALPHA) ? 1 : 0;
    const int write = !textured || !(flags & RAST_FLAG_ADDITIVE) ? 0 : format == 0 ? 1 : 2;
    ++out.drew[kindIndex][texel][write][format];
  }
  if (a.colour != b.colour || a.depth != b.depth) {
    ++out.mismatched;
    if (out.mismatched <= 5) ADD_FAILURE() << "seed " << seed << " differs from the model";
  }
  // Nothing outside the clip changes.
  const int ex0 = std::max(cx0, 0), ey0 = std::max(cy0, 0);
  const int ex1 = std::min(cx1, w - 1), ey1 = std::min(cy1, h - 1);
  for (size_t i = 0; i < a.colour.size(); ++i) {
    const int x = (int)(i % a.pitchElems) - kGuard, y = (int)(i / a.pitchElems) - kGuard;
    const bool inside = x >= ex0 && x <= ex1 && y >= ey0 && y <= ey1;
    if (!inside && (a.colour[i] != before.colour[i] || a.depth[i] != before.depth[i])) {
      ++out.guardTouched;
      if (out.guardTouched <= 5) ADD_FAILURE() << "seed " << seed << " wrote outside the clip";
      break;
    }
  }
}

TEST(RasterModelCompare, SeededRandomPolygonsMatchBitForBit) {
  Outcome out;
  const uint32_t cases = 6000;
  for (uint32_t seed = 1; seed <= cases; ++seed) runCase(seed, out);
  EXPECT_EQ(out.mismatched, 0);
  EXPECT_EQ(out.guardTouched, 0);

  // The set reaches every filler and both formats; a quiet generator fault
  // would otherwise hollow out the comparison.
  for (int k = 0; k < 4; ++k)
    for (int t = 0; t < 2; ++t)
      for (int wr = 0; wr < 3; ++wr)
        for (int f = 0; f < 2; ++f) {
          const bool textured = k < 2;
          const bool reachable = textured ? (wr == 0 || wr == f + 1) : (t == 0 && wr == 0);
          if (reachable) {
            EXPECT_GE(out.drew[k][t][wr][f], 20) << k << " " << t << " " << wr << " " << f;
          }
        }
}

}  // namespace
