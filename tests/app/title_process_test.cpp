// The title process over the title screen it opens: the screen's new game
// reaching the process, its idle count while the load screen from the title
// is open, and a load from the title closing both only when it happened.
#include <gtest/gtest.h>

#include "app/processes.h"
#include "tests/ui/screens_fixture.h"

namespace {

class Screens : public ScreensFixture {
 protected:
  ProcessFactory Processes() const override { return MakeGameProcess; }
};

TEST_F(Screens, ItsTitleScreenStartsTheNewGame) {
  manager_->SetProcess(PROCESS_TITLE);
  manager_->Switch();
  auto* process = dynamic_cast<CTitleProcess*>(manager_->GetCurrent());
  auto* title = dynamic_cast<CTitleScreen*>(GetFocusWindow());
  ASSERT_NE(title, nullptr);
  Finish(title);
  EXPECT_FALSE(process->IsNewGame());
  title->OnCommand(TITLE_CMD_NEW_GAME);
  EXPECT_TRUE(process->IsNewGame());
}

TEST_F(Screens, TitleProcessHoldsItsIdleCountWhileTheLoadScreenIsOpen) {
  write_save(dir_, 1, "Town", 10, 5, {0});
  manager_->SetProcess(PROCESS_TITLE);
  manager_->Switch();
  auto* process = dynamic_cast<CTitleProcess*>(manager_->GetCurrent());
  auto* title = dynamic_cast<CTitleScreen*>(GetFocusWindow());
  ASSERT_NE(title, nullptr);
  for (int i = 0; i < 400; ++i) process->Update();
  const int32_t idle = process->GetIdleCountdown();
  EXPECT_LT(idle, 1800);
  title->OnCommand(TITLE_CMD_LOAD);
  EXPECT_FALSE(title->CanTimeOut());
  for (int i = 0; i < 50; ++i) process->Update();
  EXPECT_EQ(process->GetIdleCountdown(), 1800);
  GetFocusWindow()->Cancel();  // the load screen slides shut
  for (int i = 0; i < 60 && GetFocusWindow() != title; ++i) process->Update();
  ASSERT_EQ(GetFocusWindow(), title);
  EXPECT_TRUE(title->CanTimeOut());
  const int32_t restarted = process->GetIdleCountdown();
  process->Update();
  EXPECT_EQ(process->GetIdleCountdown(), restarted - 1);
}

TEST_F(Screens, LoadFromTheTitleClosesItOnlyWhenTheLoadHappened) {
  write_save(dir_, 1, "Town", 10, 5, {0});
  manager_->SetProcess(PROCESS_TITLE);
  manager_->Switch();
  CProcess* process = manager_->GetCurrent();
  for (bool good : {false, true}) {
    auto* title = dynamic_cast<CTitleScreen*>(GetFocusWindow());
    ASSERT_NE(title, nullptr) << good;
    Finish(title);
    SaveLoadDouble::answer = good;
    title->OnCommand(TITLE_CMD_LOAD);
    auto* screen = dynamic_cast<CSaveLoadScreen*>(GetFocusWindow());
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 40; ++i) process->Update();  // fully open
    screen->OnCommand(SAVE_LOAD_ROW0);
    EXPECT_EQ(FocusText(), "s93");
    Answer(true);
    EXPECT_EQ(SaveLoadDouble::loaded.back(), 1);
    // The process goes on updating: under the sanitizers any touch of the
    // deleted title shows here.
    for (int i = 0; i < 5; ++i) process->Update();
    if (!good) {
      EXPECT_NE(FocusText(), "s70");
      EXPECT_EQ(GetOpenWindowCount(), 3);  // title, load screen, the failure's box
      for (int i = 0; i < 130 && GetFocusWindow() != screen; ++i) process->Update();
      EXPECT_EQ(GetFocusWindow(), screen);  // still usable
      screen->Cancel();
      for (int i = 0; i < 60 && GetFocusWindow() != title; ++i) process->Update();
    } else {
      EXPECT_EQ(FocusText(), "s70");
      EXPECT_EQ(GetOpenWindowCount(), 1);  // only the box: title and screen are gone
    }
  }
}

}  // namespace
