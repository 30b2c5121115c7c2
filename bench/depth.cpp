// Scrolling the depth map of a 1280 x 960 stage: a one-pixel step each way
// and a jump that decodes the whole view again. Beside them, memcpy of the
// view's depth values (640 x 480 x 2 bytes) in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/depth/zbuffer.h"
#include "engine/files/pak.h"
#include "tools/zbufmake/zbufmake.h"

namespace {

constexpr uint32_t kW = 1280, kH = 960;

const std::string& map_path() {
  static const std::string path = [] {
    std::vector<uint16_t> depth(static_cast<size_t>(kW) * kH);
    // Scenery-like: bands of depth with blocks standing in front of them.
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x)
        depth[static_cast<size_t>(y) * kW + x] =
            static_cast<uint16_t>(((x / 80 + y / 60) % 4 == 0) ? 100 + (y / 60) * 10 : y);
    std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_depth.zbf";
    zbufmake_write_file(p, depth, kW, kH, 16);
    return p;
  }();
  return path;
}

struct Loaded {
  CZBuffer z{640, 480};
  const uint16_t* rows[CZBuffer::kOutputRows] = {};
  Loaded() {
    pak_init();
    z.SetOutputRows(rows);
    z.Load(map_path().c_str(), 0, 0);
  }
};

void BM_ScrollOnePixel(benchmark::State& state) {
  Loaded l;
  int x = 0, y = 0, dx = 1, dy = 1;
  const bool across = state.range(0) == 0;
  for (auto _ : state) {
    if (across) {
      x += dx;
      if (x == 0 || x == 640) dx = -dx;
    } else {
      y += dy;
      if (y == 0 || y == 480) dy = -dy;
    }
    l.z.Scroll(x, y, 0, 0);
    benchmark::DoNotOptimize(l.rows[0]);
  }
  state.SetLabel(across ? "one column" : "one row");
}

void BM_ScrollJump(benchmark::State& state) {
  Loaded l;
  bool far = false;
  for (auto _ : state) {
    far = !far;
    l.z.Scroll(far ? 640 : 0, far ? 480 : 0, 0, 0);
    benchmark::DoNotOptimize(l.rows[0]);
  }
  state.SetLabel("whole view");
}

void BM_MemcpyView(benchmark::State& state) {
  std::vector<uint16_t> a(640 * 480, 7), b(640 * 480);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 2);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetLabel("reference: memcpy of the view");
}

}  // namespace

BENCHMARK(BM_ScrollOnePixel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollJump)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyView)->Unit(benchmark::kMicrosecond);
