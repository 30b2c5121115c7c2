// Both movie players on movies written by our AVI writer, headless: the
// manual clock, hand-fired sound timers and a hand-stepped mixer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/movie/avi_player.h"
#include "engine/movie/ds_player.h"
#include "engine/platform/audio.h"
#include "engine/platform/clock.h"
#include "engine/platform/registry.h"
#include "engine/sound/dsound.h"
#include "tests/support/temp_dir.h"
#include "tools/avimake/avi_writer.h"

namespace {

// Stands in for the game window: Esc sets the movie-abort latch, and
// activation reaches the player.
class LatchWnd : public CBaseWnd {
 public:
  // Only records the key. The tests' poll hooks read the latch and answer MOVIE_CB_STOP, so Esc
  // takes effect once the window has handled the message and the player polls again.
  void OnKeyDown(uintptr_t key, intptr_t) override {
    if (key == VK_ESCAPE) escLatch = true;
  }
  void OnActivateApp(int active) override {
    if (player) player->OnActivate(active != 0);
  }
  bool escLatch = false;
  CMoviePlayer* player = nullptr;
};

struct Shown {
  int32_t frame;
  uint32_t time;
};

// Gives each test a window, a 640 x 480 16-bit display and a sound device, with clock, sound timer
// and mixer switched to manual. A test moves time with os_clock_advance, ticks the timer with Fire
// and pulls sound with Mix, so results depend on the numbers in the test and not on the machine's
// speed.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engineError = {};
    os_clock_set_manual(true);
    os_clock_set(100000);
    CMovieTimer::SetManual(true);
    audio_set_manual_mix(true);
    // A failed ASSERT ends SetUp and skips the test body, but gtest still runs TearDown, which is
    // why TearDown checks device_ for null.
    ASSERT_EQ(audio_create_device(&device_), AUD_OK);
    g_directSound = device_;
    ASSERT_TRUE(wnd_.Create(nullptr, "MovieTest", "Selvaris", nullptr));
    ASSERT_EQ(device_->SetCooperativeLevel(wnd_.GetHandle(), AUD_LEVEL_PRIORITY), AUD_OK);
    win_pump_messages();
    ASSERT_TRUE(display_.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
    display_set_current(&display_);
    chdir_ = std::make_unique<ScopedChdir>(dir_.path());
  }
  void TearDown() override {
    // The working directory goes back while dir_ still exists, and the global sound pointer is
    // cleared before its device is released.
    chdir_.reset();
    g_directSound = nullptr;
    if (device_) device_->Release();
    audio_set_manual_mix(false);
    CMovieTimer::SetManual(false);
    os_clock_set_manual(false);
  }

  // Writes movie\<name> and gives its data name.
  std::string Movie(const avimake::AviSpec& spec, const char* name = "m.avi") {
    std::string bytes = avimake::build_avi(spec);
    EXPECT_FALSE(bytes.empty());
    dir_.write(std::string("movie/") + name, bytes);
    return std::string("movie\\") + name;
  }

  // Reads the frame number back from the colour of the surface's top left pixel. -2 means the lock
  // failed and can't be mistaken for a frame.
  static int32_t FrameOf(OsSurface* s) {
    void* p = nullptr;
    int32_t pitch = 0;
    if (os_surface_lock(s, &p, &pitch) != DD_OK) return -2;
    int32_t f = avimake::frame_from_565(*static_cast<uint16_t*>(p));
    os_surface_unlock(s);
    return f;
  }

  // A callback that runs a test function on every call.
  struct Hooks {
    std::function<int()> poll;
    std::function<int(OsSurface*)> frame;
  };
  // The players call this in two ways: with a null surface to ask whether to go on, and with a
  // surface when there is a frame to show. An unset hook answers 0 to the first and 1 to the
  // second, the same values the tests' hooks return to let the movie continue.
  static int Callback(OsSurface* f, const DisplayRect*, const DisplayRect*, void* user) {
    auto* h = static_cast<Hooks*>(user);
    if (!f) return h->poll ? h->poll() : 0;
    return h->frame ? h->frame(f) : 1;
  }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> chdir_;
  AudioDevice* device_ = nullptr;
  LatchWnd wnd_;
  CDisplay display_;
};

