// Movie playback costs: decode, conversion to 16-bit and the interlaced draw
// of a 320 x 240 movie into 640 x 480, in time per frame, the way the players
// draw a frame (in one pass from the decoded frame where its form allows);
// beside it the time of only writing the drawn rows, and FFmpeg's
// own decode of the same frames without conversion, for movies of the
// uncompressed form and of FFmpeg's Cinepak, Microsoft Video 1 and MJPEG
// encoders, made at run time. A last run plays a
// 10-second movie in real time and reports the CPU share it took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// A 320 x 240 picture with something for a codec to do: a gradient that
// drifts, a block that moves across it and a little noise.
void paint(int32_t i, uint8_t* rgb, int32_t pitch, void*) {
  uint32_t seed = 12345u + static_cast<uint32_t>(i) * 7919u;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = rgb + static_cast<ptrdiff_t>(y) * pitch + x * 3;
      seed = seed * 1103515245u + 12345u;
      const int n = static_cast<int>((seed >> 16) & 15);
      const bool block = x >= (i * 4) % 280 && x < (i * 4) % 280 + 40 && y >= 100 && y < 150;
      p[0] = static_cast<uint8_t>(block ? 230 : (x + i * 2) % 256);
      p[1] = static_cast<uint8_t>(block ? 40 : (y + n) % 256);
      p[2] = static_cast<uint8_t>(block ? 60 : (x + y) / 3 + n);
    }
}

constexpr int32_t kEncodedFrames = 30;

// The movie of one codec, made once per run; "uncompressed" is avimake's.
const std::string& codec_movie(const std::string& codec) {
  static std::string paths[8];
  static std::string names[8];
  for (int i = 0; i < 8; ++i) {
    if (names[i] == codec) return paths[i];
    if (!names[i].empty()) continue;
    names[i] = codec;
    if (codec == "uncompressed") {
      paths[i] = movie_path(150);
    } else {
      const std::string p = "/tmp/sv_bench_movie_" + codec + ".avi";
      if (os_movie_write_encoded(p.c_str(), codec.c_str(), 320, 240, 15, kEncodedFrames, paint, nullptr)) paths[i] = p;
    }
    return paths[i];
  }
  return paths[0];
}

int32_t movie_frames(OsMovie* m) {
  OsMovieVideoInfo v{};
  os_movie_video_info(m, &v);
  return v.length > 0 ? v.length : 1;
}

