// Movie files, opened the way both movie players open them: the data name
// resolved to its disk path, the movie source opened on it, then every video
// frame read into 5:6:5 rows and the whole sound track read as PCM, each into
// a buffer with guard words around it. A header may claim any length, so the
// frames and samples read are capped; a going back (which seeks), a reading
// in 5:5:5 and the first three frames held and drawn in one pass follow.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/movie/movie_player.h"
#include "engine/platform/movie.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr uint16_t kGuard = 0xA55A;
constexpr size_t kGuardWords = 64;
constexpr int32_t kRowSlack = 3;  // rows a little longer than the frame, so the pitch is used
constexpr int32_t kMaxFrames = 48;
constexpr int32_t kHeldFrames = 3;
// Larger frames are decoded without being converted: they convert the same
// way and only slow the search down.
constexpr int64_t kMaxPixels = 1 << 18;
constexpr int32_t kAudioChunk = 4096;        // samples a read
constexpr int32_t kMaxSamples = 1 << 18;

volatile uint32_t g_sink;

void check_guards(const std::vector<uint16_t>& buffer, size_t words, const char* what) {
  for (size_t i = 0; i < kGuardWords; ++i)
    if (buffer[i] != kGuard || buffer[kGuardWords + words + i] != kGuard) fuzz::guard_broken(what);
}

void read_video(OsMovie* movie) {
  OsMovieVideoInfo vi{};
  if (os_movie_video_info(movie, &vi) != MOV_OK) return;
  os_movie_time_to_frame(movie, 0);
  os_movie_time_to_frame(movie, 1000);
  os_movie_time_to_frame(movie, UINT32_MAX);
  const bool convert = vi.width > 0 && vi.height > 0 && int64_t(vi.width) * vi.height <= kMaxPixels;
  const int32_t rowLength = convert ? vi.width + kRowSlack : 0;
  const size_t words = convert ? static_cast<size_t>(rowLength) * static_cast<size_t>(vi.height) : 0;
  std::vector<uint16_t> buffer(words + 2 * kGuardWords, kGuard);
  uint16_t* pixels = convert ? buffer.data() + kGuardWords : nullptr;
  const int32_t pitch = rowLength * 2;

  const int32_t count = std::clamp(vi.length, 0, kMaxFrames);
  uint32_t sum = 0;
  int32_t read = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t r = os_movie_read_frame(movie, vi.start + i, pixels, pitch, MOV_PIXEL_565);
    if (r == MOV_E_BADFRAME) continue;
    if (r != MOV_OK) break;
    ++read;
    if (convert) {
      check_guards(buffer, words, "movie frame");
      for (int32_t y = 0; y < vi.height; ++y) {
        const uint16_t* row = pixels + static_cast<size_t>(y) * rowLength;
        for (int32_t x = vi.width; x < rowLength; ++x)
          if (row[x] != kGuard) fuzz::guard_broken("movie row padding");
        sum += row[0] + row[vi.width - 1];
      }
    }
  }
  // Going back seeks; the other pixel format is converted afresh.
  if (read > 0) {
    os_movie_read_frame(movie, vi.start, pixels, pitch, MOV_PIXEL_555);
    if (convert) check_guards(buffer, words, "movie frame after seeking");
  }
  // The first frames held as decoded (after the first, an uncompressed
  // file's come from its map) and drawn from there in one pass: at their own
  // width and at twice it from an odd column, cut by the rows, and
  // converted whole.
  for (int32_t i = 0; convert && i < kHeldFrames; ++i) {
    if (os_movie_hold_frame(movie, vi.start + i, MOV_PIXEL_565) != MOV_OK) continue;
    uint8_t* target = reinterpret_cast<uint8_t*>(pixels);
    movie_draw_held(movie, MOV_PIXEL_565, target, rowLength, vi.height, pitch, DisplayRect{0, 0, vi.width, vi.height},
                    false);
    movie_draw_held(movie, MOV_PIXEL_555, target, rowLength, vi.height, pitch,
                    DisplayRect{-1, 0, 2 * vi.width - 1, 2 * vi.height}, true);
    check_guards(buffer, words, "movie frame drawn as held");
    os_movie_convert_held(movie, pixels, pitch, MOV_PIXEL_565);
    check_guards(buffer, words, "movie frame converted as held");
  }
  os_movie_release_frame(movie);
  os_movie_frames_mapped(movie);
  // Before the first frame and far past the last.
  os_movie_read_frame(movie, vi.start - 1, pixels, pitch, MOV_PIXEL_565);
  os_movie_read_frame(movie, INT32_MAX, pixels, pitch, MOV_PIXEL_565);
  if (convert) check_guards(buffer, words, "movie frame out of range");
  os_movie_frames_decoded(movie);
  os_movie_frames_converted(movie);
  g_sink = sum;
}

void read_audio(OsMovie* movie) {
  OsMovieAudioInfo ai{};
  if (os_movie_audio_info(movie, &ai) != MOV_OK) return;
  // The source promises 16-bit samples of one or two channels.
  const uint32_t sampleBytes = std::clamp<uint32_t>(ai.blockAlign, 1, 4);
  const size_t bytes = static_cast<size_t>(kAudioChunk) * sampleBytes;
  const size_t words = (bytes + 1) / 2;
  std::vector<uint16_t> buffer(words + 2 * kGuardWords, kGuard);
  uint16_t* out = buffer.data() + kGuardWords;
  const int32_t end = ai.start + std::clamp(ai.length, 0, kMaxSamples);
  uint32_t sum = 0;
  for (int32_t n = ai.start; n < end;) {
    const int32_t want = std::min(kAudioChunk, end - n);
    int32_t got = os_movie_read_audio(movie, n, want, out, static_cast<uint32_t>(bytes));
    check_guards(buffer, words, "movie sound");
    if (got <= 0) break;
    if (got > want) fuzz::guard_broken("movie sound: more samples than asked for");
    sum += out[0];
    n += got;
  }
  // Back to the start, then a read with no room.
  os_movie_read_audio(movie, ai.start, 16, out, 16 * sampleBytes);
  os_movie_read_audio(movie, ai.start, 16, out, 0);
  check_guards(buffer, words, "movie sound after seeking");
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  fuzz::put_file("MOVIE\\TEST.AVI", data, size);
  const std::string path = movie_disk_path("movie\\test.avi");
  OsMovie* movie = nullptr;
  if (os_movie_open(path.c_str(), &movie) != MOV_OK) return 0;
  os_movie_duration(movie);
  os_movie_time_per_frame(movie);
  read_video(movie);
  read_audio(movie);
  os_movie_close(movie);
  return 0;
}
