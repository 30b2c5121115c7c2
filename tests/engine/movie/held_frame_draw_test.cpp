// The players draw a decoded frame straight into their target, converting
// and scaling each row in one pass. These tables hold that draw to the
// frame converted whole and drawn from memory, over the forms the codecs
// decode to, both pixel formats, the draws' widths (the frame's own, twice
// it, any other), clipping on every side, and with the vector paths on and
// off; and the players' frame surfaces, filled only when read, to the same
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/movie/avi_player.h"
#include "engine/movie/ds_player.h"
#include "engine/movie/movie_player.h"
#include "engine/platform/clock.h"
#include "engine/platform/movie.h"
#include "tests/support/temp_dir.h"
#include "tools/avimake/avi_writer.h"

namespace {

// Wide enough for every vector step and a tail after it; msvideo1 and
// cinepak want sides in multiples of 4.
constexpr int kW = 52, kH = 24, kFrames = 3;

// Every pixel its own colour, moving from frame to frame.
void paint(int32_t frame, uint8_t* rgb, int32_t pitch, void*) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[y * pitch + x * 3 + c] = static_cast<uint8_t>((x * 41 + y * 97 + c * 61 + frame * 29) ^ (x * y * (c + 1)));
}

struct Clip {
  std::string name;
  std::string path;
};

// Clips of every codec that is here: the encoded ones decode to 5:5:5
// (Microsoft Video 1), RGB bytes (Cinepak, PNG, raw), BGRA (BMP) and planar
// YUV (MJPEG, which only converts whole); our writer's decode to BGR bytes
// and 5:5:5 read bottom row first.
std::vector<Clip> make_clips(const TempDir& dir) {
  std::vector<Clip> clips;
  for (const char* codec : {"msvideo1", "cinepak", "png", "rawvideo", "bmp", "mjpeg"}) {
    // An encoder FFmpeg lacks here leaves its clip out; one it has must write.
    if (!os_movie_has_encoder(codec)) continue;
    const std::string path = dir.file(std::string(codec) + ".avi");
    if (os_movie_write_encoded(path.c_str(), codec, kW, kH, 15, kFrames, paint, nullptr))
      clips.push_back({codec, path});
    else
      ADD_FAILURE() << codec << ": FFmpeg has the encoder, yet the clip was not written";
  }
  for (int bits : {24, 16}) {
    avimake::AviSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.frames = kFrames;
    spec.bits = bits;
    spec.audio = false;
    const std::string path = dir.file("avimake" + std::to_string(bits) + ".avi");
    EXPECT_TRUE(avimake::write_file(path, avimake::build_avi(spec)));
    clips.push_back({"avimake" + std::to_string(bits), path});
  }
  return clips;
}

struct Opened {
  OsMovie* movie = nullptr;
  ~Opened() { os_movie_close(movie); }
};

struct VectorWidth {
  explicit VectorWidth(int bits) {
    os_movie_set_vector_width(bits);
    movie_draw_set_vector_width(bits);
  }
  ~VectorWidth() {
    os_movie_set_vector_width(512);
    movie_draw_set_vector_width(512);
  }
};

constexpr int kTW = 150, kTH = 90;
constexpr uint16_t kUntouched = 0xBEEF;

using Picture = std::vector<uint16_t>;

// Frame f converted whole and drawn from memory.
Picture drawn_from_memory(OsMovie* m, int32_t f, int format, const DisplayRect& r, bool interlaced) {
  Picture frame(static_cast<size_t>(kW + 3) * kH, 0), out(static_cast<size_t>(kTW) * kTH, kUntouched);
  EXPECT_EQ(os_movie_read_frame(m, f, frame.data(), (kW + 3) * 2, format), MOV_OK);
  (interlaced ? movie_draw_interlaced : movie_draw_stretched)(reinterpret_cast<uint8_t*>(frame.data()), kW, kH,
                                                              (kW + 3) * 2, reinterpret_cast<uint8_t*>(out.data()),
                                                              kTW, kTH, kTW * 2, r);
  return out;
}