// 0x20000 keeps the video's shape, fits it into the rectangle and centres it: in 640 x 400 a 320 x
// 240 video becomes 400 x 320 / 240 = 533 wide, and (640 - 533) / 2 = 53 gives left 53 and right
// 586. Flags 0 keep the video's own size around the rectangle's centre, even where it sticks out:
// 320 in a width of 200 starts at (200 - 320) / 2 = -60. With 0x10000 and 0x40001 the rectangle
// comes back unchanged.
TEST(MovieFit, RectangleRules) {
  // The answer for a flag combination such as 0x30000 and for a video of zero size, which has no
  // shape to scale by.
  const DisplayRect keep{1, 2, 3, 4};
  struct Case {
    DisplayRect rect;
    uint32_t flags;
    int32_t vw, vh;
    DisplayRect want;
  } cases[] = {
      {{0, 0, 640, 480}, 0x20001, 320, 240, {0, 0, 640, 480}},
      {{0, 0, 640, 400}, 0x20000, 320, 240, {53, 0, 586, 400}},
      {{0, 0, 640, 480}, 0x20000, 320, 120, {0, 120, 640, 360}},
      {{10, 20, 650, 500}, 0x00000, 320, 240, {170, 140, 490, 380}},
      {{0, 0, 200, 100}, 0x00000, 320, 240, {-60, -70, 260, 170}},
      {{5, 6, 70, 80}, 0x10000, 320, 240, {5, 6, 70, 80}},
      {{5, 6, 70, 80}, 0x40001, 320, 240, {5, 6, 70, 80}},
      {{5, 6, 70, 80}, 0x30000, 320, 240, keep},
      {{0, 0, 640, 480}, 0x20000, 0, 0, keep},
  };
  for (const Case& c : cases) {
    DisplayRect d = movie_fit_rect(c.rect, c.flags, c.vw, c.vh, keep);
    EXPECT_EQ(d.left, c.want.left) << std::hex << c.flags;
    EXPECT_EQ(d.top, c.want.top);
    EXPECT_EQ(d.right, c.want.right);
    EXPECT_EQ(d.bottom, c.want.bottom);
  }
}

TEST(MovieDraw, InterlacedNearestNeighbourOnEvenRowsOnly) {
  // A 320 x 240 frame whose pixel names its own place.
  const int fw = 320, fh = 240;
  std::vector<uint16_t> frame(fw * fh);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) frame[y * fw + x] = static_cast<uint16_t>((y << 9) ^ x);
  std::vector<uint16_t> out(640 * 480, 0xBEEF);
  movie_draw_interlaced(reinterpret_cast<uint8_t*>(frame.data()), fw, fh, fw * 2,
                        reinterpret_cast<uint8_t*>(out.data()), 640, 480, 1280,
                        DisplayRect{0, 0, 640, 480});
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint16_t want = (y & 1) ? 0xBEEF : frame[(y / 2 * 2 * fh / 480) * fw + x * fw / 640];
      ASSERT_EQ(out[y * 640 + x], want) << x << "," << y;
    }
  }
  // A rectangle reaching past the memory on every side writes only inside.
  std::vector<uint16_t> small(100 * 50 + 64, 0x1234);
  // The target is declared as 100 x 50, but the vector holds 64 more pixels behind it as a guard.
  // The rectangle is 330 x 3041 and overhangs all four edges.
  movie_draw_interlaced(reinterpret_cast<uint8_t*>(frame.data()), fw, fh, fw * 2,
                        reinterpret_cast<uint8_t*>(small.data()), 100, 50, 200,
                        DisplayRect{-30, -41, 300, 3000});
  for (size_t i = 100 * 50; i < small.size(); ++i) ASSERT_EQ(small[i], 0x1234);
  // Even rows count from the rectangle's top, not the target's, so target row 1 is drawn. Its
  // first pixel takes source row 42 x 240 / 3041 = 3 and column 30 x 320 / 330 = 29, which holds
  // 0x061D and so differs from the fill.
  EXPECT_NE(small[1 * 100 + 0], 0x1234);  // row -41 + 42 is an even row
}

