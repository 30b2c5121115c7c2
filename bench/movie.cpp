// Movie playback costs: decode, conversion to 16-bit and the interlaced draw
// of a 320 x 240 movie into 640 x 480, in time per frame; beside it, FFmpeg's
// own decode of the same frames without conversion. A last run plays a
// 10-second movie in real time and reports the CPU share it took.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/movie/avi_player.h"
#include "engine/platform/clock.h"
#include "engine/platform/movie.h"
#include "tools/avimake/avi_writer.h"

namespace {

const std::string& movie_path(int frames) {
  static std::string paths[2];
  std::string& p = paths[frames > 200 ? 1 : 0];
  if (p.empty()) {
    avimake::AviSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.fps = 15;
    spec.frames = frames;
    p = "/tmp/sv_bench_movie_" + std::to_string(frames) + ".avi";
    avimake::write_file(p, avimake::build_avi(spec));
  }
  return p;
}

void BM_FfmpegDecodeOnly(benchmark::State& state) {
  OsMovie* m = nullptr;
  if (os_movie_open(movie_path(150).c_str(), &m) != MOV_OK) return state.SkipWithError("open");
  int32_t f = 0;
  for (auto _ : state) {
    if (os_movie_read_frame(m, f, nullptr, 0, MOV_PIXEL_565) != MOV_OK) state.SkipWithError("read");
    f = (f + 1) % 150;
  }
  os_movie_close(m);
}
BENCHMARK(BM_FfmpegDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeConvertDraw(benchmark::State& state) {
  OsMovie* m = nullptr;
  if (os_movie_open(movie_path(150).c_str(), &m) != MOV_OK) return state.SkipWithError("open");
  std::vector<uint16_t> frame(320 * 240), screen(640 * 480);
  int32_t f = 0;
  for (auto _ : state) {
    os_movie_read_frame(m, f, frame.data(), 640, MOV_PIXEL_565);
    movie_draw_interlaced(reinterpret_cast<uint8_t*>(frame.data()), 320, 240, 640,
                          reinterpret_cast<uint8_t*>(screen.data()), 640, 480, 1280,
                          DisplayRect{0, 0, 640, 480});
    benchmark::DoNotOptimize(screen.data());
    f = (f + 1) % 150;
  }
  os_movie_close(m);
}
BENCHMARK(BM_DecodeConvertDraw)->Unit(benchmark::kMillisecond);

int DrawCallback(OsSurface* frame, const DisplayRect*, const DisplayRect*, void* user) {
  if (!frame) return 0;
  auto* p = static_cast<CAviPlayer*>(user);
  static std::vector<uint16_t> screen(640 * 480);
  DisplayRect r{0, 0, 640, 480};
  p->DrawToMemory(screen.data(), 640, 480, 1280, &r);
  return 1;
}

void BM_PlayTenSecondsCpuShare(benchmark::State& state) {
  CBaseWnd wnd;
  CDisplay display;
  if (!wnd.Create(nullptr, "MovieBench", "Selvaris", nullptr) ||
      !display.Create(wnd.GetHandle(), nullptr, 640, 480, 16, false, 0))
    return state.SkipWithError("display");
  for (auto _ : state) {
    CAviPlayer p;
    if (!p.Open(display.m_dd, nullptr, movie_path(150).c_str(), 0))
      return state.SkipWithError("open");
    std::clock_t c0 = std::clock();
    uint32_t t0 = os_tick_count();
    p.Play(nullptr, nullptr, 0x20001, &DrawCallback, &p);
    double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    double wall = (os_tick_count() - t0) / 1000.0;
    state.counters["cpu_share_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["wall_s"] = wall;
  }
}
BENCHMARK(BM_PlayTenSecondsCpuShare)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
