// Movie files played by both movie players the way the game plays them:
// Open, Play on the manual clock with a frame callback that draws every frame
// into a guarded 640 x 480 buffer and stops after a bounded number of passes,
// a few Steps, pausing and activation, the drawing operations, and Close; then
// once more with non-zero open flags (every frame in turn, no sound). The
// window, the display and the sound device are made once; the hand-fired
// sound timer and the hand-stepped mixer stand in for their threads.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/movie/avi_player.h"
#include "engine/movie/ds_player.h"
#include "engine/movie/movie_timer.h"
#include "engine/platform/audio.h"
#include "engine/platform/clock.h"
#include "engine/platform/display.h"
#include "engine/platform/movie.h"
#include "engine/sound/dsound.h"
#include "fuzz/support/fuzz_env.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr int32_t kGuardWords = 64;
constexpr uint16_t kGuard = 0xA55A;
constexpr int kMaxPasses = 40;  // polls of one Play
constexpr int kMaxFrames = 8;   // frames of one Play
// Larger pictures play the same way and only slow the search down (the
// players make frame surfaces of the picture's size).
constexpr int64_t kMaxPixels = 1 << 18;
constexpr uint32_t kPassMs = 40;

struct Stage {
  CBaseWnd window;
  CDisplay display;
  AudioDevice* device = nullptr;
  bool ready = false;
};

Stage& stage() {
  static Stage s;
  if (!s.ready) {
    os_clock_set_manual(true);
    CMovieTimer::SetManual(true);
    audio_set_manual_mix(true);
    if (audio_create_device(&s.device) != AUD_OK) s.device = nullptr;
    if (!s.window.Create(nullptr, "MovieFuzz", "Selvaris", nullptr)) fuzz::guard_broken("no window");
    if (s.device) s.device->SetCooperativeLevel(s.window.GetHandle(), AUD_LEVEL_PRIORITY);
    win_pump_messages();
    if (!s.display.Create(s.window.GetHandle(), nullptr, kW, kH, 16, false, 0)) fuzz::guard_broken("no display");
    display_set_current(&s.display);
    g_directSound = s.device;
    s.ready = true;
  }
  return s;
}

struct Run {
  CMoviePlayer* player;
  CAviPlayer* avi;  // null for the stream player
  std::vector<uint16_t> memory;
  int passes = 0;
  int frames = 0;
};

void check_memory(const Run& r) {
  const size_t body = static_cast<size_t>(kW) * kH;
  for (int32_t i = 0; i < kGuardWords; ++i)
    if (r.memory[i] != kGuard || r.memory[kGuardWords + body + i] != kGuard) fuzz::guard_broken("movie drawn past memory");
}

void pump_sound(Run& r) {
  if (r.avi) r.avi->Sound().Timer().Fire();
  if (stage().device) {
    int16_t mix[2 * 256];
    stage().device->Mix(mix, 256);
  }
}

int callback(OsSurface* frame, const DisplayRect* source, const DisplayRect* size, void* user) {
  auto* r = static_cast<Run*>(user);
  if (!frame) {
    os_clock_advance(kPassMs);
    pump_sound(*r);
    if (++r->passes == kMaxPasses / 2) {
      // Away and back in the middle, as an activation change does.
      r->player->OnActivate(false);
      r->player->OnActivate(true);
    }
    return r->passes >= kMaxPasses || r->frames >= kMaxFrames ? MOVIE_CB_STOP : 0;
  }
  if (!source || !size) fuzz::guard_broken("frame without rectangles");
  ++r->frames;
  // The whole screen once, then a small window of it: drawing is the same
  // scaler either way, and whole screens would only slow the search down.
  DisplayRect where = r->frames == 1 ? DisplayRect{0, 0, kW, kH} : DisplayRect{kW - 100, kH - 70, kW, kH};
  r->player->DrawToMemory(r->memory.data() + kGuardWords, kW, kH, kW * 2, &where);
  check_memory(*r);
  // Every other frame the player draws it into its target itself.
  return (r->frames & 1) ? MOVIE_CB_SHOWN : 0;
}

void play(CMoviePlayer* player, CAviPlayer* avi, const char* name, uint32_t openFlags) {
  Stage& s = stage();
  if (!player->Open(s.display.m_dd, s.device, name, openFlags)) {
    // A failed open leaves nothing to play.
    if (player->Play(nullptr, nullptr, 0, nullptr, nullptr)) fuzz::guard_broken("played after a failed open");
    player->Close();
    return;
  }
  Run r{player, avi, std::vector<uint16_t>(static_cast<size_t>(kW) * kH + 2 * kGuardWords, kGuard)};
  int32_t w = 0, h = 0;
  player->GetVideoSize(&w, &h);
  player->GetFrameRate();
  player->SetVolume(200);
  DisplayRect rect{0, 0, 160, 120};
  // The game's way (its own scaler, the largest rectangle of the video's
  // aspect), then a stretch blit into a smaller rectangle.
  player->Play(s.display.m_back, &rect, 0x20001, &callback, &r);
  r.passes = r.frames = 0;
  DisplayRect small{17, 9, 117, 89};
  player->Play(s.display.m_back, &small, 0x10000, &callback, &r);
  player->SetTargetRect(&rect);
  // Step by step, with a pause between.
  for (int i = 0; i < 4; ++i) {
    OsSurface* frame = nullptr;
    if (!player->Step(&frame)) break;
    os_clock_advance(kPassMs);
    pump_sound(r);
    if (i == 2) {
      player->Pause();
      os_clock_advance(500);
      player->Resume();
    }
    if (!frame) continue;
    player->DrawToSurface(s.display.m_back, &rect);
    player->DrawToMemory(r.memory.data() + kGuardWords, kW, kH, kW * 2, &small);
    check_memory(r);
  }
  player->Close();
  if (player->IsPlaying()) fuzz::guard_broken("playing after Close");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stage();
  fuzz::fresh_game_folder();
  fuzz::put_file("MOVIE\\TEST.AVI", data, size);
  {
    OsMovie* movie = nullptr;
    if (os_movie_open(movie_disk_path("movie\\test.avi").c_str(), &movie) == MOV_OK) {
      OsMovieVideoInfo vi{};
      const bool large = os_movie_video_info(movie, &vi) == MOV_OK && int64_t(vi.width) * vi.height > kMaxPixels;
      os_movie_close(movie);
      if (large) return 0;
    }
  }
  for (uint32_t openFlags : {0u, 1u}) {
    {
      CAviPlayer avi;
      play(&avi, &avi, "movie\\test.avi", openFlags);
    }
    {
      CDirectShowPlayer ds;
      play(&ds, nullptr, "movie\\test.avi", openFlags);
    }
  }
  return 0;
}
