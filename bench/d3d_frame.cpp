// The battle-like frame through the accelerated back-end on Mesa (llvmpipe
// at its own thread count, off-screen), beside the same frame through the
// software back-end, both over the game display as the battle borrows it
// and both shown by Present.
//
// Three figures for the accelerated back-end: the frame alone; the frame
// with the battle's 2D layer, i.e. a lock and unlock of the back buffer,
// which reads the picture back and uploads it again for the next draw; and
// the lock's read-back by itself (a colour clear, then the lock).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/battle_frame.h"
#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/platform/d3d.h"
#include "gfx3d/d3d/battle_renderer.h"
#include "gfx3d/renderer.h"

namespace {
using namespace battle_frame;

// Holds one back-end's whole set-up. Members are destroyed in reverse order, so the renderer goes
// before the ref it was made from, and the ref before the display and window. Any failed step
// returns early and leaves ok false, which the benchmarks check before drawing.
struct Game {
  bool ok = false;
  CBaseWnd wnd;
  CDisplay display;
  std::unique_ptr<CDisplayRef> ref;
  std::unique_ptr<CRenderer> renderer;
  int32_t textures[2] = {0, 0};

  explicit Game(bool hardware) {
    if (!wnd.Create(nullptr, hardware ? "D3DFrameBench" : "SoftFrameBench2", "bench", nullptr))
      return;
    if (!display.Create(wnd.GetHandle(), nullptr, kW, kH, 16, true, 0)) return;
    ref = std::make_unique<CDisplayRef>(wnd.GetHandle(), kW, kH, 16, display.m_dd,
                                        display.m_front, display.m_back);
    CRenderer* r = nullptr;
    const bool made = CreateBattleRenderer(ref.get(), hardware, &r);
    // Takes ownership before the result is tested, so whatever the call stored in r is released
    // even when it reports failure.
    renderer.reset(r);
    if (!made) return;
    ref->SetPresentMode(PRESENT_FLIP);
    load_textures(*renderer, textures);
    ok = true;
  }
  void Frame(bool twoD) {
    draw(*renderer, textures);
    // The lock sits between drawing and Present so that its write lands in the picture about to be
    // shown.
    if (twoD) LockBack();
    renderer->Present();
  }
  void LockBack() {
    void* p = nullptr;
    int32_t pitch = 0;
    if (ref->LockBackBuffer(&p, &pitch)) {
      // Flipping the low bit changes the first pixel on every call, where a constant would stop
      // changing it after the first. The 16-bit cast relies on the depth of 16 given to the
      // display. A failed lock skips both the write and the unlock.
      static_cast<uint16_t*>(p)[0] ^= 1;  // the 2D layer writes something
      ref->UnlockBackBuffer();
    }
  }
};

// The first call builds both games, whichever is asked for, and later runs reuse them. Callers
// fetch theirs before the timed loop, which keeps the set-up out of the figures.
Game& game(bool hardware) {
  static Game soft(false);
  static Game hard(true);
  return hardware ? hard : soft;
}

void BM_SoftwareFrame(benchmark::State& state) {
  Game& g = game(false);
  if (!g.ok) {
    state.SkipWithError("the software renderer could not be made");
    return;
  }
  for (auto _ : state) g.Frame(state.range(0) != 0);
  // The rate multiplies 1 by the iterations and divides by the elapsed time: 200 frames in 2
  // seconds give 100.
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Direct3DFrame(benchmark::State& state) {
  Game& g = game(true);
  if (!g.ok) {
    state.SkipWithError("no accelerated renderer (no OpenGL context?)");
    return;
  }
  // One untimed frame, lock included, so that first-use work is not charged to the loop.
  g.Frame(true);
  for (auto _ : state) g.Frame(state.range(0) != 0);
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Direct3DLockReadback(benchmark::State& state) {
  Game& g = game(true);
  if (!g.ok) {
    state.SkipWithError("no accelerated renderer (no OpenGL context?)");
    return;
  }
  for (auto _ : state) {
    g.renderer->Clear(CLEAR_COLOR);
    g.LockBack();
  }
}

BENCHMARK(BM_SoftwareFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Direct3DFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Direct3DLockReadback)->Unit(benchmark::kMillisecond)->UseRealTime();

class PairingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> fps, ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // A skipped run leaves no entry, so its lookup returns 0.
      if (r.error_occurred) continue;
      ms[r.benchmark_name()] = r.GetAdjustedRealTime();
      auto it = r.counters.find("fps");
      if (it != r.counters.end()) fps[r.benchmark_name()] = it->second.value;
    }
  }
  // Matches by prefix because UseRealTime appends to the reported name: "BM_SoftwareFrame/0" finds
  // "BM_SoftwareFrame/0/real_time". The first match in sorted order wins.
  double Fps(const char* prefix) const {
    for (const auto& [name, v] : fps)
      if (name.rfind(prefix, 0) == 0) return v;
    return 0;
  }
  double Ms(const char* prefix) const {
    for (const auto& [name, v] : ms)
      if (name.rfind(prefix, 0) == 0) return v;
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Both variables must be set before the OpenGL query and the first window. The final 0 keeps a
  // value the caller already set.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (os_d3d_gl_available())
    std::printf("accelerated back-end on: %s, LP_NUM_THREADS=%s\n", os_d3d_gl_renderer(),
                getenv("LP_NUM_THREADS") ? getenv("LP_NUM_THREADS") : "(default)");
  else
    std::printf("no OpenGL context: the accelerated figures are skipped\n");
  PairingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double soft = reporter.Fps("BM_SoftwareFrame/0"), soft2d = reporter.Fps("BM_SoftwareFrame/1");
  const double hard = reporter.Fps("BM_Direct3DFrame/0"), hard2d = reporter.Fps("BM_Direct3DFrame/1");
  std::printf("\nbattle-like frame, shown: software %.1f fps, accelerated %.1f fps", soft, hard);
  // Either figure is 0 when its benchmark was skipped or filtered out, so this also avoids
  // dividing by zero. 50 against 100 fps prints 2.00x.
  if (soft > 0 && hard > 0) std::printf(" (ratio %.2fx)", hard / soft);
  std::printf("\nwith the 2D layer's lock: software %.1f fps, accelerated %.1f fps\n", soft2d, hard2d);
  const double readback = reporter.Ms("BM_Direct3DLockReadback");
  if (readback > 0) std::printf("lock read-back of the back buffer: %.2f ms per frame\n", readback);
  benchmark::Shutdown();
  return 0;
}