// The scaled draws against their formula: target column rect.left + i takes
// source column i x fw / width, row j of the drawn rows source row
// j x fh / height (interlaced: even rows only, j x 2 x fh / height), nothing
// outside the target. The natural and doubled widths have their own loops.
TEST(MovieDraw, ScaledDrawsMatchTheirFormulaAtEveryWidthAndClip) {
  const int fw = 53, fh = 31, tw = 150, th = 90;
  std::vector<uint16_t> frame(static_cast<size_t>(fw) * fh);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 13);
  // The sizes cover 53 x 31 (natural), 106 x 62 (doubled) and others such as 79 x 69, 25 x 15 and
  // a single column of 90 rows. Several corners lie outside the 150 x 90 target, so the natural
  // and doubled loops are clipped too.
  const DisplayRect rects[] = {{0, 0, 53, 31},   {3, 2, 56, 33},   {0, 0, 106, 62},  {-7, -3, 99, 59},
                               {61, 40, 167, 102}, {1, 1, 80, 70}, {5, 5, 30, 20},  {-40, 10, 13, 41},
                               {-1, -1, 105, 61}, {20, 0, 21, 90}};
  for (bool interlaced : {true, false}) {
    for (const DisplayRect& r : rects) {
      std::vector<uint16_t> out(static_cast<size_t>(tw) * th, 0xBEEF), want(out);
      const int64_t W = r.right - r.left, H = r.bottom - r.top;
      // An odd height rounds down: 31 gives 15 drawn rows at offsets 0 to 28, and offset 30 stays
      // untouched.
      const int64_t rows = interlaced ? H / 2 : H;
      for (int64_t j = 0; j < rows; ++j) {
        const int64_t y = interlaced ? r.top + 2 * j : r.top + j;
        // A clipped row is skipped without renumbering the rest: j still counts from the
        // rectangle's top, so clipping doesn't shift the picture.
        if (y < 0 || y >= th) continue;
        const int64_t sy = std::min<int64_t>(interlaced ? j * 2 * fh / H : j * fh / H, fh - 1);
        for (int64_t i = 0; i < W; ++i) {
          const int64_t x = r.left + i;
          if (x >= 0 && x < tw) want[y * tw + x] = frame[sy * fw + i * fw / W];
        }
      }
      auto draw = interlaced ? movie_draw_interlaced : movie_draw_stretched;
      draw(reinterpret_cast<uint8_t*>(frame.data()), fw, fh, fw * 2, reinterpret_cast<uint8_t*>(out.data()), tw,
           th, tw * 2, r);
      ASSERT_EQ(out, want) << interlaced << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
  }
}

// The test moves the clock only in the poll hook, so the frame due can be computed: 450 ms after
// the start it is 450 x 15 / 1000 = 6. A slow loop has to jump to that frame.
TEST_F(PlayerTest, AviFramesAreChosenByTimeAndPassedOnesAreNeverDecoded) {
  avimake::AviSpec spec;
  spec.frames = 30;  // two seconds at 15 a second
  spec.audio = false;
  CAviPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  EXPECT_EQ(p.GetFrameRate(), 15);
  const uint32_t t0 = os_tick_count();
  std::vector<Shown> shown;
  Hooks h;
  // Each pass costs 150 ms: about two frames pass between passes.
  h.poll = [] {
    os_clock_advance(150);
    return 0;
  };
  h.frame = [&](OsSurface* f) {
    shown.push_back({FrameOf(f), os_tick_count()});
    return 1;
  };
  DisplayRect rect{0, 0, 640, 480};
  ASSERT_TRUE(p.Play(display_.m_front, &rect, 0x20001, &PlayerTest::Callback, &h));
  ASSERT_GE(shown.size(), 10u);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].frame, static_cast<int32_t>((shown[i].time - t0) * 15 / 1000)) << i;
    if (i) {
      EXPECT_GT(shown[i].frame, shown[i - 1].frame);
    }
  }
  // Passes at 1800 ms and 1950 ms are due frames 27 and 29; the next, at 2100 ms, is past the two
  // seconds of picture.
  EXPECT_GE(shown.back().frame, 27);
  // Each shown frame was decoded or, after the first, held from the file's
  // map; none of those passed over was either.
  EXPECT_EQ(os_movie_frames_decoded(p.Source()) + os_movie_frames_mapped(p.Source()),
            static_cast<int32_t>(shown.size()));
  EXPECT_GT(os_movie_frames_mapped(p.Source()), 0);
  EXPECT_FALSE(p.IsPlaying());
  p.Close();
}

