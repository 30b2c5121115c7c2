// Displacement and outline, the special blitters the game uses every frame
// (heat and water effects, selection outlines), in Mpixel/s of the shape's
// box, beside memcpy of the same bytes; the ratios run both in every
// iteration, so that they hold on a busy machine, and the plain copy of the
// shape has its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/draw/special_blit.h"
#include "tools/shpmake/shape_builder.h"

namespace {

constexpr int kSide = 256;

struct Scene {
  std::vector<uint16_t> target = std::vector<uint16_t>(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, 0x1234);
  std::vector<uint16_t> pixels = std::vector<uint16_t>(static_cast<size_t>(kSide) * kSide);
  PreparedShape shape;
  explicit Scene(bool holes) {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool hole = holes && ((x / 8 + y / 8) % 3 == 0);
        pixels[static_cast<size_t>(y) * kSide + x] = hole ? 0xF81F : static_cast<uint16_t>((x * 7 + y * 3) & 0x0F0F);
      }
    shape = shp_build_prepared(pixels.data(), kSide, kSide, kSide, 0xF81F, 0, 0);
    dlist_init(DL_FORMAT_565, 0x200000);
    blit_install_special();
    dlist_set_target(target.data(), DL_SCREEN_W * 2);
  }
  ~Scene() { dlist_shutdown(); }
};

void report(benchmark::State& state) {
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_Displace(benchmark::State& state) {
  Scene s(false);
  for (auto _ : state) {
    dlist_shape_displace(100, 100, s.shape.image(), 0, 15);
    dlist_render();
    dlist_reset();
    benchmark::ClobberMemory();
  }
  report(state);
  state.SetLabel("engine");
}

void BM_Outline(benchmark::State& state) {
  Scene s(true);
  for (auto _ : state) {
    dlist_shape_outline(100, 100, s.shape.image(), 0, 0xFFFF);
    dlist_render();
    dlist_reset();
    benchmark::ClobberMemory();
  }
  report(state);
  state.SetLabel("engine");
}

// The plain copy of the displacement's shape at the same place: what any
// draw of it costs before its own work (the shape's rows and the target's
// rows are not aligned as memcpy's blocks are).
void BM_CopyShape(benchmark::State& state) {
  Scene s(false);
  for (auto _ : state) {
    dlist_shape(100, 100, s.shape.image(), 0);
    dlist_render();
    dlist_reset();
    benchmark::ClobberMemory();
  }
  report(state);
  state.SetLabel("reference: plain shape copy");
}

void BM_ReferenceMemcpy(benchmark::State& state) {
  std::vector<uint16_t> from(static_cast<size_t>(kSide) * kSide, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 2);
    benchmark::ClobberMemory();
  }
  report(state);
  state.SetLabel("reference");
}

}  // namespace

// Engine time over memcpy time of the box's bytes, both in every iteration;
// the median of the per-iteration ratios. Beside the displacement's, its
// floor: the plain copy of the same shape timed in the same iterations, the
// least a draw of every pixel of it costs.
enum class Draw { kDisplace, kOutline, kCopy };
void ratio_run(benchmark::State& state, Draw draw) {
  using Clock = std::chrono::steady_clock;
  Scene s(draw == Draw::kOutline);
  std::vector<uint16_t> from(static_cast<size_t>(kSide) * kSide, 1), to(from.size());
  std::vector<double> ratios, floors;
  auto copy_shape = [&] {
    dlist_shape(100, 100, s.shape.image(), 0);
    dlist_render();
    dlist_reset();
    benchmark::ClobberMemory();
  };
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (draw == Draw::kOutline) dlist_shape_outline(100, 100, s.shape.image(), 0, 0xFFFF);
    else if (draw == Draw::kDisplace) dlist_shape_displace(100, 100, s.shape.image(), 0, 15);
    else dlist_shape(100, 100, s.shape.image(), 0);
    dlist_render();
    dlist_reset();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(to.data(), from.data(), from.size() * 2);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double copyS = std::chrono::duration<double>(t2 - t1).count();
    ratios.push_back(std::chrono::duration<double>(t1 - t0).count() / copyS);
    if (draw == Draw::kDisplace) {
      const auto t3 = Clock::now();
      copy_shape();
      floors.push_back(std::chrono::duration<double>(Clock::now() - t3).count() / copyS);
    }
  }
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  state.counters["ratio"] = median(ratios);
  if (draw == Draw::kDisplace) state.counters["floor"] = median(floors);
  if (draw != Draw::kCopy) state.counters["goal"] = 5;
  state.SetLabel(draw == Draw::kOutline    ? "outline / memcpy"
                 : draw == Draw::kDisplace ? "displacement / memcpy"
                                           : "plain shape copy / memcpy");
}
void BM_DisplaceOverMemcpy(benchmark::State& state) { ratio_run(state, Draw::kDisplace); }
void BM_OutlineOverMemcpy(benchmark::State& state) { ratio_run(state, Draw::kOutline); }
void BM_CopyShapeOverMemcpy(benchmark::State& state) { ratio_run(state, Draw::kCopy); }

BENCHMARK(BM_Displace);
BENCHMARK(BM_Outline);
BENCHMARK(BM_CopyShape);
BENCHMARK(BM_ReferenceMemcpy);
BENCHMARK(BM_DisplaceOverMemcpy);
BENCHMARK(BM_OutlineOverMemcpy);
BENCHMARK(BM_CopyShapeOverMemcpy);