// Decode, convert and the interlaced draw of a frame into 640 x 480 beside
// FFmpeg's decode of the same frame alone, both in every iteration (each on
// its own reader, frames in order, taking turns to go first), so that the
// ratio holds on a busy machine.
void MovieFrame(benchmark::State& state, const char* codec, double goal, double goalOfFloor) {
  using Clock = std::chrono::steady_clock;
  const std::string& path = codec_movie(codec);
  OsMovie* ref = nullptr;
  OsMovie* m = nullptr;
  if (path.empty() || os_movie_open(path.c_str(), &ref) != MOV_OK) return state.SkipWithError("no movie for the codec");
  if (os_movie_open(path.c_str(), &m) != MOV_OK) {
    os_movie_close(ref);
    return state.SkipWithError("open");
  }
  const int32_t frames = movie_frames(m);
  std::vector<uint16_t> frame(320 * 240), screen(640 * 480);
  double decodeS = 0, fullS = 0, floorS = 0, drawS = 0;
  int32_t f = 0;
  int64_t turn = 0;
  for (auto _ : state) {
    // The reader that decodes second finds less of its own frame evicted by
    // the other's work, so the two take turns going first.
    auto decodeAlone = [&](double* s) {
      const auto t0 = Clock::now();
      const int32_t r = os_movie_read_frame(ref, f, nullptr, 0, MOV_PIXEL_565);
      *s += std::chrono::duration<double>(Clock::now() - t0).count();
      return r;
    };
    double decodeNow = 0;
    int32_t a = MOV_OK;
    if (turn % 2 == 0) a = decodeAlone(&decodeNow);
    const auto t1 = Clock::now();
    // As the players draw: the decoded frame converted and scaled into the
    // screen in one pass where its form allows, else converted into the
    // frame and drawn from there.
    const int32_t b = os_movie_hold_frame(m, f, MOV_PIXEL_565);
    const auto th = Clock::now();
    if (!movie_draw_held(m, MOV_PIXEL_565, reinterpret_cast<uint8_t*>(screen.data()), 640, 480, 1280,
                         DisplayRect{0, 0, 640, 480}, true)) {
      os_movie_convert_held(m, frame.data(), 640, MOV_PIXEL_565);
      movie_draw_interlaced(reinterpret_cast<uint8_t*>(frame.data()), 320, 240, 640,
                            reinterpret_cast<uint8_t*>(screen.data()), 640, 480, 1280,
                            DisplayRect{0, 0, 640, 480});
    }
    benchmark::DoNotOptimize(screen.data());
    const auto t2 = Clock::now();
    // The floor: only writing the bytes the drawn frame covers.
    for (int y = 0; y < 480; y += 2) std::memset(screen.data() + y * 640, f, 1280);
    benchmark::DoNotOptimize(screen.data());
    const auto t3 = Clock::now();
    if (turn % 2 == 1) a = decodeAlone(&decodeNow);
    ++turn;
    if (a != MOV_OK || b != MOV_OK) {
      state.SkipWithError("read");
      break;
    }
    decodeS += decodeNow;
    fullS += std::chrono::duration<double>(t2 - t1).count();
    floorS += std::chrono::duration<double>(t3 - t2).count();
    drawS += std::chrono::duration<double>(t2 - th).count();
    f = (f + 1) % frames;
  }
  os_movie_close(ref);
  os_movie_close(m);
  state.counters["decode_us"] = decodeS * 1e6 / std::max<double>(1, static_cast<double>(state.iterations()));
  state.counters["frame_us"] = fullS * 1e6 / std::max<double>(1, static_cast<double>(state.iterations()));
  // The conversion and draw alone: beside frame_us - decode_us it shows how
  // much the two readers' decodes still differ.
  state.counters["draw_us"] = drawS * 1e6 / std::max<double>(1, static_cast<double>(state.iterations()));
  const double ratio = decodeS > 0 ? fullS / decodeS : 0;
  state.counters["ratio"] = ratio;
  // What the ratio would be if converting and drawing cost no more than
  // writing the drawn rows.
  const double floorRatio = decodeS > 0 ? (decodeS + floorS) / decodeS : 0;
  state.counters["floor_us"] = floorS * 1e6 / std::max<double>(1, static_cast<double>(state.iterations()));
  state.counters["floor_ratio"] = floorRatio;
  if (goal > 0) state.counters["goal"] = goal;
  // Where decoding is cheap the draw is held to its floor: the ratio over the
  // floor's ratio, beside its goal (Microsoft Video 1's floor alone is above
  // the plain goal the other old codec has, so it has only this one). An
  // uncompressed AVI's frames after the first are held straight from a map
  // of the file, while the reference still has the demuxer read each into a
  // packet (os_movie_read_frame always does): the work it pays and the held
  // frame does not is why that movie's ratio over the floor can fall below
  // 1, and its row says so.
  if (goalOfFloor > 0) {
    state.counters["of_floor"] = floorRatio > 0 ? ratio / floorRatio : 0;
    state.counters["goal_of_floor"] = goalOfFloor;
  }
  const std::string name(codec);
  state.SetLabel(name == "uncompressed"
                     ? name + ": held from the file's map, convert, draw / the demuxer's read and decode alone"
                     : name + ": decode, convert, draw / decode alone");
}
BENCHMARK_CAPTURE(MovieFrame, cinepak, "cinepak", 1.3, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MovieFrame, msvideo1, "msvideo1", 0.0, 1.1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MovieFrame, mjpeg, "mjpeg", 0.0, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MovieFrame, uncompressed, "uncompressed", 0.0, 1.1)->Unit(benchmark::kMicrosecond);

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
