#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "app/screen_link.h"
#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/draw/dlist.h"
#include "engine/font/font.h"
#include "engine/input/input.h"
#include "engine/platform/clock.h"
#include "engine/screen/screen.h"
#include "engine/sound/cd_audio.h"
#include "engine/sound/sound_stream.h"
#include "engine/timing/frame.h"
#include "game/process.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "tests/app/game_fixture.h"
#include "tests/app/sample_game_fixture.h"

namespace {
// Key-message lParam of a key with set-1 scan code `scan` (repeat count 1).
intptr_t key_param(uint32_t scan, bool extended = false, bool alt = false) {
  return static_cast<intptr_t>(1u | (scan << 16) | (extended ? 1u << 24 : 0u) |
                               (alt ? 1u << 29 : 0u));
}

void clear_keys() {
  for (int k = 0; k < 256; ++k)
    kbd_key_up(static_cast<uint32_t>(key_param(k & 127, k >= 128)));
  kbd_update();
  kbd_update();
  kbd_get_char();
}

class LoopWnd;

// A process that counts its calls and lets the test act inside them.
class CountingProcess : public CProcess {
 public:
  explicit CountingProcess(LoopWnd* wnd) : m_wnd(wnd) {}
  bool Release() override { return true; }
  bool Enter() override { return true; }
  bool Leave() override { return true; }
  bool Update() override;
  bool Draw() override;

  std::vector<int32_t> updateTimes;  // time_ticks of every update
  int draws = 0;

 private:
  LoopWnd* m_wnd;
};

class LoopWnd : public CGameWnd {
 public:
  LoopWnd() : process(this) {}
  CountingProcess process;
  int switches = 0;
  bool inBattle = false;
  std::function<void(LoopWnd&)> onUpdate;
  std::function<void(LoopWnd&)> onDraw;

  int updates() const { return static_cast<int>(process.updateTimes.size()); }
  bool CanToggleFullScreen() const override {
    return !inBattle && CGameWnd::CanToggleFullScreen();
  }
  // Only what the loop itself uses: the devices and the screen it presents
  // through (the whole start-up has its own tests).
  bool Init() override {
    sys_devices_start();
    screen_init();
    return true;
  }

 protected:
  CProcess* CurrentProcess() override { return &process; }
  void SwitchProcess() override { ++switches; }
};

bool CountingProcess::Update() {
  updateTimes.push_back(time_ticks());
  if (m_wnd->onUpdate) m_wnd->onUpdate(*m_wnd);
  // However the test goes wrong, the loop ends.
  if (updateTimes.size() > 20000) m_wnd->Quit();
  return true;
}

bool CountingProcess::Draw() {
  ++draws;
  if (m_wnd->onDraw) m_wnd->onDraw(*m_wnd);
  if (draws > 20000) m_wnd->Quit();
  return true;
}

// The game window on the manual clock, shown (and so active) but not run.
class MainLoop : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    os_clock_set_manual(true);
    os_clock_set(50000);
    frame_set_rate(60);
    clear_keys();
    g_screenshotRequest = 0;
    SeedDword("Hardware", 0);
    wnd_ = std::make_unique<LoopWnd>();
    wnd_->SetFullScreen(false);
    ASSERT_TRUE(wnd_->Create(nullptr, "Selvaris", "Selvaris", nullptr));
    wnd_->Show(SW_SHOW);
    ASSERT_TRUE(wnd_->IsActive());
  }
  void TearDown() override {
    wnd_.reset();
    frame_set_rate(60);
    os_clock_set_manual(false);
    GameFixture::TearDown();
  }

  // The largest number of updates that ran at one clock reading.
  static int largest_burst(const std::vector<int32_t>& times) {
    int best = 0, run = 0;
    for (size_t i = 0; i < times.size(); ++i) {
      run = (i > 0 && times[i] == times[i - 1]) ? run + 1 : 1;
      best = std::max(best, run);
    }
    return best;
  }

  std::unique_ptr<LoopWnd> wnd_;
};

// ---- pacing ----

struct SpeedCase {
  int32_t speed;
  int updatesPerFrame;
};
std::string case_name(const SpeedCase& c) {
  return "Speed" + (c.speed < 0 ? "Minus" + std::to_string(-c.speed) : std::to_string(c.speed));
}
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << case_name(c); }