// The file has sound, since spec.audio keeps its default, yet open flag 1 leaves the player
// without a buffer. No poll hook advances the clock, so getting all 12 frames in order shows that
// the test's clock doesn't choose them here.
TEST_F(PlayerTest, NonZeroOpenFlagsShowEveryFrameWithoutSound) {
  avimake::AviSpec spec;
  spec.frames = 12;
  CAviPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 1));
  EXPECT_FALSE(p.Sound().HasBuffer());
  std::vector<int32_t> frames;
  Hooks h;
  h.frame = [&](OsSurface* f) {
    frames.push_back(FrameOf(f));
    return 1;
  };
  ASSERT_TRUE(p.Play(nullptr, nullptr, 0, &PlayerTest::Callback, &h));
  ASSERT_EQ(frames.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(frames[i], i);
}

TEST_F(PlayerTest, EscPressedDuringTheMovieEndsItAtTheNextPass) {
  avimake::AviSpec spec;
  spec.frames = 60;
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<CMoviePlayer> p;
    if (kind == 0)
      p = std::make_unique<CAviPlayer>();
    else
      p = std::make_unique<CDirectShowPlayer>();
    ASSERT_TRUE(p->Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
    wnd_.escLatch = false;  // starting a movie clears the latch
    int frames = 0, pollsAfterEsc = 0;
    Hooks h;
    h.poll = [&] {
      os_clock_advance(70);
      if (wnd_.escLatch) {
        ++pollsAfterEsc;
        return MOVIE_CB_STOP;
      }
      return 0;
    };
    h.frame = [&](OsSurface*) {
      if (++frames == 3) os_inject_key(wnd_.GetHandle(), OSKEY_ESCAPE, true, 0);
      return 1;
    };
    ASSERT_TRUE(p->Play(nullptr, nullptr, 0x20001, &PlayerTest::Callback, &h)) << kind;
    EXPECT_TRUE(wnd_.escLatch) << kind;
    EXPECT_EQ(pollsAfterEsc, 1) << kind;
    // The key is injected at frame 3. One more frame is tolerated because it may be shown before
    // the next poll sees the latch.
    EXPECT_LE(frames, 4) << kind;
    p->Close();
  }
}

// phase goes from 0 (playing) to 1 (deactivation posted) to 2 (activation posted). The messages
// are posted, so they take effect only once the window's queue is handled, and the poll hook has
// to wait for that.
TEST_F(PlayerTest, DeactivationHoldsPictureAndSoundUntilActivation) {
  avimake::AviSpec spec;
  spec.frames = 45;
  CAviPlayer p;
  wnd_.player = &p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  std::vector<int32_t> frames;
  bool wasSilentWhileAway = false;
  int phase = 0;
  Hooks h;
  h.poll = [&] {
    // True once the posted message has stopped the sound. In all other passes the clock moves 40
    // ms, less than the 66 ms a frame lasts at 15 a second, so no frame is passed over.
    if (phase == 1 && !p.Sound().IsRunning()) {
      uint32_t status = 0;
      p.Sound().Buffer()->GetStatus(&status);
      wasSilentWhileAway = (status & AUD_STATUS_PLAYING) == 0;
      // A long time away, then back.
      os_clock_advance(60000);
      // The 60 s away are far longer than the 3 s movie: if they counted, the movie would be over
      // on return instead of going on.
      os_post_message(wnd_.GetHandle(), WM_ACTIVATEAPP, 1, 0);
      phase = 2;
      return 0;
    }
    os_clock_advance(40);
    return 0;
  };
  h.frame = [&](OsSurface* f) {
    frames.push_back(FrameOf(f));
    if (frames.size() == 5 && phase == 0) {
      os_post_message(wnd_.GetHandle(), WM_ACTIVATEAPP, 0, 0);
      phase = 1;
    }
    return 1;
  };
  ASSERT_TRUE(p.Play(nullptr, nullptr, 0, &PlayerTest::Callback, &h));
  EXPECT_EQ(phase, 2);
  EXPECT_TRUE(wasSilentWhileAway);
  ASSERT_GT(frames.size(), 6u);
  // The movie goes on from the frame it stood at.
  EXPECT_LE(frames[5] - frames[4], 2);
  EXPECT_EQ(frames.back(), 44);
  wnd_.player = nullptr;
}