// Frame f held as decoded and drawn in one pass; empty when its form only
// converts whole.
Picture drawn_held(OsMovie* m, int32_t f, int format, const DisplayRect& r, bool interlaced) {
  Picture out(static_cast<size_t>(kTW) * kTH, kUntouched);
  EXPECT_EQ(os_movie_hold_frame(m, f, format), MOV_OK);
  if (!movie_draw_held(m, format, reinterpret_cast<uint8_t*>(out.data()), kTW, kTH, kTW * 2, r, interlaced))
    return {};
  return out;
}

TEST(HeldFrameDraw, OnePassGivesThePixelsOfConvertingWholeAndDrawing) {
  TempDir dir;
  const std::vector<Clip> clips = make_clips(dir);
  // The rectangles: the frame's own width (at its place and moved), twice
  // it (from an even and an odd column, cut on either side), other widths
  // up and down, and the fit modes' rectangles of a 640 x 400 screen scaled
  // down to the target.
  const DisplayRect rects[] = {
      {0, 0, kW, kH},           {7, 3, 7 + kW, 3 + kH},       {-5, -2, kW - 5, kH - 2},
      {0, 0, 2 * kW, 2 * kH},   {1, 1, 1 + 2 * kW, 1 + 2 * kH}, {-3, -7, 2 * kW - 3, 2 * kH - 7},
      {60, 40, 60 + 2 * kW, 40 + 2 * kH}, {0, 0, 2 * kW + 1, 2 * kH}, {3, 2, 150, 89},
      {5, 5, 30, 20},           {-40, 10, 13, 41},            {20, 0, 21, 90},
      {0, 0, kTW, kTH},
  };
  std::vector<DisplayRect> all(std::begin(rects), std::end(rects));
  const DisplayRect screen{0, 0, kTW, kTH};
  for (uint32_t fit : {MOVIE_FIT_NATURAL, MOVIE_FIT_STRETCH, MOVIE_FIT_ASPECT})
    all.push_back(movie_fit_rect(screen, fit, kW, kH, DisplayRect{}));

  int byRows = 0;
  for (const Clip& clip : clips) {
    Opened ref, held;
    ASSERT_EQ(os_movie_open(clip.path.c_str(), &ref.movie), MOV_OK) << clip.name;
    ASSERT_EQ(os_movie_open(clip.path.c_str(), &held.movie), MOV_OK) << clip.name;
    bool rows = false;
    for (int format : {MOV_PIXEL_565, MOV_PIXEL_555})
      for (bool interlaced : {true, false})
        for (const DisplayRect& r : all)
          for (int32_t f = 0; f < kFrames; ++f) {
            const Picture want = drawn_from_memory(ref.movie, f, format, r, interlaced);
            // The widest paths the CPU has, then each narrower one.
            for (int vectors : {512, 256, 128, 0}) {
              VectorWidth width(vectors);
              const Picture got = drawn_held(held.movie, f, format, r, interlaced);
              if (got.empty()) {
                EXPECT_FALSE(os_movie_held_by_rows(held.movie)) << clip.name;
                continue;
              }
              rows = true;
              ASSERT_EQ(got, want) << clip.name << " format " << format << " interlaced " << interlaced
                                   << " vector bits " << vectors << " frame " << f << " rect " << r.left << ","
                                   << r.top << "," << r.right << "," << r.bottom;
              // The narrower paths convert and draw from memory alike too.
              if (vectors < 512) {
                ASSERT_EQ(drawn_from_memory(ref.movie, f, format, r, interlaced), want) << clip.name;
              }
            }
          }
    if (rows) ++byRows;
    // A held frame also converts whole into the same rows as reading it.
    for (int format : {MOV_PIXEL_565, MOV_PIXEL_555}) {
      Picture a(static_cast<size_t>(kW) * kH, 1), b(a.size(), 2);
      ASSERT_EQ(os_movie_read_frame(ref.movie, 1, a.data(), kW * 2, format), MOV_OK);
      ASSERT_EQ(os_movie_hold_frame(held.movie, 1, format), MOV_OK);
      ASSERT_EQ(os_movie_convert_held(held.movie, b.data(), kW * 2, format), MOV_OK);
      EXPECT_EQ(a, b) << clip.name;
    }
  }
  // Our writer's two forms at least, and every encoder that is here.
  EXPECT_GE(byRows, 2);
}

