// The rasterizer against the reference model, bit for bit, on seeded random
// polygons: every rasterizer, every span filler, both pixel formats; and on
// the same polygons, wherever the description gives a result, against a
// second model written from the description alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "tests/gfx3d/soft/raster_fixture.h"
#include "tests/gfx3d/soft/second_model.h"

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
  // Cases inside the description's range, and how often the second model
  // differed there from the rasterizer and from the first model.
  int designed = 0;
  int secondMismatched = 0;
  int modelsDisagree = 0;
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
  Target c2 = a;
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

  secondmodel::State ss;
  ss.colour = c2.colourAt0();
  ss.depth = c2.depthAt0();
  ss.pitchBytes = (int64_t)c2.pitchElems * 2;
  ss.width = w;
  ss.height = h;
  ss.format = format;
  ss.alphaTexels = (flags & RAST_FLAG_TEXTURE_ALPHA) != 0;
  ss.additive = (flags & RAST_FLAG_ADDITIVE) != 0;
  ss.clipX0 = cx0, ss.clipY0 = cy0, ss.clipX1 = cx1, ss.clipY1 = cy1;
  if (textured) {
    ss.texels = tex.texels.data();
    ss.texWidth = tex.width;
    ss.texHeight = tex.height;
  }
  ss.shadeA = tables.shadeA.data();
  ss.shadeB = tables.shadeB.data();
  ss.colourTable = tables.colourTable.data();
  const auto kind2 = (secondmodel::Kind)kindIndex;
  bool designed = true;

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
    std::vector<secondmodel::Vertex> v2;
    for (const RasterVertex& r : v) v2.push_back({r.x, r.y, r.depth, r.u, r.v, r.color, r.alpha});
    designed = designed && secondmodel::within_design(kind2, v2);
    if (designed) secondmodel::draw(ss, kind2, v2);
  }
  if (designed) {
    ++out.designed;
    if (a.colour != c2.colour || a.depth != c2.depth) {
      ++out.secondMismatched;
      if (out.secondMismatched <= 5) ADD_FAILURE() << "seed " << seed << " differs from the second model";
    }
    if (b.colour != c2.colour || b.depth != c2.depth) ++out.modelsDisagree;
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
  EXPECT_EQ(out.secondMismatched, 0);
  EXPECT_EQ(out.modelsDisagree, 0);
  // Cases with far vertices, lights beyond 255 or alphas beyond 255 have no
  // described result; a good share remains.
  EXPECT_GE(out.designed, (int)cases / 10) << out.designed;
  ::testing::Test::RecordProperty("second_model_cases", out.designed);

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

namespace {

using namespace rastertest;

// A rectangle 2..9 x 1..3 at one depth and colour, as vertices of both kinds.
std::vector<RasterVertex> flat_rectangle(int32_t depth, uint32_t colour, int32_t alpha) {
  return {{2, 1, depth, 0, 0, colour, alpha},
          {9, 1, depth, 0, 0, colour, alpha},
          {9, 3, depth, 0, 0, colour, alpha},
          {2, 3, depth, 0, 0, colour, alpha}};
}

void fill(Target& t, uint16_t colour, uint16_t depth) {
  std::fill(t.colour.begin(), t.colour.end(), colour);
  std::fill(t.depth.begin(), t.depth.end(), depth);
}

// The second model keeps the described edge cases and the mends.
TEST(SecondModel, KeepsTheDescribedEdgeCases) {
  std::mt19937 rng(5);
  Tables tables(rng);
  Texture tex;
  tex.texels.assign(1, 0x1234);
  auto state = [&](Target& t, bool textured) {
    secondmodel::State s;
    s.colour = t.colourAt0();
    s.depth = t.depthAt0();
    s.pitchBytes = (int64_t)t.pitchElems * 2;
    s.width = t.width;
    s.height = t.height;
    s.clipX0 = 0, s.clipY0 = 0, s.clipX1 = t.width - 1, s.clipY1 = t.height - 1;
    if (textured) s.texels = tex.texels.data();
    s.shadeA = tables.shadeA.data();
    s.shadeB = tables.shadeB.data();
    s.colourTable = tables.colourTable.data();
    return s;
  };
  auto model = [](const std::vector<RasterVertex>& v) {
    std::vector<secondmodel::Vertex> out;
    for (const RasterVertex& r : v) out.push_back({r.x, r.y, r.depth, r.u, r.v, r.color, r.alpha});
    return out;
  };
  {
    Target t(12, 6);
    fill(t, 0x1111, 10);
    // Behind what is stored: hidden; in front: drawn, depth written, the
    // right end left out.
    secondmodel::draw(state(t, false), secondmodel::Kind::Gouraud, model(flat_rectangle(500, 0xFFFFFF00u, 255)));
    EXPECT_EQ(t.c(2, 1), 0x1111);
    EXPECT_EQ(t.d(2, 1), 10);
    secondmodel::draw(state(t, false), secondmodel::Kind::Gouraud, model(flat_rectangle(5, 0xFFFFFF00u, 255)));
    EXPECT_EQ(t.c(2, 1), 0xFFFF);
    EXPECT_EQ(t.d(2, 1), 5);
    EXPECT_EQ(t.c(8, 1), 0xFFFF);
    EXPECT_EQ(t.c(9, 1), 0x1111);
  }
  {
    Target t(12, 6);
    fill(t, 0x1111, 900);
    secondmodel::draw(state(t, true), secondmodel::Kind::TexturedAlpha, model(flat_rectangle(500, 255u << 16, 15)));
    EXPECT_EQ(t.c(2, 1), 0x1111);
    EXPECT_EQ(t.d(2, 1), 500);
    EXPECT_EQ(t.d(9, 1), 500);  // textured spans draw their right end
  }
  {
    // Equal depths pass; a span whose ends meet draws nothing; one row.
    Target t(12, 6);
    fill(t, 0, 500);
    secondmodel::State s = state(t, true);
    secondmodel::draw(s, secondmodel::Kind::Textured,
                      {{2, 2, 500, 0, 0, 255u << 16, 0}, {7, 2, 500, 0, 0, 255u << 16, 0}, {4, 2, 500, 0, 0, 255u << 16, 0}});
    int drawn = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 12; ++x) drawn += t.c(x, y) != 0 ? (y == 2 ? 1 : 100) : 0;
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 100);
    fill(t, 0, 500);
    secondmodel::draw(s, secondmodel::Kind::Textured,
                      {{5, 1, 500, 0, 0, 255u << 16, 0}, {5, 4, 500, 0, 0, 255u << 16, 0}, {5, 2, 500, 0, 0, 255u << 16, 0}});
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 12; ++x) EXPECT_EQ(t.c(x, y), 0) << x << "," << y;
  }
  // The dither levels draw as many pixels of their 4 x 4 as they say, 15 all.
  for (int level = 0; level < 16; ++level) {
    int n = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) n += secondmodel::dither_draws(level, x, y);
    EXPECT_EQ(n, level == 15 ? 16 : level) << level;
  }
}

}  // namespace
