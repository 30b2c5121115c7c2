/*
 * Starts the game window inside a prepared folder and checks how far initialization gets, which
 * global objects it publishes and which error stops it. One fixture makes a small folder for each
 * test, from which files can be removed; the other enters the built sample game and jumps to a
 * stage. Settings are seeded before the window is constructed, Init does the start, and destroying
 * the window withdraws what it published. Teardown then clears the key table and the mounted
 * archives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/game_window.h"
#include "engine/core/error.h"
#include "engine/files/pak.h"
#include "engine/input/keyseq.h"
#include "game/accessors.h"
#include "game/object_data.h"
#include "game/process_manager.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/world.h"
#include "tests/app/game_fixture.h"
#include "tests/app/game_folder.h"
#include "ui/menu_manager.h"

namespace {

namespace fs = std::filesystem;

class StartUp : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    SeedDword("Hardware", 0);
    make_game_folder(game_);
    g_engineError = EngineError{};
  }
  void TearDown() override {
    // The window goes first, while the archives and the key table it may still use are in place.
    wnd_.reset();
    keyseq_set_table(nullptr, 0);
    pak_unmount_all();
    GameFixture::TearDown();
  }
  bool Start() {
    // The folder is entered just for this call, so Stop has to enter it again before the
    // destructor runs.
    ScopedChdir in(game_.path());
    wnd_ = std::make_unique<CGameWnd>();
    return wnd_->Init();
  }
  void Stop() {
    ScopedChdir in(game_.path());
    wnd_.reset();
  }
  // A name that is not in the folder fails here, since remove returns false for it; a misspelt
  // name would otherwise leave the folder whole.
  void Remove(const std::string& name) { ASSERT_TRUE(fs::remove(game_.file(name))) << name; }

  TempDir game_;
  std::unique_ptr<CGameWnd> wnd_;
};

TEST_F(StartUp, TheSampleFolderStartsOnTheLogoWithEveryObjectPublished) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(captured_boxes().empty());
  ASSERT_NE(GetProcessManager(), nullptr);
  EXPECT_EQ(GetProcessManager()->GetRequested(), GetProcessManager()->GetProcess(PROCESS_LOGO));
  EXPECT_NE(GetSpriteList(), nullptr);
  EXPECT_NE(GetUISpriteList(), nullptr);
  EXPECT_NE(GetMenuManager(), nullptr);
  EXPECT_NE(GetObjDataTable(), nullptr);
  EXPECT_NE(GetRoleTable(), nullptr);
  EXPECT_NE(GetStringTable(), nullptr);
  EXPECT_NE(GetFixMessageTable(), nullptr);
  EXPECT_NE(GetLevelTable(), nullptr);
  EXPECT_EQ(GetFontManager(), wnd_->GetFontManagerObject());
  EXPECT_NE(wnd_->GetShapeArchive(), nullptr);
  EXPECT_EQ(wnd_->GetMainArchive(), nullptr);  // no sv.pak: not reported
  EXPECT_TRUE(wnd_->IsGammaSaved());
  Stop();
  // The shutdown leaves nothing to reach.
  EXPECT_EQ(GetProcessManager(), nullptr);
  EXPECT_EQ(GetSpriteList(), nullptr);
  EXPECT_EQ(GetMenuManager(), nullptr);
  EXPECT_EQ(GetObjDataTable(), nullptr);
  EXPECT_EQ(GetRoleTable(), nullptr);
  EXPECT_EQ(GetStringTable(), nullptr);
  EXPECT_EQ(GetFontManager(), nullptr);
}

// Unlike a setting file, this archive is not mandatory: Init still succeeds and one message box is
// shown.
TEST_F(StartUp, AMissingShapeArchiveIsShownAndTheStartGoesOn) {
  Remove("shape.pak");
  ASSERT_TRUE(Start());
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text,
            "\xe7\x84\xa1\xe6\xb3\x95\xe6\x89\xbe\xe5\x88\xb0Shape.pak\xef\xbc\x8c"
            "\xe8\xab\x8b\xe9\x87\x8d\xe6\x96\xb0\xe5\xae\x89\xe8\xa3\x9d\xe9\x81\x8a\xe6\x88\xb2");
  EXPECT_EQ(captured_boxes()[0].caption, "(none)");
  EXPECT_EQ(captured_boxes()[0].style, static_cast<uint32_t>(MB_OK));
}

TEST_F(StartUp, AFirstProcessOtherThanLogoOrNewGameStartsOnTheLogo) {
  SeedDword("JumpProc", 5);
  ASSERT_TRUE(Start());
  EXPECT_EQ(GetProcessManager()->GetRequested(), GetProcessManager()->GetProcess(PROCESS_LOGO));
}

class StartUpMissing : public StartUp, public ::testing::WithParamInterface<const char*> {};

// Each file name runs as its own test with a new folder, so exactly one file is taken away at a
// time.
TEST_P(StartUpMissing, EachMandatorySettingFileStopsTheStartWithTheOpenError) {
  Remove(std::string("setting/") + GetParam());
  EXPECT_FALSE(Start());
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.flag, 1);
  // Nothing further was made: no process manager without its tables.
  EXPECT_EQ(GetProcessManager(), nullptr);
  // Destruction must also cope with a start that broke off partway, whichever file was the one
  // removed.
  Stop();  // the shutdown after a failed start
  EXPECT_EQ(GetRoleTable(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, StartUpMissing,
                         ::testing::Values("control.ini", "objects.ini", "roles.ini", "monster.ini",
                                           "weapon.ini", "defense.ini", "magicball.ini", "magicbook.ini",
                                           "treasure.ini", "item.ini", "group.ini", "area.ini",
                                           "message.ini", "level.ini", "strings.ini", "magic.ini",
                                           "store.ini", "FixMessage.ini"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           // Test names may hold just letters, digits and underscores, so the
                           // extension is cut off: control.ini gives control.
                           return n.substr(0, n.find('.'));
                         });

}  // namespace

namespace {

// The whole sample game as the build makes it (stages included).
class StartUpSample : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    const char* tools = std::getenv("SV_TOOLS_DIR");
    game_ = std::string(tools ? tools : "bin") + "/../game";
    // FAIL leaves SetUp here and the test body is skipped, but TearDown still runs; its resets
    // accept pointers that were never filled.
    if (!fs::exists(game_ + "/SV.PAK")) FAIL() << "no sample game in " << game_;
    SeedDword("Hardware", 0);
    SeedDword("JumpProc", 1);
    SeedDword("JumpLocation", 990);
    g_engineError = EngineError{};
    // Entered after the existence check, because game_ may be a relative path, and held until the
    // window is gone.
    cd_ = std::make_unique<ScopedChdir>(game_);
  }
  void TearDown() override {
    wnd_.reset();
    keyseq_set_table(nullptr, 0);
    pak_unmount_all();
    cd_.reset();
    GameFixture::TearDown();
  }
  std::string game_;
  std::unique_ptr<ScopedChdir> cd_;
  std::unique_ptr<CGameWnd> wnd_;
};

// JumpProc 1 and stage 990 come from SetUp. JumpPos must be seeded before the window is
// constructed, because the settings are read there.
TEST_F(StartUpSample, JumpProcOneStartsStraightIntoTheStageInGamePlay) {
  SeedDword("JumpPos", 1);
  wnd_ = std::make_unique<CGameWnd>();
  ASSERT_TRUE(wnd_->Init()) << g_engineError.file << " line " << g_engineError.line;
  EXPECT_EQ(GetProcessManager()->GetRequested(), GetProcessManager()->GetProcess(PROCESS_GAME_PLAY));
  ASSERT_NE(GetCurrentMap(), nullptr);
  EXPECT_EQ(GetCurrentMap()->GetStageNumber(), 990);
  ASSERT_NE(GetWorld(), nullptr);
  EXPECT_NE(GetWorld()->GetLeader(), nullptr);
}

// The stage is the same as in the test above, so the arrival key 7 alone makes Init fail.
TEST_F(StartUpSample, AnArrivalKeyTheStageLacksStopsTheStartWithBadData) {
  SeedDword("JumpPos", 7);
  wnd_ = std::make_unique<CGameWnd>();
  EXPECT_FALSE(wnd_->Init());
  EXPECT_EQ(g_engineError.code, ERR_BAD_DATA);
}

}  // namespace
