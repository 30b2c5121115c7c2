// JPEG pictures: decoded straight into a 5:6:5 buffer with guard words
// around it (rows a few pixels longer than the picture, as the scrolling
// background lays them out), then loaded through the file layer as a stage
// background and scrolled to its corners, reading every visible pixel.
#include <cstdint>
#include <vector>

#include "engine/picture/background.h"
#include "engine/picture/jpeg.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr uint16_t kGuard = 0xA55A;
constexpr int32_t kGuardWords = 64;
// Larger pictures decode the same way and only slow the search down.
constexpr int64_t kMaxPixels = 1 << 20;

volatile uint32_t g_sink;

void decode_direct(const uint8_t* data, size_t size, int32_t format) {
  int32_t width = 0, height = 0;
  if (!jpg_open_picture(data, static_cast<int32_t>(size), &width, &height)) return;
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels) {
    jpg_close_picture();
    return;
  }
  const int32_t rowLength = width + 3;
  const size_t words = static_cast<size_t>(rowLength) * static_cast<size_t>(height);
  std::vector<uint16_t> buffer(words + 2 * kGuardWords, kGuard);
  jpg_decode_picture(buffer.data() + kGuardWords, rowLength, format);
  for (int32_t i = 0; i < kGuardWords; ++i)
    if (buffer[i] != kGuard || buffer[kGuardWords + words + i] != kGuard) fuzz::guard_broken("jpeg rows");
  // The padding at the end of each row is not the picture's either.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = width; x < rowLength; ++x)
      if (buffer[kGuardWords + static_cast<size_t>(y) * rowLength + x] != kGuard) fuzz::guard_broken("jpeg row padding");
}

void background(const uint8_t* data, size_t size) {
  fuzz::put_file("BACK\\PICTURE.JPG", data, size);
  CBitmapBackground back(640, 480, 0, 32, 32);
  if (!back.Load("back\\picture.jpg", nullptr)) return;
  const int32_t w = back.PictureWidth(), h = back.PictureHeight();
  const int32_t spots[][2] = {{0, 0}, {w, h}, {w / 2, h / 2}, {-5, 1 << 30}, {INT32_MAX, INT32_MIN}};
  uint32_t sum = 0;
  for (const auto& s : spots) {
    back.Scroll(s[0], s[1]);
    for (int32_t y = 0; y < back.FirstHeight(); ++y) {
      const uint16_t* row = back.Row(back.SourceY() + y);
      if (!row) continue;
      for (int32_t x = 0; x < back.FirstWidth(); ++x) sum += row[back.SourceX() + x];
    }
  }
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  decode_direct(data, size, JPG_FORMAT_565);
  int32_t width = 0, height = 0;
  if (jpg_open_picture(data, static_cast<int32_t>(size), &width, &height)) {
    jpg_close_picture();
    if (int64_t(width) * height <= kMaxPixels) background(data, size);
  }
  return 0;
}
