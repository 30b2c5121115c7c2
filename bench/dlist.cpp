// Rendering cost of the display list: a typical frame, and each kind alone in
// Mpixel/s, both beside memcpy of the same bytes in the same run. The shapes
// drawn are as many distinct pictures as the commands (a frame's sprites are
// different pictures), so that the list reads as much source as the memcpy
// beside it, each from its own buffers of the last iteration.
//
// TypicalFrame: one full-screen picture, 150 depth-tested sprites, 30 blended
// effects, 400 glyphs, 10 half-rect panels. Counters: frame_us (mean),
// frame_p99_us, memcpy_us (the sum of the commands' clipped areas x 2 bytes),
// and ratio = frame_us / memcpy_us beside its goal. It runs with this CPU's
// own forms (forms:0) and again with the AVX2 forms (forms:1: 16-pixel lanes
// and 32-byte moves, what a CPU without AVX-512 runs), each printing the
// widths it drew with; with the view standing still (scrolling:0), where the
// list keeps what it read of the depth map from the frame before, and
// scrolling (scrolling:1) over a 1280 x 960 map, 3 columns and 4 rows a
// frame, its depths held as the stage's depth map holds them (a ring of 480
// rows that the rows and columns coming into view are decoded into, outside
// the timed span), where the list reads again only the tiles that the
// strips coming in lie in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/draw/dlist_internal.h"
#include "tools/shpmake/shape_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Scene {
  std::vector<uint16_t> target = std::vector<uint16_t>(640 * 480);
  std::vector<uint16_t> picture = std::vector<uint16_t>(640 * 480);
  std::vector<uint16_t> depth = std::vector<uint16_t>(640 * 480);
  std::vector<const uint16_t*> depthRows;
  // The scrolling view's ring: map row r in ring row r mod 480, its column
  // c at c from that row's start (a row's columns beyond 640 are those of
  // the ring rows after it, which the view never shows at once).
  static constexpr int kMapW = 1280, kMapH = 960;
  std::vector<uint16_t> ring = std::vector<uint16_t>(481 * 640 + kMapW);
  static uint16_t map_depth(int x, int y) { return static_cast<uint16_t>((x / 40 + y / 30) * 50); }
  uint16_t* ring_row(int y) { return ring.data() + (y % 480) * 640; }
  void decode(int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) ring_row(y)[x] = map_depth(x, y);
  }
  static constexpr int kSprites = 150, kEffects = 30;
  std::vector<PreparedShape> sprites, effects;
  std::vector<uint8_t> glyphBits;
  GlyphSet glyphs;

  Scene() {
    std::mt19937 rng(5);
    for (auto& p : picture) p = static_cast<uint16_t>(rng());
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) depth[y * 640 + x] = static_cast<uint16_t>((x / 40 + y / 30) * 50);
    for (int y = 0; y < 480; ++y) depthRows.push_back(depth.data() + y * 640);
    // 48 x 64 figures: an ellipse of pixels in a transparent box, each its
    // own picture.
    std::vector<uint16_t> px(48 * 64, 0xF81F);
    for (int n = 0; n < kSprites; ++n) {
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 48; ++x) {
          const double dx = (x - 23.5) / 24, dy = (y - 31.5) / 32;
          if (dx * dx + dy * dy < 1) px[y * 48 + x] = static_cast<uint16_t>(rng() | 0x0821);
        }
      sprites.push_back(shp_build_prepared(px.data(), 48, 64, 48, 0xF81F, 24, 60));
    }
    std::vector<uint16_t> fx(64 * 64);
    for (int n = 0; n < kEffects; ++n) {
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) fx[y * 64 + x] = static_cast<uint16_t>(((x + n) / 2 % 32) | (y / 2) << 6);
      effects.push_back(shp_build_prepared(fx.data(), 64, 64, 64, 0xF81F, 32, 32));
    }
    glyphBits.resize(256 * 16 * 2);
    for (auto& b : glyphBits) b = static_cast<uint8_t>(rng() & rng());
    glyphs.count = 256;
    glyphs.bytesPerRow = 2;
    glyphs.width = 16;
    glyphs.height = 16;
    glyphs.bits = glyphBits.data();
  }
};

