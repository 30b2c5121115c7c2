// Every vector form of the span fillers against the plain loops, pixel for
// pixel, on seeded random spans: all twelve textured members and the two
// untextured ones in both formats, spans of every length round the vector
// widths, depths that meet, pass and fail, coordinates that wrap, and tables
// and textures that start on either half of a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "gfx3d/soft/raster.h"
#include "gfx3d/soft/span.h"

namespace {

constexpr int kRow = 300;   // elements of the target row, guards included
constexpr int kGuard = 20;  // elements either side of the longest span

int64_t pick(std::mt19937& rng, int64_t lo, int64_t hi) {
  return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
}

// Random 16-bit entries, the first one or two elements before `at` left
// over, so that the table starts on either half of a 32-bit word.
struct Table {
  std::vector<uint16_t> store;
  const uint16_t* at = nullptr;
  Table(std::mt19937& rng, size_t n, int skip) : store(n + static_cast<size_t>(skip)) {
    for (auto& e : store) e = static_cast<uint16_t>(rng());
    at = store.data() + skip;
  }
};

struct Buffers {
  std::vector<uint16_t> colour, depth;
};

struct SpanCase {
  int32_t offset, count, u, du, v, dv, depth, ddepth, light, dlight, level, x, y;
};

// A light and its step that stay inside the shade levels along the span:
// one level all along, a few, or many.
void pick_light(std::mt19937& rng, int32_t count, int32_t* light, int32_t* dlight) {
  const int32_t a = static_cast<int32_t>(pick(rng, 0, 0xFFFFFF));
  const int64_t spread = std::array<int64_t, 3>{0, 1 << 19, 0xFFFFFF}[pick(rng, 0, 2)];
  const int32_t b = static_cast<int32_t>(std::clamp<int64_t>(a + pick(rng, -spread, spread), 0, 0xFFFFFF));
  *light = a;
  *dlight = count > 0 ? (b - a) / count : 0;
}

SpanCase random_case(std::mt19937& rng, Buffers& buf) {
  SpanCase c{};
  const int64_t lengthKind = pick(rng, 0, 9);
  c.count = lengthKind == 0 ? -1 : lengthKind < 4 ? static_cast<int32_t>(pick(rng, 0, 20))
                                                   : static_cast<int32_t>(pick(rng, 0, kRow - 2 * kGuard - 1));
  c.offset = static_cast<int32_t>(pick(rng, kGuard, kRow - kGuard - std::max(c.count, 0) - 1));
  // Coordinates near the texture or far round it, steps small or wrapping.
  const int64_t reach = pick(rng, 0, 3) == 0 ? (int64_t{1} << 31) - 1 : 1 << 22;
  c.u = static_cast<int32_t>(pick(rng, -reach, reach));
  c.v = static_cast<int32_t>(pick(rng, -reach, reach));
  const int64_t stride = pick(rng, 0, 4) == 0 ? (int64_t{1} << 31) - 1 : 1 << 18;
  c.du = static_cast<int32_t>(pick(rng, -stride, stride));
  c.dv = static_cast<int32_t>(pick(rng, -stride, stride));
  // Depths round the stored ones: the test passes, fails and meets them.
  c.depth = static_cast<int32_t>(pick(rng, -32768, 32767) * 65536 + pick(rng, 0, 65535));
  c.ddepth = static_cast<int32_t>(pick(rng, -3 * 65536, 3 * 65536));
  if (pick(rng, 0, 3) == 0) c.ddepth = 0;
  pick_light(rng, c.count, &c.light, &c.dlight);
  c.level = static_cast<int32_t>(pick(rng, 0, 40));
  c.x = static_cast<int32_t>(pick(rng, -5, 700));
  c.y = static_cast<int32_t>(pick(rng, -5, 500));
  buf.colour.resize(kRow);
  buf.depth.resize(kRow);
  for (auto& p : buf.colour) p = static_cast<uint16_t>(rng());
  for (int i = 0; i < kRow; ++i) {
    const int64_t z = (int64_t{c.depth} + int64_t{c.ddepth} * (i - c.offset)) >> 16;
    const int64_t near = pick(rng, 0, 2) == 0 ? 0 : pick(rng, -2, 2);
    buf.depth[i] = static_cast<uint16_t>(pick(rng, 0, 5) == 0 ? static_cast<int64_t>(rng()) : z + near);
  }
  return c;
}

// The widths the CPU can run, widest first, read from its own features: 512
// with AVX-512 F, BW, VL and DQ, 256 with AVX2.
std::vector<int> cpu_widths() {
  std::vector<int> out;
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
    out.push_back(512);
  if (__builtin_cpu_supports("avx2")) out.push_back(256);
#endif
  return out;
}

// The widths the fillers offer, widest first; the plain loops are left in
// use. Each one the CPU can run must be offered: a form lost to the build or
// the dispatch fails here instead of going untested.
std::vector<int> vector_widths() {
  std::vector<int> out;
  for (int bits : {512, 256})
    if (span_set_vector_width(bits) == bits) out.push_back(bits);
  span_set_vector_width(0);
  EXPECT_EQ(out, cpu_widths()) << "the vector forms offered are not the ones this CPU can run";
  return out;
}

using Plain = void (*)(ptrdiff_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t, int32_t, int32_t);

struct Member {
  SpanTexel texel;
  bool dither;
  SpanWrite write;
  Plain plain;
};

const Member kMembers[] = {
    {SpanTexel::Display, false, SpanWrite::Replace, span_fill<SpanTexel::Display, false, SpanWrite::Replace>},
    {SpanTexel::Display, false, SpanWrite::Add555, span_fill<SpanTexel::Display, false, SpanWrite::Add555>},
    {SpanTexel::Display, false, SpanWrite::Add565, span_fill<SpanTexel::Display, false, SpanWrite::Add565>},
    {SpanTexel::Display, true, SpanWrite::Replace, span_fill<SpanTexel::Display, true, SpanWrite::Replace>},
    {SpanTexel::Display, true, SpanWrite::Add555, span_fill<SpanTexel::Display, true, SpanWrite::Add555>},
    {SpanTexel::Display, true, SpanWrite::Add565, span_fill<SpanTexel::Display, true, SpanWrite::Add565>},
    {SpanTexel::Alpha4444, false, SpanWrite::Replace, span_fill<SpanTexel::Alpha4444, false, SpanWrite::Replace>},
    {SpanTexel::Alpha4444, false, SpanWrite::Add555, span_fill<SpanTexel::Alpha4444, false, SpanWrite::Add555>},
    {SpanTexel::Alpha4444, false, SpanWrite::Add565, span_fill<SpanTexel::Alpha4444, false, SpanWrite::Add565>},
    {SpanTexel::Alpha4444, true, SpanWrite::Replace, span_fill<SpanTexel::Alpha4444, true, SpanWrite::Replace>},
    {SpanTexel::Alpha4444, true, SpanWrite::Add555, span_fill<SpanTexel::Alpha4444, true, SpanWrite::Add555>},
    {SpanTexel::Alpha4444, true, SpanWrite::Add565, span_fill<SpanTexel::Alpha4444, true, SpanWrite::Add565>},
};

void bind(Buffers& b, const Table& shadeA, const Table& shadeB, const Table& ctab, const Table& tex, int wShift,
          int hShift, bool alpha) {
  rast_init();
  rast_set_format(kRow, 1, RAST_FORMAT_565);
  rast_set_color_buffer(b.colour.data(), kRow * 2);
  rast_set_depth_buffer(b.depth.data());
  rast_set_tables(shadeA.at, shadeB.at, ctab.at);
  ASSERT_TRUE(rast_set_texture(tex.at, (1 << wShift) - 1, wShift, alpha, (1 << hShift) - 1));
}

TEST(SpanVector, EveryFormDrawsThePlainLoopsPixels) {
  const std::vector<int> widths = vector_widths();
  if (widths.empty()) GTEST_SKIP() << "the CPU has neither AVX2 nor AVX-512: only the plain loops run here";
  std::mt19937 rng(2024);
  // Random tables cost more to make than a span costs to draw: one set for
  // each way of starting on a word.
  const Table shades[2][2] = {{Table(rng, 32 * 256, 0), Table(rng, 32 * 256, 1)},
                              {Table(rng, 32 * 256, 1), Table(rng, 32 * 256, 0)}};
  const Table colourTables[2] = {Table(rng, 8 * 4096, 0), Table(rng, 8 * 4096, 1)};
  int differ = 0;
  for (int round = 0; round < 1500; ++round) {
    const Member& m = kMembers[round % 12];
    const int skip = static_cast<int>(pick(rng, 0, 1));
    const Table &shadeA = shades[skip][0], &shadeB = shades[skip][1], &ctab = colourTables[skip];
    const int wShift = static_cast<int>(pick(rng, 0, 7)), hShift = static_cast<int>(pick(rng, 0, 7));
    const Table tex(rng, size_t{1} << (wShift + hShift), static_cast<int>(pick(rng, 0, 1)));
    Buffers start;
    const SpanCase c = random_case(rng, start);
    Buffers plain = start;
    bind(plain, shadeA, shadeB, ctab, tex, wShift, hShift, m.texel == SpanTexel::Alpha4444);
    m.plain(c.offset, c.count, c.u, c.du, c.v, c.dv, c.depth, c.ddepth, c.light, c.dlight, c.level, c.x, c.y);
    for (int bits : widths) {
      Buffers wide = start;
      bind(wide, shadeA, shadeB, ctab, tex, wShift, hShift, m.texel == SpanTexel::Alpha4444);
      span_set_vector_width(bits);
      span_pick(m.texel, m.dither, m.write)(c.offset, c.count, c.u, c.du, c.v, c.dv, c.depth, c.ddepth, c.light,
                                            c.dlight, c.level, c.x, c.y);
      span_set_vector_width(0);
      if (wide.colour != plain.colour || wide.depth != plain.depth) {
        if (++differ <= 5)
          ADD_FAILURE() << "width " << bits << ", member " << round % 12 << ", round " << round << ", count "
                        << c.count << " differs from the plain loop";
      }
    }
  }
  span_set_vector_width(-1);
  EXPECT_EQ(differ, 0);
}

TEST(SpanVector, UntexturedFormsDrawThePlainLoopsPixels) {
  const std::vector<int> widths = vector_widths();
  if (widths.empty()) GTEST_SKIP() << "the CPU has neither AVX2 nor AVX-512: only the plain loops run here";
  using Shade = void (*)(ptrdiff_t, int32_t, const uint32_t*, const uint32_t*);
  const Shade plainForms[2][2] = {{span_shade<false, false>, span_shade<false, true>},
                                  {span_shade<true, false>, span_shade<true, true>}};
  std::mt19937 rng(99);
  int differ = 0;
  for (int round = 0; round < 1200; ++round) {
    const bool additive = (round & 1) != 0, f565 = (round & 2) != 0;
    Buffers start;
    const SpanCase c = random_case(rng, start);
    const int32_t pixels = std::max(c.count, 0) + static_cast<int32_t>(pick(rng, 0, 1));
    uint32_t a[4] = {static_cast<uint32_t>(c.depth), 0, 0, 0}, da[4] = {static_cast<uint32_t>(c.ddepth), 0, 0, 0};
    for (int k = 1; k < 4; ++k) {
      // Channels from one end point to another inside 0..255.
      const int64_t from = pick(rng, 0, 255 * 65536), to = pick(rng, 0, 255 * 65536);
      a[k] = static_cast<uint32_t>(from);
      da[k] = static_cast<uint32_t>(pixels > 1 ? (to - from) / (pixels - 1) : 0);
    }
    Buffers plain = start;
    rast_init();
    rast_set_color_buffer(plain.colour.data(), kRow * 2);
    rast_set_depth_buffer(plain.depth.data());
    plainForms[additive][f565](c.offset, pixels, a, da);
    for (int bits : widths) {
      Buffers wide = start;
      rast_set_color_buffer(wide.colour.data(), kRow * 2);
      rast_set_depth_buffer(wide.depth.data());
      span_set_vector_width(bits);
      span_pick_shade(additive, f565)(c.offset, pixels, a, da);
      span_set_vector_width(0);
      if (wide.colour != plain.colour || wide.depth != plain.depth) {
        if (++differ <= 5)
          ADD_FAILURE() << "width " << bits << (additive ? " additive" : " opaque") << (f565 ? " 5:6:5" : " 5:5:5")
                        << ", round " << round << ", pixels " << pixels << " differs from the plain loop";
      }
    }
  }
  span_set_vector_width(-1);
  EXPECT_EQ(differ, 0);
}

}  // namespace