// A frame's rows converted in one call, over every span the draws can ask
// for (each length up to the frame's width, from several columns, so each
// vector step's edges and tails are met), plain and doubled, from the widest
// paths the CPU has, into rows that start at every word of a cache line: the
// plain loops' pixels row by row, nothing written beside the span, and
// nothing at all for rows or spans outside the frame or an odd pitch. The
// frame is held a second time so that our writer's come from the file's map.
TEST(HeldFrameDraw, RowListsGiveThePlainLoopsPixelsForEverySpan) {
  TempDir dir;
  const std::vector<Clip> clips = make_clips(dir);
  const int32_t rows[] = {0, kH - 1, 3, 3, 7};
  constexpr int32_t kRows = 5, kPitch = 2 * kW + 8, kLineWords = 32;  // words
  int byRows = 0;
  for (const Clip& clip : clips) {
    Opened m;
    ASSERT_EQ(os_movie_open(clip.path.c_str(), &m.movie), MOV_OK) << clip.name;
    ASSERT_EQ(os_movie_hold_frame(m.movie, 0, MOV_PIXEL_565), MOV_OK);
    ASSERT_EQ(os_movie_hold_frame(m.movie, 1, MOV_PIXEL_565), MOV_OK);
    if (!os_movie_held_by_rows(m.movie)) continue;
    ++byRows;
    for (int format : {MOV_PIXEL_565, MOV_PIXEL_555})
      for (bool doubled : {false, true})
        for (int32_t count = 0; count <= kW; ++count)
          for (int32_t x0 : {0, 1, 3, kW - count})
            for (int32_t at = 0; at < kLineWords; ++at) {
              if (x0 + count > kW) continue;
              Picture want(static_cast<size_t>(kPitch) * kRows + kLineWords, kUntouched), got(want);
              // Row 0 starts `at` words into a 64-byte line of got; the
              // pitch puts the other rows half a line further each.
              const int32_t base = static_cast<int32_t>(reinterpret_cast<uintptr_t>(got.data()) & 63) / 2;
              const int32_t lead = (at - base + kLineWords) % kLineWords;
              {
                VectorWidth plain(0);
                for (int32_t i = 0; i < kRows; ++i) {
                  uint16_t* row = want.data() + lead + i * kPitch;
                  ASSERT_TRUE(doubled ? os_movie_held_row_doubled(m.movie, rows[i], x0, count, row, format)
                                      : os_movie_held_row(m.movie, rows[i], x0, count, row, format));
                }
              }
              ASSERT_TRUE(
                  os_movie_held_rows(m.movie, rows, kRows, x0, count, got.data() + lead, kPitch * 2, doubled, format));
              ASSERT_EQ(got, want) << clip.name << " format " << format << " doubled " << doubled << " count "
                                   << count << " from " << x0 << " at word " << at << " of a line";
            }
    Picture untouched(static_cast<size_t>(kPitch) * kRows, kUntouched), out(untouched);
    const int32_t outside[] = {2, kH};
    const int32_t before[] = {-1, 2};
    EXPECT_FALSE(os_movie_held_rows(m.movie, outside, 2, 0, kW, out.data(), kPitch * 2, false, MOV_PIXEL_565));
    EXPECT_FALSE(os_movie_held_rows(m.movie, before, 2, 0, kW, out.data(), kPitch * 2, true, MOV_PIXEL_565));
    EXPECT_FALSE(os_movie_held_rows(m.movie, rows, kRows, 1, kW, out.data(), kPitch * 2, false, MOV_PIXEL_565));
    EXPECT_FALSE(os_movie_held_rows(m.movie, rows, kRows, -1, 4, out.data(), kPitch * 2, false, MOV_PIXEL_565));
    EXPECT_FALSE(os_movie_held_rows(m.movie, rows, kRows, 0, kW, out.data(), kPitch * 2 + 1, false, MOV_PIXEL_565));
    EXPECT_EQ(out, untouched) << clip.name;
    os_movie_release_frame(m.movie);
    EXPECT_FALSE(os_movie_held_rows(m.movie, rows, kRows, 0, kW, out.data(), kPitch * 2, false, MOV_PIXEL_565));
  }
  EXPECT_GE(byRows, 2);
}