class MainLoopSpeed : public MainLoop, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(MainLoopSpeed, TwoSecondsRunTheUpdatesOfTheSpeedAtSixtyFramesASecond) {
  const SpeedCase c = GetParam();
  wnd_->SetGameSpeed(c.speed);
  const uint32_t ticksBefore = frame_tick_get();
  wnd_->onDraw = [](LoopWnd& w) {
    if (w.process.draws == 120) w.Quit();
  };
  const int32_t start = time_ticks();
  wnd_->Run();
  const int32_t elapsed = tick_diff(time_ticks(), start);
  EXPECT_EQ(wnd_->process.draws, 120);
  EXPECT_EQ(wnd_->updates(), 120 * c.updatesPerFrame);
  EXPECT_EQ(static_cast<int>(frame_tick_get() - ticksBefore), 120 * c.updatesPerFrame);
  // The entry switch, then one after every update.
  EXPECT_EQ(wnd_->switches, 1 + 120 * c.updatesPerFrame);
  // The time went by in the idle waits: 120 periods of 17 ticks, give or
  // take the first one.
  EXPECT_GE(elapsed, 119 * 17);
  EXPECT_LE(elapsed, 121 * 17);
  if (c.updatesPerFrame > 0) {
    EXPECT_EQ(largest_burst(wnd_->process.updateTimes), c.updatesPerFrame);
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, MainLoopSpeed,
                         ::testing::Values(SpeedCase{1, 1}, SpeedCase{3, 3}, SpeedCase{0, 0},
                                           SpeedCase{-2, 0}),
                         [](const ::testing::TestParamInfo<SpeedCase>& i) { return case_name(i.param); });

TEST_F(MainLoop, AStallCatchesUpSixteenPeriodsAndSkipsAtMostSixteenDraws) {
  std::vector<int> drawnAfter;  // the update count at every drawn frame
  wnd_->onUpdate = [&](LoopWnd& w) {
    if (w.updates() == 10) os_clock_advance(1000);  // a slow update
    if (w.updates() == 60) w.Quit();
  };
  wnd_->onDraw = [&](LoopWnd& w) { drawnAfter.push_back(w.updates()); };
  wnd_->Run();
  // Of the second lost, 16 periods are kept and run at once.
  std::vector<int32_t> after(wnd_->process.updateTimes.begin() + 10,
                             wnd_->process.updateTimes.end());
  EXPECT_EQ(largest_burst(after), 16);
  int largestGap = 0;
  for (size_t i = 1; i < drawnAfter.size(); ++i)
    largestGap = std::max(largestGap, drawnAfter[i] - drawnAfter[i - 1]);
  EXPECT_GT(largestGap, 1);    // frames were skipped while behind
  EXPECT_LE(largestGap, 16);   // but never more than 16 updates in a row
  // Before and well after the stall every update is drawn.
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(drawnAfter[n - 1], n);
  EXPECT_EQ(drawnAfter.back(), 60);  // the quitting update is still drawn
}

TEST_F(MainLoop, PauseStopsUpdatesAndTheClockIsResetSoNothingIsCaughtUp) {
  // Drawing on every pass lets the test see the paused loop.
  wnd_->GetSettings().SetFlag(GW_DRAW_EVERY_PASS);
  int32_t pausedAt = 0, resumedAt = 0;
  int drawsWhilePaused = 0;
  wnd_->onUpdate = [&](LoopWnd& w) {
    if (w.updates() == 30) {
      os_inject_key(w.GetHandle(), OSKEY_PAUSE, true, 0);
      os_inject_key(w.GetHandle(), OSKEY_PAUSE, false, 0);
    }
    if (resumedAt && w.updates() == 90) w.Quit();
  };
  wnd_->onDraw = [&](LoopWnd& w) {
    if (!w.IsPaused()) return;
    if (!pausedAt) pausedAt = time_ticks();
    ++drawsWhilePaused;
    if (tick_diff(time_ticks(), pausedAt) >= 5 * 1024 && !resumedAt) {
      resumedAt = time_ticks();
      w.TogglePause();
    }
  };
  wnd_->Run();
  ASSERT_NE(resumedAt, 0);
  EXPECT_FALSE(wnd_->IsPaused());
  EXPECT_GT(drawsWhilePaused, 1);  // a paused game still shows its frame
  const auto& t = wnd_->process.updateTimes;
  for (int32_t at : t) EXPECT_FALSE(tick_diff(at, pausedAt) > 0 && tick_diff(at, resumedAt) < 0);
  // Five seconds of pause owe nothing: the updates after it come one a period.
  std::vector<int32_t> after(t.begin() + 30, t.end());
  EXPECT_EQ(largest_burst(after), 1);
  EXPECT_GE(tick_diff(t.back(), resumedAt), 59 * 17);
}

// ---- ending the loop ----

enum class Ender { AltF4, TappedAltF4, CloseButton, DestroyedFromOutside, XServerGone, TitleQuit };

class MainLoopEnd : public MainLoop, public ::testing::WithParamInterface<Ender> {};

std::string ender_name(Ender e) {
  switch (e) {
    case Ender::AltF4: return "AltF4";
    case Ender::TappedAltF4: return "TappedAltF4";
    case Ender::XServerGone: return "XServerGone";
    case Ender::CloseButton: return "CloseButton";
    case Ender::DestroyedFromOutside: return "DestroyedFromOutside";
    case Ender::TitleQuit: return "TitleQuit";
  }
  return "Unknown";
}
void PrintTo(Ender e, std::ostream* os) { *os << ender_name(e); }

TEST_P(MainLoopEnd, TheLoopEndsBeforeTheNextUpdateAndLatchesEsc) {
  wnd_->ClearEscLatch();
  wnd_->onUpdate = [](LoopWnd& w) {
    if (w.updates() != 10) return;
    switch (GetParam()) {
      case Ender::AltF4:
        os_inject_key(w.GetHandle(), OSKEY_F4, true, OSMOD_ALT);
        break;
      case Ender::TappedAltF4:
        // Every edge of the tap within one pump of the loop.
        os_inject_key(w.GetHandle(), OSKEY_LALT, true, OSMOD_ALT);
        os_inject_key(w.GetHandle(), OSKEY_F4, true, OSMOD_ALT);
        os_inject_key(w.GetHandle(), OSKEY_F4, false, OSMOD_ALT);
        os_inject_key(w.GetHandle(), OSKEY_LALT, false, 0);
        break;
      case Ender::XServerGone: os_inject_display_lost(); break;
      case Ender::CloseButton: os_inject_close(w.GetHandle()); break;
      case Ender::DestroyedFromOutside: os_destroy_window(w.GetHandle()); break;
      case Ender::TitleQuit: w.Quit(); break;
    }
  };
  wnd_->Run();
  EXPECT_EQ(wnd_->updates(), 10);
  EXPECT_TRUE(wnd_->IsQuitting());
  if (GetParam() != Ender::DestroyedFromOutside && GetParam() != Ender::XServerGone) {
    EXPECT_TRUE(wnd_->IsEscLatched());
  }
}

INSTANTIATE_TEST_SUITE_P(Enders, MainLoopEnd,
                         ::testing::Values(Ender::AltF4, Ender::TappedAltF4, Ender::CloseButton,
                                           Ender::DestroyedFromOutside, Ender::XServerGone,
                                           Ender::TitleQuit),
                         [](const ::testing::TestParamInfo<Ender>& i) { return ender_name(i.param); });

TEST_F(MainLoop, AnInactiveWindowRunsNothingAndItsStreamsPause) {
  ASSERT_NE(wnd_->GetMusicStream(), nullptr);
  ASSERT_NE(wnd_->GetVoiceStream(), nullptr);
  EXPECT_EQ(wnd_->GetMusicStream()->Volume(), wnd_->GetSettings().GetMusicVolume());
  wnd_->onUpdate = [](LoopWnd& w) {
    if (w.updates() == 5) {
      // Lost and found again in one burst: both are handled before the next
      // update, and nothing runs in between.
      os_inject_focus(w.GetHandle(), false);
      os_inject_focus(w.GetHandle(), true);
    }
    if (w.updates() == 6) w.Quit();
  };
  wnd_->Run();
  EXPECT_TRUE(wnd_->IsActive());
  wnd_->OnActivateApp(0);
  EXPECT_TRUE(wnd_->GetMusicStream()->Paused());
  EXPECT_TRUE(wnd_->GetVoiceStream()->Paused());
  wnd_->OnActivateApp(1);
  EXPECT_FALSE(wnd_->GetMusicStream()->Paused());
  EXPECT_FALSE(wnd_->GetVoiceStream()->Paused());
}

// ---- window keys ----

TEST_F(MainLoop, TheFirstEscAfterTheLatchWasClearedOnlySetsIt) {
  // Before any movie the latch is set: the first Esc reaches the game.
  EXPECT_TRUE(wnd_->IsEscLatched());
  wnd_->OnKeyDown(VK_ESCAPE, key_param(1));
  EXPECT_TRUE(kbd_is_held(KEY_ESC));
  wnd_->OnKeyUp(VK_ESCAPE, key_param(1));

  wnd_->ClearEscLatch();  // a movie started
  wnd_->OnKeyDown(VK_ESCAPE, key_param(1));
  EXPECT_TRUE(wnd_->IsEscLatched());
  EXPECT_FALSE(kbd_is_held(KEY_ESC));
  wnd_->OnKeyUp(VK_ESCAPE, key_param(1));
  wnd_->OnKeyDown(VK_ESCAPE, key_param(1));
  EXPECT_TRUE(kbd_is_held(KEY_ESC));
}

struct KeyCase {
  const char* name;
  bool sys;
  uint32_t vk;
  uint32_t scan;
  bool extended;
  bool screenshot;
  bool pauses;
  bool quits;
};
// Failure messages name the case instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MainLoopKeys : public MainLoop, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MainLoopKeys, TheWindowKeysActAndAreStillRecorded) {
  const KeyCase c = GetParam();
  const intptr_t lp = key_param(c.scan, c.extended, c.sys);
  if (c.sys)
    wnd_->OnSysKeyDown(c.vk, lp);
  else
    wnd_->OnKeyDown(c.vk, lp);
  const int32_t key = static_cast<int32_t>(c.scan + (c.extended ? 128 : 0));
  EXPECT_TRUE(kbd_is_held(key));
  EXPECT_EQ(g_screenshotRequest, c.screenshot ? 1 : 0);
  EXPECT_EQ(wnd_->IsPaused(), c.pauses);
  EXPECT_EQ(wnd_->IsQuitting(), c.quits);
  if (c.sys)
    wnd_->OnSysKeyUp(c.vk, lp);
  else
    wnd_->OnKeyUp(c.vk, lp);
  EXPECT_FALSE(kbd_is_held(key));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MainLoopKeys,
    ::testing::Values(KeyCase{"NumpadStar", false, VK_MULTIPLY, 0x37, false, true, false, false},
                      KeyCase{"Pause", false, VK_PAUSE, 0x45, false, false, true, false},
                      KeyCase{"AltF4", true, VK_F4, 0x3E, false, false, false, true},
                      KeyCase{"PlainLetter", false, 'A', 0x1E, false, false, false, false},
                      KeyCase{"AltLetter", true, 'A', 0x1E, false, false, false, false},
                      KeyCase{"RightCtrl", false, VK_CONTROL, 0x1D, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoop, AltEnterIsRefusedDuringABattleButTheKeyIsRecorded) {
  ASSERT_EQ(display_is_fullscreen(), 0);
  wnd_->inBattle = true;
  wnd_->OnSysKeyDown(VK_RETURN, key_param(0x1C, false, true));
  EXPECT_EQ(display_is_fullscreen(), 0);
  EXPECT_TRUE(kbd_is_held(28));
  wnd_->OnSysKeyUp(VK_RETURN, key_param(0x1C, false, true));

  wnd_->inBattle = false;
  wnd_->OnSysKeyDown(VK_RETURN, key_param(0x1C, false, true));
  EXPECT_EQ(display_is_fullscreen(), 1);
  EXPECT_TRUE(kbd_is_held(28));
}

// ---- messages into the input state ----

TEST_F(MainLoop, InjectedKeysCharactersAndTheMouseReachTheInputState) {
  OsWindow h = wnd_->GetHandle();
  os_inject_key(h, OSKEY_A, true, 0);
  os_inject_text(h, "a");
  os_inject_mouse_move(h, 320, 240);
  os_inject_mouse_button(h, 1, true, 320, 240);
  win_pump_messages();
  EXPECT_TRUE(kbd_is_held(0x1E));
  EXPECT_EQ(kbd_get_char(), static_cast<uint32_t>('a'));
  int32_t x = -1, y = -1;
  uint32_t buttons = 0;
  mouse_get_scaled(&x, &y, &buttons);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  EXPECT_TRUE(buttons & MOUSE_LEFT);

  os_inject_key(h, OSKEY_A, false, 0);
  os_inject_mouse_button(h, 1, false, 320, 240);
  win_pump_messages();
  EXPECT_FALSE(kbd_is_held(0x1E));
  mouse_get_scaled(&x, &y, &buttons);
  EXPECT_FALSE(buttons & MOUSE_LEFT);
}

// A quick click and a tapped key, each pressed and released within one pump
// of the loop (a touchpad's tap), are seen once, as a held key would be: the
// click by the next update's poll, the key's edge by the update after that
// (the edges are taken after each update). The title's buttons and the
// map's clicks read exactly this.
TEST_F(MainLoop, AClickAndAKeyTappedWithinOnePumpAreSeenByTheNextUpdate) {
  std::vector<uint32_t> mouse;
  std::vector<bool> space;
  wnd_->onUpdate = [&](LoopWnd& w) {
    InputState s{};
    input_read_mouse(&s);
    mouse.push_back(s.mouseBits & (INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN));
    space.push_back(kbd_was_pressed(KEY_SPACE));
    if (w.updates() == 3) {
      os_inject_mouse_button(w.GetHandle(), 1, true, 320, 312);
      os_inject_mouse_button(w.GetHandle(), 1, false, 320, 312);
      os_inject_key(w.GetHandle(), OSKEY_SPACE, true, 0);
      os_inject_key(w.GetHandle(), OSKEY_SPACE, false, 0);
    }
    if (w.updates() == 6) w.Quit();
  };
  wnd_->Run();
  const uint32_t down = INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN;
  EXPECT_EQ(mouse, (std::vector<uint32_t>{0, 0, 0, down, 0, 0}));
  EXPECT_EQ(space, (std::vector<bool>{false, false, false, false, true, false}));
}

// ---- input recording of the real input state ----

TEST_F(MainLoop, RecordedInputPlaysBackIntoTheInputState) {
  const std::string file = dir_.file("input.rec");
  {
    CGameWnd rec;
    rec.GetSettings().SetFlag(GW_RECORD_INPUT);
    rec.SetInputFileName(file.c_str());
    InputState* in = input_state();
    in->keyBits = INPUT_KEY_UP | (INPUT_KEY_SPACE << kInputEdgeShift);
    in->mouseBits = INPUT_MOUSE_LEFT;
    in->x = 123;
    in->y = 456;
    kbd_key_down(static_cast<uint32_t>(key_param(0x1E)));
    kbd_set_char('q');
    rec.RecordOrPlayInput();
    // Recording leaves the typed character for the game.
    EXPECT_EQ(kbd_get_char(), static_cast<uint32_t>('q'));
    rec.FlushInputRecording();
  }
  clear_keys();
  *input_state() = InputState{};
  input_set_mouse_pos(0, 0);

  CGameWnd play;
  play.GetSettings().SetFlag(GW_PLAY_INPUT);
  play.SetInputFileName(file.c_str());
  play.RecordOrPlayInput();
  const InputState* in = input_state();
  EXPECT_EQ(in->keyBits, INPUT_KEY_UP | (INPUT_KEY_SPACE << kInputEdgeShift));
  EXPECT_EQ(in->mouseBits, INPUT_MOUSE_LEFT);
  EXPECT_EQ(in->x, 123);
  EXPECT_EQ(in->y, 456);
  EXPECT_TRUE(kbd_is_held(0x1E));
  EXPECT_EQ(kbd_get_char(), static_cast<uint32_t>('q'));
  int32_t x = 0, y = 0;
  input_get_mouse_pos(&x, &y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 456);
}

// ---- devices ----

TEST(SystemDevices, TheStopHookPutsBackTheVolumesFoundAtStart) {
  wave_set_volume(0x80008000u);
  aux_set_volume(0x40004000u);
  sys_devices_start();
  wave_set_volume(0x10001000u);
  aux_set_volume(0x20002000u);
  sys_devices_stop();
  EXPECT_EQ(wave_get_volume(), 0x80008000u);
  EXPECT_EQ(aux_get_volume(), 0x40004000u);
}
}  // namespace

namespace {

// The overlay layer's glyphs as text, one string per row position.
std::map<int32_t, std::string> overlay_rows() {
  std::map<int32_t, std::string> rows;
  for (const LayerNode* n = dlist_layer_first(4093); n; n = n->next)
    if (n->command->kind == DK_GLYPH && n->command->param == 0xFFFF)
      rows[n->command->y] += static_cast<char>(n->command->glyphIndex);
  return rows;
}

}  // namespace

TEST_F(MainLoop, TheMeterAndTheDebugTextAreDrawnOnTheOverlayLayer) {
  ScopedChdir cd(dir_.path());
  dir_.write("narrow.16", std::string(128 * 16, '\xff'));
  font_reset();
  font_set_file(0, FONT_NARROW, "narrow.16");
  font_set_type(0, FONT_NARROW, FONT_TYPE_BITMAP);
  font_set_metrics(0, FONT_NARROW, 8, 16, 16, 1);
  font_load_all();
  font_select(0);

  std::vector<std::map<int32_t, std::string>> frames;
  wnd_->onDraw = [&](LoopWnd& w) {
    frames.push_back(overlay_rows());
    if (w.process.draws == 1) {
      w.SetShowFPS(false);
    } else if (w.process.draws == 2) {
      w.SetShowFPS(true);
    } else if (w.process.draws == 3) {
      w.GetSettings().SetFlag(GW_DEBUG);
      kbd_key_down(static_cast<uint32_t>(key_param(0x1D, true)));  // right Ctrl
      input_set_mouse_pos(12, 34);
    } else {
      w.Quit();
    }
  };
  wnd_->Run();
  kbd_key_up(static_cast<uint32_t>(key_param(0x1D, true)));
  font_reset();
  // Glyphs only: the blanks between words queue nothing.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(frames[1].empty());
  ASSERT_EQ(frames[2].size(), 1u);
  EXPECT_EQ(frames[2][8].rfind("FPS=", 0), 0u) << frames[2][8];
  const auto& d = frames[3];
  EXPECT_EQ(d.count(8), 1u);
  // No stage and no sprite list here: the pointer as it is.
  EXPECT_EQ(d.count(36) ? d.at(36) : "", "Freesprites=0");
  EXPECT_EQ(d.count(50) ? d.at(50).rfind("Freelocal=", 0) : 1u, 0u);
  EXPECT_EQ(d.count(64) ? d.at(64).rfind("Freeglobal=", 0) : 1u, 0u);
  EXPECT_EQ(d.count(78) ? d.at(78) : "", "(12,34)");
  EXPECT_EQ(d.count(92) ? d.at(92) : "", "Droppeddraws=" + std::to_string(dlist_dropped_commands()));
}

// The sample game on stage 990: the free slots of the map's sprite list and
// the pointer on the map, y counted up from the map's bottom row.
class OverlayOnTheMap : public SampleGameFixture {};

TEST_F(OverlayOnTheMap, TheDebugRowsCountTheFreeSpritesAndPlaceThePointerOnTheMap) {
  const CStage* stage = GetCurrentMap();
  const CSpriteList* sprites = GetSpriteList();
  ASSERT_TRUE(stage && sprites);
  int32_t used = 0;
  for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot) used += sprites->SlotSprite(slot) ? 1 : 0;
  ASSERT_GT(used, 0);
  ASSERT_GT(stage->GetMapHeight(), 0);
  game_.write("narrow.16", std::string(128 * 16, '\xff'));
  font_reset();
  font_set_file(0, FONT_NARROW, "narrow.16");
  font_set_type(0, FONT_NARROW, FONT_TYPE_BITMAP);
  font_set_metrics(0, FONT_NARROW, 8, 16, 16, 1);
  font_load_all();
  font_select(0);
  wnd_->GetSettings().SetFlag(GW_DEBUG);
  kbd_key_down(static_cast<uint32_t>(key_param(0x1D, true)));  // right Ctrl
  for (const auto& [px, py] : {std::pair{12, 34}, std::pair{639, 0}, std::pair{0, 389}}) {
    input_set_mouse_pos(px, py);
    dlist_reset();
    wnd_->DrawOverlay(0);
    const auto rows = overlay_rows();
    EXPECT_EQ(rows.count(36) ? rows.at(36) : "", "Freesprites=" + std::to_string(2048 - used));
    const int32_t x = px + stage->GetViewX(), y = stage->GetMapHeight() - (py + stage->GetViewY()) - 1;
    EXPECT_EQ(rows.count(78) ? rows.at(78) : "", "(" + std::to_string(x) + "," + std::to_string(y) + ")");
  }
  kbd_key_up(static_cast<uint32_t>(key_param(0x1D, true)));
  font_reset();
}