// The memcpy's source and target, each from the start of a page. Apart by a
// few bytes more than a whole number of pages, as the heap may leave two
// vectors, glibc's memcpy ran sizes of a few hundred kilobytes at about a
// fourteenth of its speed on an AMD CPU (its rep movsb), which made the
// reference depend on where the heap put them.
struct CopyBuffers {
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> from, to;
  size_t size;
  explicit CopyBuffers(size_t bytes) : size(bytes) {
    const size_t whole = (bytes + 4095) / 4096 * 4096;
    from.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, whole)));
    to.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, whole)));
    std::memset(from.get(), 1, whole);
    std::memset(to.get(), 0, whole);
  }
  // Times the copy of n bytes (at most the size) in microseconds.
  double copy_us(size_t n) {
    const auto t0 = Clock::now();
    std::memcpy(to.get(), from.get(), std::min(n, size));
    benchmark::DoNotOptimize(to.get());
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
};

int64_t clipped_area(int64_t x0, int64_t y0, int64_t w, int64_t h) {
  const int64_t l = std::max<int64_t>(x0, 0), r = std::min<int64_t>(x0 + w, 640);
  const int64_t t = std::max<int64_t>(y0, 0), b = std::min<int64_t>(y0 + h, 480);
  return (r > l && b > t) ? (r - l) * (b - t) : 0;
}

// Queues the frame; returns the covered bytes.
int64_t queue_frame(Scene& s, unsigned seed) {
  std::mt19937 rng(seed);
  int64_t area = 0;
  dlist_image(0, 0, 640, 480, s.picture.data(), 0);
  area += 640 * 480;
  for (int i = 0; i < Scene::kSprites; ++i) {
    const int x = static_cast<int>(rng() % 680) - 20, y = static_cast<int>(rng() % 520);
    dlist_set_shade_level(i % 5 == 0 ? 20 : -1);
    dlist_shape_depth(x, y, s.sprites[i].image(), 100 + y, i % 3 == 0 ? 1 : 2, static_cast<int32_t>(rng() % 1000));
    area += clipped_area(x - 24, y - 60, 48, 64);
  }
  dlist_set_shade_level(-1);
  for (int i = 0; i < Scene::kEffects; ++i) {
    const int x = static_cast<int>(rng() % 640), y = static_cast<int>(rng() % 480);
    if (i % 2) dlist_shape_alpha(x, y, s.effects[i].image(), 800, static_cast<uint8_t>(8 + i % 20));
    else dlist_shape_add(x, y, s.effects[i].image(), 800);
    area += clipped_area(x - 32, y - 32, 64, 64);
  }
  for (int i = 0; i < 10; ++i) {
    const int x = static_cast<int>(rng() % 500), y = static_cast<int>(rng() % 400);
    dlist_blend_rect(x, y, 200, 60, 900, 0x0010);
    area += clipped_area(x, y, 200, 60);
  }
  for (int i = 0; i < 400; ++i) {
    const int x = 20 + (i % 36) * 17, y = 300 + (i / 36) * 16;
    dlist_glyph(x, y, &s.glyphs, 1000, static_cast<uint16_t>(rng() % 256), 0xFFFF);
    area += clipped_area(x, y, 16, 16);
  }
  return area * 2;
}