TEST_F(PlayerTest, SoundShorterThanPictureGoesSilentAndThePictureGoesOn) {
  avimake::AviSpec spec;
  spec.frames = 45;  // three seconds of picture
  spec.audioMs = 1000;
  CAviPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  ASSERT_TRUE(p.Sound().HasBuffer());
  EXPECT_EQ(p.Sound().DurationMs(), 1000u);
  // Room for 2205 stereo samples, which is 100 ms at 22050 a second and so matches the clock step.
  std::vector<int16_t> mix(2 * 2205);
  int loudEarly = 0, loudLate = 0;
  uint32_t t0 = os_tick_count();
  int32_t last = -1;
  Hooks h;
  h.poll = [&] {
    // 100 ms of output a pass, and the timer every 250 ms of clock.
    os_clock_advance(100);
    device_->Mix(mix.data(), 2205);
    int peak = 0;
    for (int16_t v : mix) peak = std::max(peak, std::abs(static_cast<int>(v)));
    uint32_t t = os_tick_count() - t0;
    if (t <= 900 && peak > 1000) ++loudEarly;
    if (t >= 1600 && peak > 0) ++loudLate;
    // t is a multiple of 100, so this fires on the first pass at or after each quarter second: 300
    // (remainder 50), 500 (0), 800 (50), 1000 (0).
    if (t % 250 < 100) p.Sound().Timer().Fire();
    return 0;
  };
  h.frame = [&](OsSurface* f) {
    last = FrameOf(f);
    return 1;
  };
  ASSERT_TRUE(p.Play(nullptr, nullptr, 0, &PlayerTest::Callback, &h));
  EXPECT_GE(loudEarly, 7);
  EXPECT_EQ(loudLate, 0);
  EXPECT_FALSE(p.Sound().IsRunning());
  EXPECT_GE(last, 43);  // at 100 ms a pass the very last frame may be passed
}

// Runs the tick by hand down two paths, one that returns false for lack of room and one that
// returns true at the sound's end, and checks after each that the buffer's busy flag is released.
TEST_F(PlayerTest, ATickThatFindsNoRoomReleasesItsFlagsSoCloseReturns) {
  avimake::AviSpec spec;
  CAviPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  // Started but not yet mixed: the buffer is full, so the tick finds no room.
  OsSurface* f = nullptr;
  ASSERT_TRUE(p.Step(&f));
  EXPECT_FALSE(p.Sound().Tick());
  EXPECT_FALSE(p.Sound().TickBusy());
  EXPECT_FALSE(p.Sound().BufferBusy());
  // Past the sound's end the tick stops the sound and also lets go.
  os_clock_advance(5000);
  EXPECT_TRUE(p.Sound().Tick());
  EXPECT_FALSE(p.Sound().BufferBusy());
  p.Close();
  EXPECT_FALSE(p.Sound().HasBuffer());
}

// Undoes the fixture's manual timer so that a real one runs, while clock and mixer stay manual.
// With three seconds of sound and a clock the test never advances, the sound is still running when
// Close has to stop it.
TEST_F(PlayerTest, RealTimerThreadStopsCleanlyOnClose) {
  CMovieTimer::SetManual(false);
  avimake::AviSpec spec;
  spec.audioMs = 3000;
  CAviPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  OsSurface* f = nullptr;
  ASSERT_TRUE(p.Step(&f));  // starts the clock and the sound timer
  EXPECT_TRUE(p.Sound().IsRunning());
  p.Close();
  EXPECT_FALSE(p.Sound().IsRunning());
}

// g_engineError keeps the line and module of a failure. The two players report the same missing
// file under different fixed lines, 241 and 1488, which this test pins.
TEST_F(PlayerTest, BadFilesFailOpenWithTheirLineAndModule) {
  CAviPlayer avi;
  CDirectShowPlayer ds;
  EXPECT_FALSE(avi.Open(display_.m_dd, device_, "movie\\none.avi", 0));
  EXPECT_EQ(g_engineError.line, 241);
  EXPECT_EQ(g_engineError.module, ERR_MODULE_MOVIE);
  EXPECT_FALSE(ds.Open(display_.m_dd, device_, "movie\\none.avi", 0));
  EXPECT_EQ(g_engineError.line, 1488);
  dir_.write("movie/junk.avi", std::string(500, '\x07'));
  EXPECT_FALSE(avi.Open(display_.m_dd, device_, "movie\\junk.avi", 0));
  EXPECT_FALSE(avi.Play(nullptr, nullptr, 0, nullptr, nullptr));

  // Truncated movies open and play to wherever they end, or fail to open.
  avimake::AviSpec spec;
  spec.frames = 20;
  std::string whole = avimake::build_avi(spec);
  for (size_t cut : {whole.size() / 4, whole.size() / 2, whole.size() - 100}) {
    dir_.write("movie/cut.avi", whole.substr(0, cut));
    for (int kind = 0; kind < 2; ++kind) {
      std::unique_ptr<CMoviePlayer> p;
      if (kind == 0)
        p = std::make_unique<CAviPlayer>();
      else
        p = std::make_unique<CDirectShowPlayer>();
      if (p->Open(display_.m_dd, device_, "movie\\cut.avi", 0)) {
        Hooks h;
        int passes = 0;
        h.poll = [&] {
          os_clock_advance(30);
          // Bounds a movie that wouldn't end: 2000 passes of 30 ms are 60 s of clock, while 20
          // frames last under two seconds at 15 a second. A stop forced here leaves passes at
          // 2001, which fails the check below.
          return ++passes > 2000 ? MOVIE_CB_STOP : 0;
        };
        EXPECT_TRUE(p->Play(nullptr, nullptr, 0, &PlayerTest::Callback, &h));
        EXPECT_LT(passes, 2000) << cut << " " << kind;
      }
      p->Close();
    }
  }
}