// The players hand their frame surface to the callback filled only when
// read: drawing the frame converts it straight into the target (the surface
// is not filled for it), the first read of the surface fills it with the
// frame read whole, and drawing from the filled surface gives the same
// picture. For both players, both surface formats, and a form that only
// converts whole.
TEST(HeldFrameDraw, PlayersFillTheirFrameSurfaceOnlyWhenRead) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("movie"));
  std::vector<std::string> names;
  for (const char* codec : {"msvideo1", "mjpeg"}) {
    if (!os_movie_has_encoder(codec)) continue;
    const std::string name = std::string(codec) + ".avi";
    ASSERT_TRUE(os_movie_write_encoded(dir.file("movie/" + name).c_str(), codec, kW, kH, 15, kFrames, paint, nullptr))
        << codec;
    names.push_back(name);
  }
  ASSERT_FALSE(names.empty()) << "FFmpeg here has neither a Microsoft Video 1 nor an MJPEG encoder";
  ScopedChdir chdir(dir.path());
  os_clock_set_manual(true);
  os_clock_set(5000);
  CBaseWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "HeldFrameTest", "Selvaris", nullptr));
  for (bool force555 : {false, true}) {
    os_display_force_555(force555);
    CDisplay display;
    ASSERT_TRUE(display.Create(wnd.GetHandle(), nullptr, 640, 480, 16, false, 0));
    const int format = force555 ? MOV_PIXEL_555 : MOV_PIXEL_565;
    for (const std::string& name : names) {
      for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<CMoviePlayer> p;
        CAviPlayer* avi = nullptr;
        CDirectShowPlayer* ds = nullptr;
        if (kind == 0)
          p.reset(avi = new CAviPlayer);
        else
          p.reset(ds = new CDirectShowPlayer);
        const std::string label = name + (kind ? " stream" : " avi") + (force555 ? " 555" : " 565");
        ASSERT_TRUE(p->Open(display.m_dd, nullptr, ("movie\\" + name).c_str(), 1)) << label;
        OsMovie* source = avi ? avi->Source() : ds->Stream()->Movie();
        Opened ref;
        ASSERT_EQ(os_movie_open(dir.file("movie/" + name).c_str(), &ref.movie), MOV_OK);
        int shown = 0;
        auto check = [&](OsSurface* frame) {
          const int32_t f = avi ? avi->CurrentFrame() : ds->Stream()->NextFrame() - 1;
          const DisplayRect r{0, 0, 2 * kW, 2 * kH};
          Picture a(static_cast<size_t>(kTW) * kTH, kUntouched), b(a);
          const int32_t convertedBefore = os_movie_frames_converted(source);
          EXPECT_TRUE(p->DrawToMemory(a.data(), kTW, kTH, kTW * 2, &r)) << label;
          const bool byRows = os_movie_frames_converted(source) == convertedBefore;
          EXPECT_EQ(byRows, name == "msvideo1.avi") << label;
          // The first read fills the surface with the frame read whole.
          Picture whole(static_cast<size_t>(kW) * kH);
          EXPECT_EQ(os_movie_read_frame(ref.movie, f, whole.data(), kW * 2, format), MOV_OK);
          void* px = nullptr;
          int32_t pitch = 0;
          EXPECT_EQ(os_surface_lock(frame, &px, &pitch), DD_OK);
          for (int y = 0; y < kH; ++y)
            EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(px) + y * pitch, &whole[y * kW], kW * 2))
                << label << " frame " << f << " row " << y;
          os_surface_unlock(frame);
          EXPECT_TRUE(p->DrawToMemory(b.data(), kTW, kTH, kTW * 2, &r)) << label;
          EXPECT_EQ(a, b) << label << " frame " << f;
          ++shown;
          return 1;
        };
        struct Hooks {
          std::function<int(OsSurface*)> frame;
        } hooks{check};
        auto callback = [](OsSurface* f, const DisplayRect*, const DisplayRect*, void* user) {
          if (!f) {
            os_clock_advance(70);  // about a frame a pass
            return 0;
          }
          return static_cast<Hooks*>(user)->frame(f);
        };
        DisplayRect rect{0, 0, 640, 480};
        ASSERT_TRUE(p->Play(nullptr, &rect, 0x20001, callback, &hooks)) << label;
        EXPECT_GE(shown, 2) << label;
        p->Close();
      }
    }
  }
  os_display_force_555(false);
  os_clock_set_manual(false);
}

}  // namespace

