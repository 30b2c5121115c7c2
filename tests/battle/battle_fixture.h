// The base of the battle's tests: a fresh game folder as the current
// directory, a headless window and display, a host double standing in for the
// game window and its pending fight, the script machine, and the battle's
// long-lived objects (display facade, software renderer, scene manager and
// the battle) built as the hand-over builds them, on the manual clock.
// Tests that need more (tables, fixtures files) derive from it in their own
// folder.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/core/battle.h"
#include "battle/core/handover.h"
#include "engine/core/basewnd.h"
#include "engine/core/error.h"
#include "engine/display/display.h"
#include "engine/files/pak.h"
#include "engine/ini/ini.h"
#include "engine/input/input.h"
#include "engine/platform/clock.h"
#include "engine/platform/input_os.h"
#include "engine/platform/window.h"
#include "engine/script/script_sched.h"
#include "gfx3d/d3d/battle_renderer.h"
#include "gfx3d/display_device.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"
#include "tests/support/temp_dir.h"

namespace battletest {

// Stands in for the game window and its game-play process.
class FakeHost : public CBattleHost {
 public:
  CDisplay* GetDisplay() override { return display; }
  OsWindowRec* GetWindowHandle() override { return window; }
  bool IsQuitting() override { return quitting; }
  bool IsFullScreen() override { return fullScreen; }
  bool IsCheatMode() override { return cheat; }
  bool IsDebugMode() override { return debug; }
  int32_t GetMagicEffect() override { return magicEffect; }
  int32_t GetBattleInterlace() override { return interlace; }
  int32_t GetBattleShadow() override { return shadow; }
  int32_t GetBattleScene() override { return scene; }
  void PlayMusic(const char* name, int32_t loop, int32_t fade) override {
    calls.push_back("PlayMusic " + std::string(name ? name : "(null)") + " " +
                    std::to_string(loop) + " " + std::to_string(fade));
  }
  void FadeOutMusic(int32_t steps) override {
    calls.push_back("FadeOutMusic " + std::to_string(steps));
  }
  void UpdateMusicFade() override { ++musicFadeSteps; }
  int32_t GetFightArea() override { return area; }
  int32_t GetFightMonsterGroup() override { return group; }
  int32_t GetFightFlags() override { return fightFlags; }

  CDisplay* display = nullptr;
  OsWindowRec* window = nullptr;
  bool quitting = false, fullScreen = false, cheat = false, debug = false;
  int32_t magicEffect = 1, interlace = 0, shadow = 1, scene = 1;
  int32_t area = 1, group = 1, fightFlags = 0;
  int32_t musicFadeSteps = 0;
  std::vector<std::string> calls;
};

// The game window hands its key and mouse messages to the engine's input;
// this window does the same, so what a test types or clicks through the
// platform's injection reaches the battle the way the player's input does.
class InputWindow : public CBaseWnd {
 public:
  void OnKeyDown(uintptr_t, intptr_t lParam) override { kbd_key_down(static_cast<uint32_t>(lParam)); }
  void OnKeyUp(uintptr_t, intptr_t lParam) override { kbd_key_up(static_cast<uint32_t>(lParam)); }
  void OnSysKeyDown(uintptr_t, intptr_t lParam) override {
    kbd_key_down(static_cast<uint32_t>(lParam));
  }
  void OnSysKeyUp(uintptr_t, intptr_t lParam) override { kbd_key_up(static_cast<uint32_t>(lParam)); }
  void OnMouseMove(uintptr_t w, intptr_t l) override { Mouse(w, l); }
  void OnLButtonDown(uintptr_t w, intptr_t l) override { Mouse(w, l); }
  void OnLButtonUp(uintptr_t w, intptr_t l) override { Mouse(w, l); }
  void OnRButtonDown(uintptr_t w, intptr_t l) override { Mouse(w, l); }
  void OnRButtonUp(uintptr_t w, intptr_t l) override { Mouse(w, l); }
  void OnMButtonDown(uintptr_t w, intptr_t l) override { Mouse(w, l); }
  void OnMButtonUp(uintptr_t w, intptr_t l) override { Mouse(w, l); }

 private:
  static void Mouse(uintptr_t w, intptr_t l) {
    mouse_on_message(static_cast<uint32_t>(w), static_cast<uint32_t>(l));
  }
};

class BattleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = std::make_unique<ScopedChdir>(dir_.path());
    pak_init();
    ini_close();
    g_engineError = EngineError{};
    os_clock_set_manual(true);
    os_clock_set(100000);
    scr_init();
    ASSERT_TRUE(wnd_.Create(nullptr, "BattleTest", "battle", nullptr));
    // No key or button is down from an earlier test, and the pointer maps
    // one to one onto the 640 x 480 screen.
    win_pump_messages();
    for (auto& w : g_keyHeld) w = 0;
    kbd_update();
    kbd_update();
    os_input_set_client_size(640, 480);
    mouse_init();
    ASSERT_TRUE(display_.Create(wnd_.GetHandle(), nullptr, 640, 480, 16, false, 0));
    host_.display = &display_;
    host_.window = wnd_.GetHandle();
    SetBattleHost(&host_);
    if (MakeBattleObjects()) {
      g_battleDisplay = new CDisplayRef(wnd_.GetHandle(), 640, 480, 16, display_.m_dd,
                                        display_.m_front, display_.m_back);
      CRenderer* renderer = nullptr;
      ASSERT_TRUE(CreateBattleRenderer(g_battleDisplay, false, &renderer));
      g_battleRenderer = renderer;
      g_sceneManager = new CSceneManager(g_battleRenderer);
      g_battle = new CBattle();
    }
  }
  void TearDown() override {
    delete g_battle;
    g_battle = nullptr;
    delete g_sceneManager;
    g_sceneManager = nullptr;
    delete g_battleRenderer;
    g_battleRenderer = nullptr;
    delete g_battleDisplay;
    g_battleDisplay = nullptr;
    SetBattleHost(nullptr);
    for (auto& w : g_keyHeld) w = 0;
    kbd_update();
    os_input_set_client_size(0, 0);
    display_.ReleaseAll();
    scr_shutdown();
    os_clock_set_manual(false);
    ini_close();
    pak_unmount_all();
    cd_.reset();
  }
  // A key (the platform's scan code, OSKEY_*) goes down or up at the window;
  // the battle sees it from its next pump on.
  void Key(int key, bool down) { os_inject_key(wnd_.GetHandle(), key, down, 0); }
  // Down and up again between two pumps.
  void Tap(int key) {
    Key(key, true);
    Key(key, false);
  }
  // A mouse button (1 left, 2 middle, 3 right) goes down or up at a point.
  void Button(int button, bool down, int x, int y) {
    os_inject_mouse_button(wnd_.GetHandle(), button, down, x, y);
  }

  // False for tests of the hand-over itself, which make these objects.
  virtual bool MakeBattleObjects() { return true; }

  // Writes a text file (lines joined with CR LF) into the game folder.
  void Write(const std::string& name, const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    dir_.write(name, out);
  }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
  InputWindow wnd_;
  CDisplay display_;
  FakeHost host_;
};

}  // namespace battletest