TEST_F(PlayerTest, AMovieWithoutPictureReturnsAtOnce) {
  avimake::AviSpec spec;
  spec.video = false;
  CAviPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  int polls = 0;
  Hooks h;
  h.poll = [&] {
    ++polls;
    return 0;
  };
  EXPECT_TRUE(p.Play(nullptr, nullptr, 0, &PlayerTest::Callback, &h));
  EXPECT_EQ(polls, 0);
}

// The game's way of showing a movie: the frame drawn into the back buffer's
// even rows and presented.
TEST_F(PlayerTest, BothPlayersPresentTheFramesColoursOnEvenRows) {
  // Follows a frame from the player into the locked back buffer, through Present and back out of
  // the display's last picture. 320 x 240 doubles exactly to 640 x 480, so columns 317 and 639
  // should carry the frame's colour.
  avimake::AviSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.frames = 20;
  std::string name = Movie(spec);
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<CMoviePlayer> p;
    if (kind == 0)
      p = std::make_unique<CAviPlayer>();
    else
      p = std::make_unique<CDirectShowPlayer>();
    ASSERT_TRUE(p->Open(display_.m_dd, device_, name.c_str(), 0));
    ASSERT_TRUE(display_.ClearBack(0, 0, 0));
    std::vector<int32_t> presented;
    Hooks h;
    h.poll = [] {
      os_clock_advance(100);
      return 0;
    };
    CMoviePlayer* player = p.get();
    h.frame = [&](OsSurface*) {
      uint8_t* px = display_.LockBack();
      if (px) {
        DisplayRect r{0, 0, 640, 480};
        player->DrawToMemory(px, 640, 480, display_.m_lockPitch, &r);
        display_.UnlockBack();
        display_.Present();
      }
      std::vector<uint16_t> shot;
      int w = 0, hh = 0;
      if (os_display_last_frame(&shot, &w, &hh) && w == 640 && hh == 480) {
        int32_t f = avimake::frame_from_565(shot[0]);
        for (int y = 0; y < 480; ++y) {
          EXPECT_EQ(shot[y * 640 + 317], (y & 1) ? 0 : shot[0]);
          if (y & 1) continue;
          // Column 639 is compared as a frame number, not bit for bit like column 317. -3 is no
          // frame number, and the loop after Play asks for 0 or more.
          if (avimake::frame_from_565(shot[y * 640 + 639]) != f) f = -3;
        }
        presented.push_back(f);
      }
      return 1;
    };
    DisplayRect rect{0, 0, 640, 480};
    ASSERT_TRUE(p->Play(display_.m_front, &rect, 0x20001, &PlayerTest::Callback, &h));
    ASSERT_GE(presented.size(), 5u) << kind;
    for (size_t i = 1; i < presented.size(); ++i) {
      EXPECT_GE(presented[i], 0) << kind;
      EXPECT_GT(presented[i], presented[i - 1]) << kind;
    }
    // At 100 ms a pass the frames due are 1.5 apart: 1200 ms gives 18 and 1300 ms gives 19, the
    // last of the 20.
    EXPECT_GE(presented.back(), 18) << kind;
    p->Close();
  }
}

