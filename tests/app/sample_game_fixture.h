// The sample game as the build makes it, started on stage 990 in a copy of
// its folder (saves and other writes stay in the copy), headless without
// a display unless asked. A sample that was not built fails the test.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_window.h"
#include "engine/files/pak.h"
#include "engine/input/keyseq.h"
#include "tests/app/game_fixture.h"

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