namespace {

// A frame that does not decode is passed over without being shown: the
// frame before it has gone from the source by then, so its surface would
// show an older picture. Our writer's frame 3 is cut short in its chunk
// header, which the raw decoder refuses.
TEST(HeldFrameDraw, AFrameThatDoesNotDecodeIsNotShown) {
  TempDir dir;
  avimake::AviSpec spec;
  spec.width = 16;
  spec.height = 8;
  spec.frames = 8;
  spec.audio = false;
  std::string bytes = avimake::build_avi(spec);
  size_t at = 0;
  for (int i = 0; i <= 3; ++i) at = bytes.find("00db", at + 1);
  ASSERT_NE(at, std::string::npos);
  uint32_t size = 0;
  std::memcpy(&size, &bytes[at + 4], 4);
  size -= 16;
  std::memcpy(&bytes[at + 4], &size, 4);
  dir.write("movie/cut.avi", bytes);
  ScopedChdir chdir(dir.path());
  CBaseWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "HeldFrameTest", "Selvaris", nullptr));
  CDisplay display;
  ASSERT_TRUE(display.Create(wnd.GetHandle(), nullptr, 640, 480, 16, false, 0));
  CAviPlayer p;
  ASSERT_TRUE(p.Open(display.m_dd, nullptr, "movie\\cut.avi", 1));
  std::vector<int32_t> shown;
  static constexpr auto callback = [](OsSurface* f, const DisplayRect*, const DisplayRect*, void* user) {
    if (!f) return 0;
    void* px = nullptr;
    int32_t pitch = 0;
    if (os_surface_lock(f, &px, &pitch) != DD_OK) return MOVIE_CB_STOP;
    static_cast<std::vector<int32_t>*>(user)->push_back(avimake::frame_from_565(*static_cast<uint16_t*>(px)));
    os_surface_unlock(f);
    return 1;
  };
  ASSERT_TRUE(p.Play(nullptr, nullptr, 0, callback, &shown));
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 7}));
  p.Close();

  // The stream player, paced by its clock (a frame's time each pass), passes
  // over it alike.
  os_clock_set_manual(true);
  os_clock_set(5000);
  CDirectShowPlayer ds;
  ASSERT_TRUE(ds.Open(display.m_dd, nullptr, "movie\\cut.avi", 1));
  shown.clear();
  auto paced = [](OsSurface* f, const DisplayRect* r, const DisplayRect* size, void* user) {
    if (!f) {
      os_clock_advance(67);
      return 0;
    }
    return callback(f, r, size, user);
  };
  ASSERT_TRUE(ds.Play(nullptr, nullptr, 0, paced, &shown));
  ds.Close();
  os_clock_set_manual(false);
  // The clock may pass over a frame too; the cut one is never shown, and no
  // picture twice.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 3), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 4), 1);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);
  EXPECT_GE(shown.size(), 5u);
}

}  // namespace