// Reaching the end of the movie rewinds and stops the stream but doesn't close it: Stream() can
// still be asked for its next frame and time until Close is called.
TEST_F(PlayerTest, StreamPlayerEndsSeekedToTheStartAndStopped) {
  avimake::AviSpec spec;
  spec.frames = 10;
  CDirectShowPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  EXPECT_EQ(p.GetFrameRate(), 15);
  int32_t w = 0, h = 0;
  p.GetVideoSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  std::vector<int32_t> frames;
  Hooks hooks;
  hooks.frame = [&](OsSurface* f) {
    frames.push_back(FrameOf(f));
    return 1;
  };
  // No clock movement from the test: the sample updates wait for each frame.
  ASSERT_TRUE(p.Play(nullptr, nullptr, 0, &PlayerTest::Callback, &hooks));
  ASSERT_EQ(frames.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frames[i], i);
  EXPECT_EQ(p.Stream()->NextFrame(), 0);
  EXPECT_EQ(p.Stream()->Time(), 0u);
  EXPECT_FALSE(p.Stream()->IsRunning());
  EXPECT_FALSE(p.IsPlaying());
  p.Close();
}

TEST_F(PlayerTest, StreamPlayerRateVolumeAndPause) {
  avimake::AviSpec spec;
  CDirectShowPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  // The frame time counts units of 100 ns, so the rate is 10000000 / time: 400000 gives 25 and
  // 666666 gives 15. A time of zero gives rate 0 instead of a division by zero.
  for (auto [tpf, fps] : {std::pair<int64_t, int32_t>{666666, 15}, {0, 0}, {1, 10000000},
                          {400000, 25}}) {
    p.SetTimePerFrame(tpf);
    EXPECT_EQ(p.GetFrameRate(), fps) << tpf;
  }
  // Deactivation stops the stream's clock; activation runs it on.
  OsSurface* f = nullptr;
  ASSERT_TRUE(p.Step(&f));
  ASSERT_NE(f, nullptr);
  os_clock_advance(200);
  // Called directly, without going through the window. The 5000 ms spent inactive must not count,
  // so 100 ms after activation the stream stands at exactly held + 100.
  p.OnActivate(false);
  uint32_t held = p.Stream()->Time();
  os_clock_advance(5000);
  EXPECT_EQ(p.Stream()->Time(), held);
  p.OnActivate(true);
  os_clock_advance(100);
  EXPECT_EQ(p.Stream()->Time(), held + 100);
  // The stream's sound keeps its own level whatever the game asks.
  ASSERT_TRUE(p.Stream()->HasSound());
  p.SetVolume(0);
  std::vector<int16_t> mix(2 * 1000);
  device_->Mix(mix.data(), 1000);
  int peak = 0;
  for (int16_t v : mix) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 1000);
  p.Close();
}

// The buffer's level is in DirectSound's hundredths of a decibel: 255 gives 0, full level, and 0
// gives -10000, its lowest. 300 lies above the scale and is treated like 255.
TEST_F(PlayerTest, AviVolumeFollowsTheSoundEffectScale) {
  avimake::AviSpec spec;
  CAviPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, Movie(spec).c_str(), 0));
  for (auto [v, db] : {std::pair<int, int32_t>{0, -10000}, {255, 0}, {300, 0}, {192, -630}}) {
    p.SetVolume(v);
    int32_t got = 1;
    p.Sound().Buffer()->GetVolume(&got);
    EXPECT_EQ(got, db) << v;
  }
}

}  // namespace

namespace {

TEST_F(PlayerTest, TheRegisteredAviHandlerIsReadAndItsAbsenceIsNoError) {
  const char* old = std::getenv("SV_REGISTRY");
  // Copied before setenv, which may change the storage getenv points to. Afterwards old only tells
  // whether the variable was set, so that the end of the test can restore or remove it.
  std::string keep = old ? old : "";
  setenv("SV_REGISTRY", dir_.file("store.reg").c_str(), 1);
  avimake::AviSpec spec;
  std::string name = Movie(spec);
  {
    CAviPlayer p;
    ASSERT_TRUE(p.Open(display_.m_dd, device_, name.c_str(), 0));
    EXPECT_EQ(p.HandlerClass(), "{00020000-0000-0000-C000-000000000046}");
  }
  OsRegKey* key = os_reg_create_key("avifile\\RIFFHandlers\\AVI");
  ASSERT_NE(key, nullptr);
  const char clsid[] = "{12345678-0000-0000-C000-000000000046}";
  ASSERT_EQ(os_reg_set_value(key, "", REG_SZ, clsid, sizeof clsid - 1), REG_OK);
  ASSERT_TRUE(os_reg_close_key(key));
  {
    CAviPlayer p;
    ASSERT_TRUE(p.Open(display_.m_dd, device_, name.c_str(), 0));
    EXPECT_EQ(p.HandlerClass(), clsid);
  }
  if (old)
    setenv("SV_REGISTRY", keep.c_str(), 1);
  else
    unsetenv("SV_REGISTRY");
}

}  // namespace

