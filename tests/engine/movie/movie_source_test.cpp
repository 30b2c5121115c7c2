// The platform movie source on files written by our AVI writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/movie.h"
#include "tests/support/temp_dir.h"
#include "tools/avimake/avi_writer.h"

namespace {

struct Opened {
  OsMovie* movie = nullptr;
  ~Opened() { os_movie_close(movie); }
};

// Reads every frame and every sample an opened movie gives; the samples read.
int32_t read_to_end(OsMovie* c, size_t label) {
  OsMovieVideoInfo vi{};
  if (os_movie_video_info(c, &vi) == MOV_OK) {
    std::vector<uint16_t> px(static_cast<size_t>(vi.width) * vi.height);
    int32_t f = 0;
    while (os_movie_read_frame(c, f, px.data(), vi.width * 2, MOV_PIXEL_565) != MOV_E_END) {
      EXPECT_LT(++f, 1000) << label;
      if (f >= 1000) break;
    }
  }
  std::vector<int16_t> pcm(4096);
  OsMovieAudioInfo ai{};
  int32_t at = 0;
  if (os_movie_audio_info(c, &ai) == MOV_OK) {
    int32_t got;
    while ((got = os_movie_read_audio(c, at, 1024, pcm.data(), 4096 * 2)) > 0) at += got;
  }
  return at;
}

std::string make(const TempDir& dir, const avimake::AviSpec& spec, const char* name = "m.avi") {
  std::string bytes = avimake::build_avi(spec);
  EXPECT_FALSE(bytes.empty());
  dir.write(name, bytes);
  return dir.file(name);
}

TEST(MovieSource, FramesCarryTheirColoursInBothFormats) {
  TempDir dir;
  for (int bits : {24, 16}) {
    avimake::AviSpec spec;
    spec.width = 20;  // row padding in the 24-bit file
    spec.height = 6;
    spec.frames = 40;
    spec.bits = bits;
    Opened m;
    ASSERT_EQ(os_movie_open(make(dir, spec).c_str(), &m.movie), MOV_OK);
    OsMovieVideoInfo v{};
    ASSERT_EQ(os_movie_video_info(m.movie, &v), MOV_OK);
    EXPECT_EQ(v.width, 20);
    EXPECT_EQ(v.height, 6);
    EXPECT_EQ(v.length, 40);
    EXPECT_EQ(v.rate / v.scale, 15u);
    std::vector<uint16_t> px(20 * 6);
    for (int f : {0, 1, 33, 39}) {
      ASSERT_EQ(os_movie_read_frame(m.movie, f, px.data(), 40, MOV_PIXEL_565), MOV_OK) << f;
      for (uint16_t p : px) ASSERT_EQ(avimake::frame_from_565(p), f) << bits;
      ASSERT_EQ(os_movie_read_frame(m.movie, f, px.data(), 40, MOV_PIXEL_555), MOV_OK);
      EXPECT_EQ(avimake::frame_from_555(px[7]), f);
    }
    EXPECT_EQ(os_movie_read_frame(m.movie, 40, px.data(), 40, MOV_PIXEL_565), MOV_E_END);
  }
}

// Every pixel its own colour, through a lossless codec that decodes to RGB
// bytes: each channel keeps its top bits, rows stay apart by the pitch and
// nothing is written past a row's width.
uint8_t test_channel(int32_t frame, int x, int y, int c) {
  return static_cast<uint8_t>((x * 37 + y * 101 + c * 59 + frame * 13) ^ (x * y + c));
}
void paint_test_frame(int32_t frame, uint8_t* rgb, int32_t pitch, void* user) {
  const int w = *static_cast<const int*>(user);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) rgb[y * pitch + x * 3 + c] = test_channel(frame, x, y, c);
}

TEST(MovieSource, RgbFramesConvertPixelByPixelInBothFormats) {
  TempDir dir;
  for (int w : {37, 8, 3}) {
    const std::string path = dir.file("png" + std::to_string(w) + ".avi");
    int width = w;
    if (!os_movie_has_encoder("png")) GTEST_SKIP() << "FFmpeg has no PNG encoder here";
    ASSERT_TRUE(os_movie_write_encoded(path.c_str(), "png", w, 7, 15, 2, paint_test_frame, &width));
    Opened m;
    ASSERT_EQ(os_movie_open(path.c_str(), &m.movie), MOV_OK);
    const int pitch = w + 5;
    for (int format : {MOV_PIXEL_565, MOV_PIXEL_555}) {
      for (int32_t f = 0; f < 2; ++f) {
        std::vector<uint16_t> px(static_cast<size_t>(pitch) * 7, 0xBEEF);
        ASSERT_EQ(os_movie_read_frame(m.movie, f, px.data(), pitch * 2, format), MOV_OK);
        for (int y = 0; y < 7; ++y)
          for (int x = 0; x < pitch; ++x) {
            uint16_t want = 0xBEEF;
            if (x < w) {
              const int r = test_channel(f, x, y, 0), g = test_channel(f, x, y, 1), b = test_channel(f, x, y, 2);
              want = format == MOV_PIXEL_565
                         ? static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3))
                         : static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
            }
            ASSERT_EQ(px[y * pitch + x], want) << w << " " << format << " " << x << "," << y;
          }
      }
    }
  }
}

