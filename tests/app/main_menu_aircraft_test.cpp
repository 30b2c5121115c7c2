// The main menu's aircraft commands over the world's own rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/game_play_fixture.h"
#include "tests/support/ui_harness.h"
#include "ui/main_menu.h"
#include "ui/window.h"

namespace {

class MainMenuAircraft : public GamePlayFixture {};

// Each row of the table adds to the world the earlier rows left, so the third still has the mode
// and flag set by the second.
TEST_F(MainMenuAircraft, TheCommandsRunTheirScriptsWithTheLeadersPlaceOnlyWhereTheWorldAllows) {
  world_.NewGame();
  ASSERT_TRUE(world_.ChangeStage(910, 3));
  FakeUiServices services;
  auto* menu = new CMainMenu;
  menu->Open(static_cast<CWindow*>(nullptr), 18, SLIDE_BOTH);
  CStage* stage = world_.GetStage();
  CMapObject* leader = world_.GetLeader();
  ASSERT_NE(leader, nullptr);
  // Positions are 16.16 fixed point: an m_x of 0x00050000 gives 5. The scripts are expected to
  // receive these whole numbers.
  const int32_t x = leader->m_x >> 16, y = leader->m_y >> 16;
  const struct {
    const char* what;
    std::function<void()> allow;
    std::vector<std::string> called;  // by 825, then 826
    std::vector<int32_t> args;        // of the last call
  } steps[] = {
      {"nothing allowed", [] {}, {}, {}},
      {"launch: aircraft mode and flag 235",
       [&] {
         world_.m_partyMode = 2;
         world_.SetFlag(235, true);
       },
       {"AircraftLaunching"},
       {2, 910, 920, x, y}},
      {"land too: terrain 7 under the leader",
       [&] { stage->CellAt(leader->CellX(), stage->m_gridHeight - 1 - leader->CellY())->flags = 7 << 1; },
       {"AircraftLaunching", "AircraftLanding"},
       {2, 910, 911, x, y}},
  };
  // Both commands are sent in every row, so a row also proves which one stays silent: in the
  // second, landing must start nothing.
  for (const auto& s : steps) {
    s.allow();
    // Without this the launch recorded by the second row would be counted again in the third.
    services.scripts.clear();
    menu->OnCommand(MAIN_MENU_LAUNCH);
    menu->OnCommand(MAIN_MENU_LAND);
    std::vector<std::string> called;
    for (const auto& c : services.scripts) called.push_back(c.name);
    EXPECT_EQ(called, s.called) << s.what;
    // The first row records no script, and back() on an empty vector is undefined.
    if (!services.scripts.empty()) {
      EXPECT_EQ(services.scripts.back().args, s.args) << s.what;
      EXPECT_EQ(services.scripts.back().owner, 0);
    }
  }
  menu->Close();
}

}  // namespace
