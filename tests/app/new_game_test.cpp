// The new-game reset of the game window: the role table reads its file again.
#include <cstdlib>

#include "app/game_window.h"
#include "game/accessors.h"
#include "tests/game/roles_fixture.h"

namespace {

class Roles : public RolesFixture {};

TEST_F(Roles, NewGameReadsTheFileAgain) {
  g_roleTable = &roles_;
  roles_.SetMessage(1, 101);
  roles_.SetMessage(3, 301);
  setenv("SV_REGISTRY", dir_.file("Selvaris.reg").c_str(), 1);
  {
    CGameWnd wnd;
    wnd.ResetForNewGame();
  }
  unsetenv("SV_REGISTRY");
  EXPECT_EQ(roles_.Find(3)->Message, 300);
  // Whatever kept a role across the reset looks it up again by Sequence.
  ASSERT_NE(FindRole(1), nullptr);
  EXPECT_EQ(FindRole(1)->Message, 100);
  g_roleTable = nullptr;
}

}  // namespace
