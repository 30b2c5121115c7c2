// The sample game's leader after a talk: once the villager has spoken, or the
// shopkeeper has spoken and her shop has been left, a click on open ground
// walks him again.
#include <gtest/gtest.h>

#include "app/game_play_process.h"
#include "app/shop_visit.h"
#include "engine/input/input.h"
#include "game/accessors.h"
#include "game/map_object.h"
#include "game/process_manager.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/world.h"
#include "tests/app/sample_game_fixture.h"
#include "ui/dialogue_window.h"
#include "ui/shop_screen.h"
#include "ui/window.h"

namespace {

InputState g_input;
// Installed as input handler 1: each call hands over the test's current state, so a button stays
// held over many updates until the test itself changes g_input. The mouse position is set
// separately because it is kept apart from the state.
void HeldInput(InputState* in) {
  *in = g_input;
  input_set_mouse_pos(g_input.x, g_input.y);
}

class SampleTalk : public SampleGameFixture {
 protected:
  void SetUp() override {
    SampleGameFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    g_input = InputState{};
    input_set_handler(1, HeldInput);
  }
  void TearDown() override {
    input_set_handler(1, nullptr);
    SampleGameFixture::TearDown();
  }
};

// Both talks run in one game, one after the other, so each pass must leave the leader standing and
// no window open for the next.
TEST_F(SampleTalk, TheLeaderWalksAgainOnceTheTalkAndTheShopAreOver) {
  constexpr int32_t kVillager = 2, kShopkeeper = 3;
  GetProcessManager()->Switch();
  ASSERT_NE(g_gamePlayProcess, nullptr);
  for (const int32_t npc : {kVillager, kShopkeeper}) {
    SCOPED_TRACE(npc);
    CMapObject* leader = GetWorld()->GetLeader();
    ASSERT_NE(leader, nullptr);
    // Positions are 16.16 fixed point; the shift gives whole pixels. Taken before the walk, this
    // is ground the leader has already stood on.
    const int32_t homeX = leader->m_x >> 16, homeY = leader->m_y >> 16;
    CSprite* other = GetSpriteList()->FindByObjectId(npc);
    ASSERT_NE(other, nullptr);
    leader->WalkToAndTalk(other->m_handle);
    CDialogueWindow* dialogue = GetGameDialogue();
    ASSERT_NE(dialogue, nullptr);
    for (int i = 0; i < 600 && !dialogue->IsOpen(); ++i) g_gamePlayProcess->Update();
    ASSERT_TRUE(dialogue->IsOpen());

    // Every page is skipped at once, and the shop left as soon as it shows.
    bool shopSeen = false;
    for (int i = 0; i < 900; ++i) {
      if (dialogue->IsOpen()) dialogue->Close();
      if (auto* shop = dynamic_cast<CShopScreen*>(GetFocusWindow())) {
        shopSeen = true;
        shop->Cancel();
      }
      g_gamePlayProcess->Update();
      // For the shopkeeper a closed dialogue is not enough: without shopSeen the loop could end
      // between her last page and the shop's opening.
      if (!dialogue->IsOpen() && !g_gamePlayProcess->IsShopOpen() && !HasFocusWindow() &&
          !g_gamePlayProcess->GetShopVisit()->IsActive() && (npc == kVillager || shopSeen))
        break;
    }
    ASSERT_FALSE(dialogue->IsOpen());
    ASSERT_FALSE(g_gamePlayProcess->IsShopOpen());
    EXPECT_EQ(shopSeen, npc == kShopkeeper);

    // The left button pressed and held where the leader came from.
    CStage* stage = GetWorld()->GetStage();
    g_input.x = static_cast<int16_t>(homeX - stage->GetViewX());
    // Map y grows upward and screen y downward. With a map height of 960, homeY 100 and view y
    // 400, the click lands at 960 - 100 - 1 - 400 = 459.
    g_input.y = static_cast<int16_t>(stage->GetMapHeight() - homeY - 1 - stage->GetViewY());
    g_input.mouseBits = INPUT_VALID | INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN;
    bool walks = false;
    for (int i = 0; i < 30 && !walks; ++i) {
      g_gamePlayProcess->Update();
      // The press bit is given for one update only; after that the button is merely held.
      g_input.mouseBits = INPUT_VALID | INPUT_MOUSE_LEFT;
      walks = leader->m_state == MAP_STATE_WALK;
    }
    EXPECT_TRUE(walks) << "the leader stays in " << leader->m_action;
    g_input.mouseBits = INPUT_VALID;
    for (int i = 0; i < 600 && leader->m_state != MAP_STATE_NONE; ++i) g_gamePlayProcess->Update();
  }
}

}  // namespace
