#include <gtest/gtest.h>

#include <vector>

#include "engine/draw/dlist.h"
#include "game/accessors.h"
#include "game/player_data.h"
#include "tests/support/ui_harness.h"
#include "ui/list_screen.h"

namespace {

class ListScreens : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    MakeShapes({{"dot", 1, 1}});  // the shape manager the old page is built in
    g_screenWidth = 640;
    g_screenHeight = 480;
  }
  void TearDown() override {
    UiFixture::TearDown();
    g_screenWidth = g_screenHeight = 0;
  }
  // The old page's draws of this frame: (level, x, y).
  std::vector<QueuedDraw> OldPage() { return queued_draws(kWindowLayer + 1, kWindowLayer + 1); }
};

TEST_F(ListScreens, OpensOnCharacterFiveWithoutCharacterZero) {
  auto* screen = new CListScreen;
  EXPECT_EQ(screen->GetCurrentMember(), 5);  // no party at all
  screen->Close();
  CPlayerData party;
  g_playerData = &party;
  ASSERT_TRUE(party.IsInParty(0));  // a new party is character 0
  auto* with = new CListScreen;
  EXPECT_EQ(with->GetCurrentMember(), 0);
  with->Close();
  CloseAllWindows();
  g_playerData = nullptr;
}

TEST_F(ListScreens, TurnFadesTheOldPageOverThirtyOneFramesAndDrifts) {
  const struct {
    int32_t direction, stepX, stepY;
    int32_t lastX, lastY;
  } cases[] = {{-1, 3, 0, -93, 0}, {+1, 0, 3, 0, 93}};
  for (const auto& c : cases) {
    auto* screen = new CListScreen;
    screen->SetRect(0, 0, 640, 480);  // as a full-screen layout places it
    screen->SetSlide(c.stepX, c.stepY);
    screen->SetPage(2, c.direction);
    ui_step(ui_input::At(0, 0));  // the capture: the old member still shows
    EXPECT_TRUE(screen->IsTurning());
    EXPECT_EQ(screen->GetCurrentMember(), 5);
    EXPECT_TRUE(OldPage().empty());
    std::vector<QueuedDraw> frames;
    int32_t updates = 0;
    while (screen->IsTurning() && updates < 40) {
      ui_step(ui_input::At(0, 0));
      ++updates;
      EXPECT_EQ(screen->GetCurrentMember(), 2);
      for (const QueuedDraw& d : OldPage()) frames.push_back(d);
    }
    EXPECT_EQ(updates, 32);  // freed on the 32nd update after the capture
    ASSERT_EQ(frames.size(), 31u);
    EXPECT_EQ(frames.front().param & 0xFFFF, 31u);  // the old page's level
    EXPECT_EQ(frames.back().param & 0xFFFF, 1u);
    EXPECT_EQ(frames.back().x, c.lastX);
    EXPECT_EQ(frames.back().y, c.lastY);
    EXPECT_EQ(frames.front().kind, DK_ALPHA);
    CloseAllWindows();
    ui_step(ui_input::At(0, 0));
  }
}

TEST_F(ListScreens, SecondPageDuringATurnFollowsWithoutASecondCapture) {
  auto* screen = new CListScreen;
  screen->SetPage(4, -1);
  ui_step(ui_input::At(0, 0));
  for (int i = 0; i < 5; ++i) ui_step(ui_input::At(0, 0));
  const int32_t level = screen->GetLevel();
  screen->SetPage(3, -1);
  ui_step(ui_input::At(0, 0));
  EXPECT_EQ(screen->GetCurrentMember(), 3);
  EXPECT_EQ(screen->GetLevel(), level - 1);  // the same fade goes on
  int32_t updates = 0;
  while (screen->IsTurning()) {
    ui_step(ui_input::At(0, 0));
    ++updates;
  }
  EXPECT_EQ(updates, 32 - 6);  // six updates of the turn had run
  // Closed in the middle of a turn: the buffer and the image go with it.
  screen->SetPage(1, +1);
  ui_step(ui_input::At(0, 0));
  ui_step(ui_input::At(0, 0));
  ASSERT_TRUE(screen->IsTurning());
  screen->Close();
  ui_step(ui_input::At(0, 0));
  EXPECT_FALSE(HasFocusWindow());
}

}  // namespace
