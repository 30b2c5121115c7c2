// Decoding a 1280 x 960 stage picture into 5:6:5 rows, beside libjpeg's own
// decode of the same bytes to RGB in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "engine/picture/jpeg.h"
#include "tools/jpgmake/jpgmake.h"

namespace {

// Times the engine's decoder and libjpeg on one generated picture, each alone and then both in the
// same loop for a ratio. The picture is encoded once, on first use, and every benchmark fetches it
// before its timed loop. Output buffers are allocated up front from the fixed width and height, so
// neither decoder's time includes allocating them.
constexpr int kWidth = 1280;
constexpr int kHeight = 960;

// A stage-like picture: smooth shading with hard-edged blocks over it.
const std::vector<uint8_t>& stage_picture() {
  static const std::vector<uint8_t> bytes = [] {
    JpgMakeOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.quality = 85;
    std::vector<uint8_t> grad = jpgmake_pattern(JpgPattern::Gradient, kWidth, kHeight);
    std::vector<uint8_t> check = jpgmake_pattern(JpgPattern::Checker, kWidth, kHeight);
    std::vector<uint8_t> noise = jpgmake_pattern(JpgPattern::Noise, kWidth, kHeight);
    o.source.resize(grad.size());
    for (size_t i = 0; i < grad.size(); ++i) {
      // i counts bytes, three to a pixel: byte 3840 is pixel 1280, which is x 0, y 1.
      const size_t px = i / 3, x = px % kWidth, y = px / kWidth;
      // Tiles of 96 x 64, one in three along each row and shifted from row to row: in the top row
      // x 0 to 95 is a block, and the next starts at x 288.
      const bool block = ((x / 96) + (y / 64)) % 3 == 0;
      o.source[i] = static_cast<uint8_t>(block ? (check[i] + noise[i] / 8) : (grad[i] * 3 + noise[i] / 16) / 4 + 16);
    }
    std::vector<uint8_t> out;
    jpgmake_encode(o, out);
    return out;
  }();
  return bytes;
}

bool engine_decode(const std::vector<uint8_t>& j, std::vector<uint16_t>& px) {
  int32_t w, h;
  // The decode works on the picture just opened, so it runs only if the open succeeded.
  return jpg_open_picture(j.data(), static_cast<int32_t>(j.size()), &w, &h) &&
         jpg_decode_picture(px.data(), kWidth, JPG_FORMAT_565);
}

void BM_EngineDecode565(benchmark::State& state) {
  const std::vector<uint8_t>& j = stage_picture();
  std::vector<uint16_t> px(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    if (!engine_decode(j, px)) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(px.data());
  }
  state.SetLabel("engine");
}

// pub must stay the first member: ref_exit casts libjpeg's pointer to it back to the whole struct.
struct RefError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};
// libjpeg requires that error_exit never returns, and its default ends the process; the jump turns
// an error into a false result.
void ref_exit(j_common_ptr c) { longjmp(reinterpret_cast<RefError*>(c->err)->jump, 1); }

bool reference_decode(const std::vector<uint8_t>& j, std::vector<uint8_t>& rgb) {
  jpeg_decompress_struct c;
  RefError e;
  c.err = jpeg_std_error(&e.pub);
  e.pub.error_exit = ref_exit;
  // Set before the first libjpeg call that can fail, so that ref_exit has somewhere to land.
  if (setjmp(e.jump)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, j.data(), static_cast<unsigned long>(j.size()));
  jpeg_read_header(&c, TRUE);
  // Has to come between reading the header, which sets the default, and starting the
  // decompression, which uses it.
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
  // row's place in the buffer.
  while (c.output_scanline < c.output_height) {
    JSAMPROW r = rgb.data() + static_cast<size_t>(c.output_scanline) * kWidth * 3;
    jpeg_read_scanlines(&c, &r, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return true;
}

void BM_LibjpegDecodeRgb(benchmark::State& state) {
  const std::vector<uint8_t>& j = stage_picture();
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    if (!reference_decode(j, rgb)) {
      state.SkipWithError("reference decode failed");
      break;
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetLabel("reference: libjpeg to RGB");
}

// Both decodes in turn in every iteration, so that the ratio holds on a busy
// machine; the median of the per-iteration ratios is reported.
void BM_EngineOverLibjpeg(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::vector<uint8_t>& j = stage_picture();
  std::vector<uint16_t> px(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool ok = reference_decode(j, rgb);
    const auto t1 = Clock::now();
    const bool mine = engine_decode(j, px);
    const auto t2 = Clock::now();
    if (!ok || !mine) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(px.data());
    benchmark::DoNotOptimize(rgb.data());
    // Engine time over libjpeg time: 12 ms against 10 ms gives 1.2, so lower is better for the
    // engine.
    ratios.push_back(std::chrono::duration<double>(t2 - t1).count() / std::chrono::duration<double>(t1 - t0).count());
  }
  std::sort(ratios.begin(), ratios.end());
  // With an even count this takes the upper of the two middle values, the third of four.
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  // Only shown beside the ratio; nothing fails when it is exceeded.
  state.counters["goal"] = 1.15;
  state.SetLabel("engine 5:6:5 / libjpeg RGB");
}

}  // namespace

BENCHMARK(BM_LibjpegDecodeRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDecode565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOverLibjpeg)->Unit(benchmark::kMillisecond);