// Microsoft Video 1 decodes to 5:5:5: that form is handed on as it stands,
// and 5:6:5 is the same pixels with red and green moved up a bit.
TEST(MovieSource, SixteenBitFramesGiveTheSamePixelsInBothFormats) {
  TempDir dir;
  const std::string path = dir.file("v1.avi");
  int width = 36;
  if (!os_movie_has_encoder("msvideo1")) GTEST_SKIP() << "FFmpeg has no Microsoft Video 1 encoder here";
  ASSERT_TRUE(os_movie_write_encoded(path.c_str(), "msvideo1", 36, 8, 15, 2, paint_test_frame, &width));
  Opened m;
  ASSERT_EQ(os_movie_open(path.c_str(), &m.movie), MOV_OK);
  for (int32_t f = 0; f < 2; ++f) {
    std::vector<uint16_t> p555(36 * 8), p565(36 * 8);
    ASSERT_EQ(os_movie_read_frame(m.movie, f, p555.data(), 72, MOV_PIXEL_555), MOV_OK);
    ASSERT_EQ(os_movie_read_frame(m.movie, f, p565.data(), 72, MOV_PIXEL_565), MOV_OK);
    for (size_t i = 0; i < p555.size(); ++i)
      ASSERT_EQ(p565[i], static_cast<uint16_t>(((p555[i] << 1) & 0xFFC0) | (p555[i] & 0x1F))) << f << " " << i;
  }
}

TEST(MovieSource, PassedFramesAreNotDecoded) {
  TempDir dir;
  avimake::AviSpec spec;
  spec.frames = 30;
  spec.audio = false;
  Opened m;
  ASSERT_EQ(os_movie_open(make(dir, spec).c_str(), &m.movie), MOV_OK);
  std::vector<uint16_t> px(64 * 48);
  ASSERT_EQ(os_movie_read_frame(m.movie, 2, px.data(), 128, MOV_PIXEL_565), MOV_OK);
  ASSERT_EQ(os_movie_read_frame(m.movie, 20, px.data(), 128, MOV_PIXEL_565), MOV_OK);
  EXPECT_EQ(avimake::frame_from_565(px[0]), 20);
  EXPECT_EQ(os_movie_frames_decoded(m.movie), 2);
  EXPECT_EQ(os_movie_frames_converted(m.movie), 2);
  // Going back works by seeking.
  ASSERT_EQ(os_movie_read_frame(m.movie, 5, px.data(), 128, MOV_PIXEL_565), MOV_OK);
  EXPECT_EQ(avimake::frame_from_565(px[0]), 5);
}

TEST(MovieSource, AudioComesOutAsWritten) {
  TempDir dir;
  avimake::AviSpec spec;
  spec.channels = 2;
  spec.audioRate = 11025;
  spec.audioMs = 700;
  Opened m;
  ASSERT_EQ(os_movie_open(make(dir, spec).c_str(), &m.movie), MOV_OK);
  OsMovieAudioInfo a{};
  ASSERT_EQ(os_movie_audio_info(m.movie, &a), MOV_OK);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.samplesPerSec, 11025u);
  EXPECT_EQ(a.blockAlign, 4);
  EXPECT_EQ(a.length, static_cast<int32_t>(avimake::audio_samples(spec)));
  std::vector<int16_t> pcm(2 * 20000);
  int32_t got = os_movie_read_audio(m.movie, 0, 3000, pcm.data(), 3000 * 4);
  ASSERT_EQ(got, 3000);
  for (uint32_t k : {0u, 49u, 50u, 2999u}) {
    EXPECT_EQ(pcm[2 * k], avimake::audio_sample(spec, k, 0)) << k;
    EXPECT_EQ(pcm[2 * k + 1], avimake::audio_sample(spec, k, 1)) << k;
  }
  // Reading on, then past the end, gives the rest and then nothing.
  got = os_movie_read_audio(m.movie, 3000, 20000, pcm.data(), 20000 * 4);
  EXPECT_EQ(got, a.length - 3000);
  EXPECT_EQ(pcm[0], avimake::audio_sample(spec, 3000, 0));
  EXPECT_EQ(os_movie_read_audio(m.movie, a.length, 100, pcm.data(), 400), 0);
  // A restart from the beginning reads the start again.
  ASSERT_EQ(os_movie_read_audio(m.movie, 0, 60, pcm.data(), 240), 60);
  EXPECT_EQ(pcm[2 * 55], avimake::audio_sample(spec, 55, 0));
}

