// The sample game as the build makes it, started on stage 990 in a copy of
// its folder (saves and other writes stay in the copy), headless without
// a display unless asked. A sample that was not built fails the test.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_window.h"
#include "engine/draw/dlist.h"
#include "engine/font/font.h"
#include "engine/files/pak.h"
#include "engine/input/input.h"
#include "engine/input/keyseq.h"
#include "game/process_manager.h"
#include "tests/app/game_fixture.h"
#include "tests/support/ui_harness.h"
#include "ui/window.h"

class SampleGameFixture : public GameFixture {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    GameFixture::SetUp();
    const char* tools = std::getenv("SV_TOOLS_DIR");
    const std::string game = std::string(tools ? tools : "bin") + "/../game";
    if (!fs::exists(game + "/SV.PAK")) FAIL() << "no sample game in " << game;
    fs::copy(game, game_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    SeedDword("Hardware", 0);
    SeedDword("JumpProc", 1);
    SeedDword("JumpLocation", 990);
    SeedDword("JumpPos", 1);
    SeedSettings();
    cd_ = std::make_unique<ScopedChdir>(game_.path());
    wnd_ = std::make_unique<CGameWnd>();
    if (withDisplay_) {
      wnd_->SetFullScreen(false);
      ASSERT_TRUE(wnd_->Create(nullptr, "Selvaris", "Selvaris", nullptr));
    }
    ASSERT_TRUE(wnd_->Init());
  }
  void TearDown() override {
    wnd_.reset();
    keyseq_set_table(nullptr, 0);
    pak_unmount_all();
    cd_.reset();
    GameFixture::TearDown();
  }
  // More of the stored settings the game starts with.
  virtual void SeedSettings() {}
  // Set before SetUp: the game window also opens its window and display,
  // as the program does before its start-up.
  bool withDisplay_ = false;
  TempDir game_;
  std::unique_ptr<ScopedChdir> cd_;
  std::unique_ptr<CGameWnd> wnd_;
};

// The sample game played by the player's own input, one update of the main
// loop and one frame a step: polling leaves the recorded input alone.
class SamplePlayFixture : public SampleGameFixture {
 protected:
  void SetUp() override {
    SampleGameFixture::SetUp();
    if (HasFatalFailure()) return;
    oldDebug_ = g_engineDebug;
    g_engineDebug |= kDebugNoInputPoll;
    GetProcessManager()->Switch();
    Steps(10);
  }
  void TearDown() override {
    g_engineDebug = oldDebug_;
    CloseAllWindows();
    wnd_.reset();
    // The game leaves its font slots registered; later tests start from none.
    font_reset();
    SampleGameFixture::TearDown();
  }
  // One update of the main loop with this input, then a frame.
  void Step(const InputState& input) {
    g_input = input;
    input_set_mouse_pos(input.x, input.y);
    CProcessManager* processes = GetProcessManager();
    if (CProcess* p = processes->GetCurrent()) p->Update();
    kbd_update();
    processes->Switch();
    dlist_reset();
    if (CProcess* p = processes->GetCurrent()) p->Draw();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step(ui_input::At(0, 0));
  }
  uint32_t oldDebug_ = 0;
};
