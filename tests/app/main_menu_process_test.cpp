// The game-play process opening the main menu: paused while it is open, on
// the layout of the party mode, and the pause given back when it goes.
#include <gtest/gtest.h>

#include <memory>

#include "app/game_play_process.h"
#include "tests/ui/main_menu_fixture.h"

namespace {

class MainMenus : public MainMenusFixture {
 protected:
  void SetUp() override {
    MainMenusFixture::SetUp();
    play_ = std::make_unique<CGamePlayProcess>();
    play_->ClearInputLock();
  }
  void TearDown() override {
    CloseAllWindows();
    ui_step(ui_input::At(0, 0));
    play_.reset();
    MainMenusFixture::TearDown();
  }
  CMainMenu* OpenFromProcess() override {
    play_->ToggleMainMenu();
    return play_->GetMainMenu();
  }

  std::unique_ptr<CGamePlayProcess> play_;
};

TEST_F(MainMenus, TheProcessOpensItPausedAndItsEndGivesThePauseBack) {
  const struct {
    int32_t partyMode, layout;
  } cases[] = {{-1, 8}, {2, 18}};
  for (const auto& c : cases) {
    world_.m_partyMode = c.partyMode;
    CMainMenu* menu = OpenFromProcess();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetLayoutId(), c.layout);
    EXPECT_EQ(GetFocusWindow(), menu);
    EXPECT_TRUE(play_->IsInputLocked());
    EXPECT_EQ(menu->GetState(), SLIDE_OPENING);
    EXPECT_EQ(menu->GetLeft(), menu->GetRight());  // slides out of its centre line
    ui_step(ui_input::At(0, 0));
    EXPECT_EQ(stage_.m_backgroundHidden, 0);
    OpenFully(menu);
    ui_step(ui_input::At(0, 0));
    EXPECT_EQ(stage_.m_backgroundHidden, 1);  // the map is covered
    // Esc slides it shut: the map shows again while it slides, and once it
    // is gone the process runs again.
    ui_step(ui_input::Keys(INPUT_KEY_ESC | (INPUT_KEY_ESC << kInputEdgeShift)));
    EXPECT_EQ(menu->GetState(), SLIDE_CLOSING);
    ui_step(ui_input::At(0, 0));
    EXPECT_EQ(stage_.m_backgroundHidden, 0);
    EXPECT_TRUE(play_->IsInputLocked());
    StepUntilGone();
    EXPECT_FALSE(HasFocusWindow());
    EXPECT_FALSE(play_->IsInputLocked());
    EXPECT_EQ(play_->GetMainMenu(), nullptr);
  }
  // A stage change closes it at once, with the same release.
  OpenFromProcess();
  play_->CloseMainMenu();
  EXPECT_FALSE(HasFocusWindow());
  EXPECT_FALSE(play_->IsInputLocked());
}

}  // namespace