TEST(MovieSource, MissingStreamsAreReportedApart) {
  TempDir dir;
  avimake::AviSpec noAudio;
  noAudio.audio = false;
  avimake::AviSpec noVideo;
  noVideo.video = false;
  Opened a, b;
  ASSERT_EQ(os_movie_open(make(dir, noAudio, "a.avi").c_str(), &a.movie), MOV_OK);
  ASSERT_EQ(os_movie_open(make(dir, noVideo, "b.avi").c_str(), &b.movie), MOV_OK);
  OsMovieAudioInfo ai{};
  OsMovieVideoInfo vi{};
  EXPECT_EQ(os_movie_audio_info(a.movie, &ai), MOV_E_NOSTREAM);
  EXPECT_EQ(os_movie_video_info(a.movie, &vi), MOV_OK);
  EXPECT_EQ(os_movie_video_info(b.movie, &vi), MOV_E_NOSTREAM);
  EXPECT_EQ(os_movie_audio_info(b.movie, &ai), MOV_OK);
}

TEST(MovieSource, BadAndTruncatedFilesFailOrEndCleanly) {
  TempDir dir;
  OsMovie* m = nullptr;
  EXPECT_EQ(os_movie_open(dir.file("none.avi").c_str(), &m), MOV_E_FILEOPEN);
  EXPECT_EQ(m, nullptr);
  dir.write("junk.avi", std::string(300, 'x'));
  EXPECT_EQ(os_movie_open(dir.file("junk.avi").c_str(), &m), MOV_E_FILEOPEN);

  avimake::AviSpec spec;
  spec.frames = 20;
  std::string whole = avimake::build_avi(spec);
  // Cut at many places: each either fails to open or reads frames until it
  // reaches an end.
  for (size_t cut : {size_t{12}, size_t{100}, size_t{300}, whole.size() / 3, whole.size() / 2,
                     whole.size() - 40}) {
    dir.write("cut.avi", whole.substr(0, cut));
    OsMovie* c = nullptr;
    if (os_movie_open(dir.file("cut.avi").c_str(), &c) != MOV_OK) continue;
    read_to_end(c, cut);
    os_movie_close(c);
  }
}

// Inputs the fuzzer found (kept in fuzz/regress/avi, which CI's fuzz pass
// replays too): each fails to open or reads to its end, frames and sound.
// Among them: AAC whose frames carry fewer channels than the header gave,
// which once made the converter read a plane the frame did not have.
TEST(MovieSource, InputsTheFuzzerFoundFailOrReadToTheirEnd) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(SV_SOURCE_DIR) / "fuzz" / "regress" / "avi")) {
    OsMovie* m = nullptr;
    if (os_movie_open(e.path().c_str(), &m) == MOV_OK) {
      const int32_t samples = read_to_end(m, static_cast<size_t>(files));
      if (e.path().filename().string().rfind("aac-frames-with-fewer-channels", 0) == 0) {
        EXPECT_GT(samples, 0) << e.path();
      }
      os_movie_close(m);
    }
    ++files;
  }
  EXPECT_GE(files, 8);
}

}  // namespace

namespace {
void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
}  // namespace

// Header words are outside data: a scale and length at their limits must give
// a saturated duration and frame numbers that stop at the top, not overflow.
TEST(MovieSource, HeaderWordsAtTheirLimitsDoNotOverflow) {
  TempDir dir;
  avimake::AviSpec spec;
  spec.frames = 4;
  spec.audio = false;
  std::string bytes = avimake::build_avi(spec);
  const size_t strh = bytes.find("strh");
  ASSERT_NE(strh, std::string::npos);
  const size_t data = strh + 8;
  put32(bytes, data + 20, 1573120);     // scale
  put32(bytes, data + 24, 1);           // rate
  put32(bytes, data + 32, 0x7FFFFFFF);  // length
  dir.write("big.avi", bytes);
  Opened m;
  if (os_movie_open(dir.file("big.avi").c_str(), &m.movie) != MOV_OK) return;  // refusing is fine too
  EXPECT_GE(os_movie_duration(m.movie), 0);
  std::vector<uint16_t> px(64 * 48);
  for (int f : {0, 1, 0x7FFFFFFE, 0x7FFFFFFF}) os_movie_read_frame(m.movie, f, px.data(), 128, MOV_PIXEL_565);
}