namespace {

// Sets the video stream's scale and rate words of a movie our writer made.
std::string with_frame_interval(std::string avi, uint32_t scale, uint32_t rate) {
  // The match is the stream type vids and the handler DIB, the first two words of the AVI stream
  // header. Scale lies 20 bytes in and rate 24, both little endian, and a frame lasts scale / rate
  // seconds. 7200 is 0x1C20 and is stored as 20 1C 00 00. Without a match the result is empty.
  size_t at = avi.find("vidsDIB ");
  if (at == std::string::npos) return {};
  for (int k = 0; k < 4; ++k) {
    avi[at + 20 + k] = static_cast<char>(scale >> (8 * k));
    avi[at + 24 + k] = static_cast<char>(rate >> (8 * k));
  }
  return avi;
}

}  // namespace

// The second Open names a file that doesn't exist. Its failure also gives up the movie opened
// before, so Step and Play refuse afterwards, and a further Close has to be accepted.
TEST_F(PlayerTest, AFailedSecondOpenLeavesEitherPlayerClosed) {
  avimake::AviSpec spec;
  std::string good = Movie(spec);
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    std::unique_ptr<CMoviePlayer> p;
    if (kind == 0)
      p = std::make_unique<CAviPlayer>();
    else
      p = std::make_unique<CDirectShowPlayer>();
    ASSERT_TRUE(p->Open(display_.m_dd, device_, good.c_str(), 0));
    EXPECT_FALSE(p->Open(display_.m_dd, device_, "movie\\none.avi", 0));
    OsSurface* f = reinterpret_cast<OsSurface*>(1);
    EXPECT_FALSE(p->Step(&f));
    EXPECT_FALSE(p->Play(nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(p->IsPlaying());
    p->Close();
  }
}

// The stream player waits for its next frame in short slices, so the loop
// keeps polling its callback and the window's messages between slow frames;
// a frame interval no movie has fails to open.
TEST_F(PlayerTest, StreamPlayerWaitsInSlicesAndRefusesAbsurdFrameIntervals) {
  avimake::AviSpec spec;
  spec.fps = 1;
  spec.frames = 3;
  spec.audio = false;
  std::string base = avimake::build_avi(spec);
  dir_.write("movie/slow.avi", with_frame_interval(base, 4, 1));  // a frame every 4 s
  dir_.write("movie/hours.avi", with_frame_interval(base, 7200, 1));

  CDirectShowPlayer bad;
  g_engineError = {};
  EXPECT_FALSE(bad.Open(display_.m_dd, device_, "movie\\hours.avi", 0));
  EXPECT_EQ(g_engineError.line, 1535);
  EXPECT_FALSE(bad.Play(nullptr, nullptr, 0, nullptr, nullptr));

  CDirectShowPlayer p;
  ASSERT_TRUE(p.Open(display_.m_dd, device_, "movie\\slow.avi", 0));
  std::vector<uint32_t> polls;
  int frames = 0;
  Hooks h;
  h.poll = [&] {
    polls.push_back(os_tick_count());
    if (wnd_.escLatch) return MOVIE_CB_STOP;
    // Esc arrives while the second frame is still seconds away.
    if (frames == 1 && polls.size() == 20) os_inject_key(wnd_.GetHandle(), OSKEY_ESCAPE, true, 0);
    return 0;
  };
  h.frame = [&](OsSurface*) {
    ++frames;
    return 1;
  };
  wnd_.escLatch = false;
  ASSERT_TRUE(p.Play(nullptr, nullptr, 0, &PlayerTest::Callback, &h));
  EXPECT_TRUE(wnd_.escLatch);
  EXPECT_EQ(frames, 1);
  // Measured on the clock, two polls lie at most one slice apart, which bounds how long Esc can go
  // unnoticed.
  for (size_t i = 1; i < polls.size(); ++i) EXPECT_LE(polls[i] - polls[i - 1], kStreamWaitSliceMs);
  p.Close();
}