void TypicalFrame(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const bool avx2Forms = state.range(1) != 0;
  const bool scrolling = state.range(2) != 0;
  Scene s;
  dlist_init(format, 0x200000);
  const int lanes = blit_set_lane_width(avx2Forms ? 16 : 0), copyBytes = blit_set_copy_width(avx2Forms ? 32 : 0);
  if (avx2Forms && (lanes != 16 || copyBytes != 32)) {
    state.SkipWithError("the CPU has no AVX2");
    dlist_shutdown();
    return;
  }
  dlist_set_target(s.target.data(), 1280);
  if (scrolling) {
    s.decode(0, 640, 0, 480);
    for (int y = 0; y < 480; ++y) s.depthRows[y] = s.ring_row(y);
  }
  dlist_set_depth_rows(s.depthRows.data());
  std::vector<double> frame, copy;
  // Room for every command wholly on screen.
  CopyBuffers buffers(2 * (640 * 480 + Scene::kSprites * 48 * 64 + Scene::kEffects * 64 * 64 + 10 * 200 * 60 +
                           400 * 16 * 16));
  unsigned seed = 1;
  int viewX = 0, viewY = 0, stepX = 3, stepY = 4;
  auto scroll = [&] {
    if (viewX + stepX < 0 || viewX + stepX > Scene::kMapW - 640) stepX = -stepX;
    if (viewY + stepY < 0 || viewY + stepY > Scene::kMapH - 480) stepY = -stepY;
    viewX += stepX;
    viewY += stepY;
    if (stepX > 0) s.decode(viewX + 640 - stepX, viewX + 640, viewY, viewY + 480);
    else s.decode(viewX, viewX - stepX, viewY, viewY + 480);
    if (stepY > 0) s.decode(viewX, viewX + 640, viewY + 480 - stepY, viewY + 480);
    else s.decode(viewX, viewX + 640, viewY, viewY - stepY);
    for (int y = 0; y < 480; ++y) s.depthRows[y] = s.ring_row(viewY + y) + viewX;
    dlist_depth_scrolled(stepX, stepY);
  };
  for (auto _ : state) {
    const int64_t bytes = queue_frame(s, seed++ % 8);
    if (scrolling) scroll();
    auto t0 = Clock::now();
    dlist_render();
    auto t1 = Clock::now();
    copy.push_back(buffers.copy_us(static_cast<size_t>(bytes)));
    dlist_reset();
    frame.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double d : v) sum += d;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  std::vector<double> sorted = frame;
  std::sort(sorted.begin(), sorted.end());
  const double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  state.counters["frame_us"] = mean(frame);
  state.counters["frame_p99_us"] = p99;
  state.counters["memcpy_us"] = mean(copy);
  state.counters["ratio"] = mean(copy) > 0 ? mean(frame) / mean(copy) : 0;
  state.counters["goal"] = 2;
  state.counters["lanes"] = lanes;
  state.counters["copy_bytes"] = copyBytes;
  blit_set_lane_width(0);
  blit_set_copy_width(0);
  dlist_set_depth_rows(nullptr);
  dlist_shutdown();
}
BENCHMARK(TypicalFrame)
    ->ArgsProduct({{DL_FORMAT_565, DL_FORMAT_555}, {0, 1}, {0, 1}})
    ->ArgNames({"format555", "forms", "scrolling"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One kind alone: 64 commands, each of its own 64 x 64 shape (a tenth
// transparent), at a scale, as Mpixel/s of covered pixels, with memcpy of
// the same bytes; ratio = drawing time / memcpy time, beside its goal.
// Two references for the copy at half the size, at its places. kSmallCopy
// copies, unscaled, 32 x 32 shapes that are exactly what the half-size copy
// draws (every other pixel of each 64 x 64 one), kept apart in their own
// quarter-size blocks. kRowsCopy copies, unscaled, the same number of pixels
// out of each row that the half-size copy reads, in place in the 64 x 64
// shapes, from the first pixel that it reads: the hardware then streams the
// same source rows for both, which the compact shapes spare their copy (a
// quarter of the bytes). kRowsCopy is thus the least any row-by-row walk of
// those rows can reach: the half-size copy times it in its own iterations
// and prints it as its floor, with its own time over the floor's (of_floor)
// beside that goal.
enum BenchKind {
  kCopy, kShaded, kAlpha, kAdd, kGrey, kGlyph, kImage, kHalfRect, kDepth1, kDepth2, kSmallCopy, kRowsCopy
};

// A form-1 image of 32 x 32 that copies, for each even row of the 64 x 64
// image big, as many pixels as the half-size copy draws of it to the same
// columns, from the first source pixel that copy reads (column 2x for output
// column x), left in big.
PreparedShape same_rows_floor(const ShapeImage* big) {
  const ShapeView v(big);
  PreparedShape out;
  std::vector<uint8_t>& b = out.bytes();
  b.assign(SHAPE_HEADER_BYTES + 4 * 32, 0);
  shape_st32(b.data() + SHAPE_OFF_RUN_FORM, SHAPE_RUN_OFFSET);
  const auto* pixelBase = reinterpret_cast<const uint16_t*>(v.base);
  std::memcpy(b.data() + SHAPE_OFF_PIXEL_BASE, &pixelBase, sizeof pixelBase);
  shape_st32(b.data() + SHAPE_OFF_WIDTH, 32);
  shape_st32(b.data() + SHAPE_OFF_HEIGHT, 32);
  uint32_t used = 0;
  auto append = [&b](uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  for (int y = 0; y < 32; ++y) {
    shape_st32(b.data() + SHAPE_OFF_ROWS + 4 * y, static_cast<uint32_t>(b.size()));
    for (const uint8_t* r = v.row(2 * y); ShapeView::count(r) != 0; r = v.next(r)) {
      const int x0 = ShapeView::x(r), x1 = x0 + ShapeView::count(r);
      const int first = (x0 + 1) / 2, last = x1 / 2;  // the columns the half-size copy draws of it
      if (last <= first) continue;
      const auto at = static_cast<uint32_t>(v.pixels(r) + (2 * first - x0) - pixelBase);
      append(static_cast<uint32_t>(last - first), 2);
      append(static_cast<uint32_t>(first), 2);
      append(at, 4);
      used = std::max(used, at + static_cast<uint32_t>(last - first));
    }
    append(0, 2);
  }
  shape_st32(b.data() + SHAPE_OFF_PIXEL_COUNT, used);
  if (!shape_image_check(b.data(), b.size())) std::abort();
  return out;
}

void Kind(benchmark::State& state) {
  const auto kind = static_cast<BenchKind>(state.range(0));
  const int32_t scale = static_cast<int32_t>(state.range(1));
  Scene s;
  dlist_init(DL_FORMAT_565, 0x200000);
  dlist_set_target(s.target.data(), 1280);
  std::vector<uint16_t> depth(640 * 480, 0);  // hides everything: modes 1 and 2 differ most
  std::vector<const uint16_t*> rows;
  for (int y = 0; y < 480; ++y) rows.push_back(depth.data() + y * 640);
  dlist_set_depth_rows(rows.data());
  constexpr int kCommands = 64;
  std::vector<PreparedShape> shapes, smalls, rowFloors;
  std::vector<uint16_t> px(64 * 64), half(32 * 32);
  for (int n = 0; n < kCommands; ++n) {
    // A tenth transparent, at the sides as in most sprites.
    for (int i = 0; i < 64 * 64; ++i) {
      const auto v = static_cast<uint16_t>(i * 37 + 1 + n * 7919);
      px[i] = (i % 64 < 3 || i % 64 >= 61) ? 0xF81F : v == 0xF81F ? 0xF81E : v;
    }
    shapes.push_back(shp_build_prepared(px.data(), 64, 64, 64, 0xF81F, 0, 0));
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) half[y * 32 + x] = px[2 * y * 64 + 2 * x];
    smalls.push_back(shp_build_prepared(half.data(), 32, 32, 32, 0xF81F, 0, 0));
  }
  for (const PreparedShape& shape : shapes) rowFloors.push_back(same_rows_floor(shape.image()));
  const int side = kind == kSmallCopy || kind == kRowsCopy ? 32 : static_cast<int>(64 * static_cast<int64_t>(scale) >> 16);
  int64_t pixels = 0;
  double renderUs = 0, copyUs = 0, floorUs = 0;
  // The half-size copy is timed beside its floor, the unscaled copy out of
  // the same rows, in the same iterations.
  const bool withFloor = kind == kCopy && scale == 0x8000;
  // It is drawn on its own, before the measured commands are queued or after
  // they are drawn, in turn, so that neither finds the target warmer.
  auto time_floor = [&] {
    for (int i = 0; i < kCommands; ++i) dlist_shape((i % 8) * 72, (i / 8) * 56, rowFloors[i].image(), 0);
    const auto t = Clock::now();
    dlist_render();
    floorUs += std::chrono::duration<double, std::micro>(Clock::now() - t).count();
    dlist_reset();
  };
  CopyBuffers buffers(640 * 480 * 2 * 2);
  int64_t iterations = 0;
  // Both sides timed by the same clock: the benchmark's own pause and resume
  // read the process CPU clock (a system call) inside the timed span, which
  // the memcpy beside it would not pay.
  for (auto _ : state) {
    if (withFloor && iterations % 2 == 1) time_floor();
    pixels = 0;
    for (int i = 0; i < kCommands; ++i) {
      const int x = (i % 8) * 72, y = (i / 8) * 56;
      const bool unit = scale == 0x10000;
      const ShapeImage* shape = shapes[i].image();
      switch (kind) {
        case kCopy:
          unit ? dlist_shape(x, y, shape, 0) : dlist_shape_scaled(x, y, shape, 0, scale, scale);
          break;
        case kShaded:
          dlist_set_shade_level(12);
          unit ? dlist_shape(x, y, shape, 0) : dlist_shape_scaled(x, y, shape, 0, scale, scale);
          dlist_set_shade_level(-1);
          break;
        case kAlpha:
          unit ? dlist_shape_alpha(x, y, shape, 0, 12)
               : dlist_shape_alpha_scaled(x, y, shape, 0, scale, scale, 12);
          break;
        case kAdd:
          unit ? dlist_shape_add(x, y, shape, 0)
               : dlist_shape_add_scaled(x, y, shape, 0, scale, scale);
          break;
        case kGrey:
          unit ? dlist_shape_grey(x, y, shape, 0)
               : dlist_shape_grey_scaled(x, y, shape, 0, scale, scale);
          break;
        case kDepth1:
        case kDepth2: {
          const int mode = kind == kDepth1 ? 1 : 2;
          unit ? dlist_shape_depth(x, y, shape, 0, mode, 5)
               : dlist_shape_depth_scaled(x, y, shape, 0, scale, scale, mode, 5);
          break;
        }
        case kGlyph:
          for (int g = 0; g < 16; ++g)
            dlist_glyph(x + (g % 4) * 16, y + (g / 4) * 16, &s.glyphs, 0, static_cast<uint16_t>((16 * i + g) % 256),
                        0xFFFF);
          break;
        case kHalfRect:
          dlist_blend_rect(x, y, side, side, 0, 0x0010);
          break;
        case kSmallCopy:
          dlist_shape(x, y, smalls[i].image(), 0);
          break;
        case kRowsCopy:
          dlist_shape(x, y, rowFloors[i].image(), 0);
          break;
        case kImage:
          break;
      }
      pixels += kind == kGlyph ? 64 * 64 : int64_t{side} * side;
    }
    if (kind == kImage) {
      dlist_image(0, 0, 640, 480, s.picture.data(), 0);
      pixels = 640 * 480;
    }
    auto t0 = Clock::now();
    dlist_render();
    auto t1 = Clock::now();
    copyUs += buffers.copy_us(static_cast<size_t>(pixels * 2));
    dlist_reset();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
    renderUs += us;
    if (withFloor && iterations % 2 == 0) time_floor();
    ++iterations;
    state.SetIterationTime(us * 1e-6);
  }
  static const char* const kNames[] = {"copy",  "shaded copy", "alpha",     "add",          "grey",
                                       "glyph", "full-screen image", "half-rect", "depth mode 1", "depth mode 2",
                                       "copy of the half-size shape, unscaled (reference)",
                                       "copy out of the rows the half-size copy reads, unscaled (its floor)"};
  state.SetLabel(kNames[kind]);
  state.SetItemsProcessed(state.iterations() * pixels);
  const double copyPerIter = iterations ? copyUs / static_cast<double>(iterations) : 0;
  state.counters["memcpy_Mpx_s"] = copyPerIter > 0 ? static_cast<double>(pixels) / copyPerIter : 0;
  state.counters["ratio"] = copyUs > 0 ? renderUs / copyUs : 0;
  // The goals (the README's): the unscaled copy at most 1.5 times memcpy, the
  // copy at 1.5 twice, at 0.5 1.5 times its floor; the full-screen picture
  // 1.1 times; the blend kinds, the glyphs, the half-rect and the
  // depth-tested copies at most three times at scale 1. The other scales of
  // the blends and the depth tests have none, nor has the reference, which
  // is the floor.
  const bool blend = kind == kShaded || kind == kAlpha || kind == kAdd || kind == kGrey || kind == kDepth1 ||
                     kind == kDepth2;
  double goal = 0;
  if (withFloor) {
    // At half the size the goal is measured against the floor.
    state.counters["floor"] = copyUs > 0 ? floorUs / copyUs : 0;
    state.counters["of_floor"] = floorUs > 0 ? renderUs / floorUs : 0;
    state.counters["goal_of_floor"] = 1.5;
  } else if (kind == kCopy) {
    goal = scale == 0x10000 ? 1.5 : 2;
  } else if (kind == kImage) {
    goal = 1.1;
  } else if (kind == kGlyph || kind == kHalfRect || (blend && scale == 0x10000)) {
    goal = 3;
  }
  if (goal > 0) state.counters["goal"] = goal;
  dlist_set_depth_rows(nullptr);
  dlist_shutdown();
}

void KindArgs(benchmark::internal::Benchmark* b) {
  for (int k = kCopy; k <= kDepth2; ++k) {
    if (k == kImage || k == kGlyph || k == kHalfRect) {
      b->Args({k, 0x10000});
      continue;
    }
    for (int64_t sc : {0x10000, 0x18000, 0x8000}) b->Args({k, sc});
  }
  b->Args({kSmallCopy, 0x10000});
  b->Args({kRowsCopy, 0x10000});
}
BENCHMARK(Kind)->Apply(KindArgs)->ArgNames({"kind", "scale"})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
