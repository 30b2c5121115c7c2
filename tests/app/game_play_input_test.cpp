// What the game-play process does with the update's input: map clicks after
// a stage region's click wait 20 updates before they reach the leader, none
// reach the map while a shop screen is open, nor does the hold of a press
// something else took, input
// the menus or the dialogue took opens no main menu, and the debug key F8
// and the console's GROUP word pick the battle area where the party stands
// the same way.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/console.h"
#include "app/game_window.h"
#include "engine/input/input.h"
#include "engine/input/keyseq.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/process_manager.h"
#include "game/stage.h"
#include "tests/app/game_play_fixture.h"
#include "tests/ui/menu_test_util.h"
#include "ui/menu_manager.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

InputState g_nextInput;
void ScriptedInput(InputState* in) {
  *in = g_nextInput;
  input_set_mouse_pos(g_nextInput.x, g_nextInput.y);
}

class GamePlayInput : public GamePlayFixture {
 protected:
  void SetUp() override {
    GamePlayFixture::SetUp();
    g_nextInput = InputState{};
    input_set_handler(1, ScriptedInput);
  }
  void TearDown() override {
    CloseAllWindows();
    input_set_handler(1, nullptr);
    ui_input::ClearScanCodes();
    keyseq_set_table(nullptr, 0);
    play_.reset();
    g_menuManager = nullptr;
    menus_.reset();
    g_messageTable = nullptr;
    wnd_.reset();
    GamePlayFixture::TearDown();
  }
  // Stage 12 with a click region at cell (16, 1) whose click notes 55.
  void EnterStageWithClickRegion() {
    WriteModule("MAP/s12.so", NoteFunction("DefaultEvent001", 5, "arg"));
    std::string grid = "map 20 10 16\nregions\n";
    for (int r = 0; r < 10; ++r) grid += std::string(r == 1 ? "................1..." : "....................") + "\n";
    grid += "list 1 0\nevent 3 1 55 0 0 0 0\n";
    WriteMap("MAP/s.map", grid);
    dir_.write("setting/stage.ini", "[stage012]\r\nName = S12\r\nJpg = MAP\\s.jpg\r\nZ = MAP\\s.z\r\nMap = MAP\\s.map\r\n"
                                    "Object = MAP\\s.obj\r\nScript = MAP\\s12.so\r\n");
    EnterPlay();
  }
  // The screen point over the centre of a cell (column, row from the top).
  void PointAtCell(int32_t column, int32_t row, uint32_t mouseBits) {
    CStage* s = world_.GetStage();
    g_nextInput.x = static_cast<int16_t>(column * 16 + 8 - s->GetViewX());
    g_nextInput.y = static_cast<int16_t>(row * 16 + 8 - s->GetViewY());
    g_nextInput.mouseBits = mouseBits;
    g_nextInput.keyBits = 0;
  }

  std::unique_ptr<CMenuManager> menus_;
  CMessageTable messages_;
  std::unique_ptr<CGameWnd> wnd_;
};

TEST_F(GamePlayInput, AClickOnTheMapWithinTwentyUpdatesOfARegionClickDoesNotReachTheLeader) {
  EnterStageWithClickRegion();
  CMapObject* leader = world_.GetLeader();
  ASSERT_NE(leader, nullptr);
  const uint32_t click = INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN;

  PointAtCell(16, 1, click);
  play_->Update();
  ASSERT_EQ(StageNotes().size(), 1u);
  EXPECT_EQ(StageNotes()[0].value, 55);
  EXPECT_EQ(play_->GetClickDelay(), 19);
  EXPECT_EQ(leader->m_state, MAP_STATE_NONE);
  // Clicks on open ground in the next 18 updates stay away from the leader;
  // the one of the twentieth update reaches it.
  PointAtCell(2, 2, click);
  for (int i = 2; i < 20; ++i) {
    play_->Update();
    ASSERT_EQ(leader->m_state, MAP_STATE_NONE) << "update " << i;
  }
  play_->Update();
  EXPECT_EQ(leader->m_state, MAP_STATE_WALK);
  EXPECT_EQ(leader->m_targetX >> 4, 2);
  EXPECT_EQ(StageNotes().size(), 1u);
}

TEST_F(GamePlayInput, WhileAShopScreenIsOpenItsClicksNeitherWalkTheLeaderNorFireARegion) {
  EnterStageWithClickRegion();
  CMapObject* leader = world_.GetLeader();
  ASSERT_NE(leader, nullptr);
  const uint32_t click = INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN;

  play_->SetShopOpen(true);
  for (const auto& [column, row] : {std::pair{2, 2}, std::pair{16, 1}}) {
    PointAtCell(column, row, click);
    for (int i = 0; i < 3; ++i) play_->Update();
  }
  EXPECT_EQ(leader->m_state, MAP_STATE_NONE);
  EXPECT_TRUE(StageNotes().empty());
  // The screen gone, the same click on open ground walks at once.
  play_->SetShopOpen(false);
  PointAtCell(2, 2, click);
  play_->Update();
  EXPECT_EQ(leader->m_state, MAP_STATE_WALK);
  EXPECT_EQ(leader->m_targetX >> 4, 2);
}

// The pointer's kind is worked out afresh in every update: a pointer that
// left a region's shape, or a map that stopped taking the pointer, shows
// the plain pointer again.
TEST_F(GamePlayInput, ThePointerKindStartsPlainInEveryUpdate) {
  std::string grid = "map 20 10 16\nregions\n";
  for (int r = 0; r < 10; ++r) grid += std::string(r == 1 ? "................1..." : "....................") + "\n";
  grid += "list 1 7\n";
  WriteMap("MAP/s.map", grid);
  EnterPlay();
  CCursor cursor;
  g_cursor = &cursor;
  PointAtCell(16, 1, 0);
  play_->Update();
  EXPECT_EQ(cursor.GetKind(), 7);
  play_->FreezeMap();  // the map step is skipped
  play_->Update();
  EXPECT_EQ(cursor.GetKind(), 0);
  play_->UnfreezeMap();
  play_->Update();
  EXPECT_EQ(cursor.GetKind(), 7);
  g_cursor = nullptr;
}

// A press that a question box or a shop screen took stays theirs while the
// button is held on after they have gone; the next press is the map's.
TEST_F(GamePlayInput, AHeldPressSomethingElseTookWalksNobodyAfterItHasGone) {
  struct Case {
    const char* name;
    void (*take)(CGamePlayProcess&);
    void (*give)(CGamePlayProcess&);
  } cases[] = {
      {"question box", [](CGamePlayProcess& p) { p.LockInput(); }, [](CGamePlayProcess& p) { p.UnlockInput(); }},
      {"shop screen", [](CGamePlayProcess& p) { p.SetShopOpen(true); },
       [](CGamePlayProcess& p) { p.SetShopOpen(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnterPlay();
    CMapObject* leader = world_.GetLeader();
    ASSERT_NE(leader, nullptr);
    c.take(*play_);
    PointAtCell(2, 2, INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN);
    play_->Update();
    c.give(*play_);
    PointAtCell(2, 2, INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_REPEAT);
    for (int i = 0; i < 5; ++i) play_->Update();
    EXPECT_EQ(leader->m_state, MAP_STATE_NONE);
    PointAtCell(2, 2, 0);
    play_->Update();
    PointAtCell(2, 2, INPUT_MOUSE_LEFT | INPUT_MOUSE_LEFT_DOWN);
    play_->Update();
    EXPECT_EQ(leader->m_state, MAP_STATE_WALK);
  }
}

// Esc and a right click open the main menu only when nothing took them. The
// main menu is not built yet, so the toggle is seen through the flag it
// clears when one is already open.
struct GateCase {
  const char* name;
  enum { None, Modal, ModelessReportingEsc, Modeless, Dialogue } opened;
  bool esc;  // else a right click
  bool toggles;
};

class MainMenuGate : public GamePlayInput, public ::testing::WithParamInterface<GateCase> {};

TEST_P(MainMenuGate, OnlyInputNobodyTookTogglesTheMainMenu) {
  const GateCase c = GetParam();
  settingmake::ControlIni ini;
  ini.menus.push_back(menu_template(4, {0, 300, 639, 479}, "0x1",
                                    {item_control(1, 10, 10, 109, 109), item_control(6, 120, 30, 439, 93)}));
  ini.menus.push_back(menu_template(10, {100, 50, 300, 150}, "0x1", {item_control(1, 0, 0, 49, 19, "One")}));
  ini.menus.push_back(menu_template(11, {100, 50, 300, 150}, "0x400", {item_control(1, 0, 0, 49, 19, "One")}));
  dir_.write("setting/control.ini", settingmake::control_ini(ini));
  menus_ = std::make_unique<CMenuManager>();
  ASSERT_TRUE(menus_->Load("setting\\control.ini"));
  g_menuManager = menus_.get();
  settingmake::Message hello;
  hello.sequence = 1;
  hello.text = "Hi";
  dir_.write("setting/message.ini", settingmake::message_ini({hello}));
  ASSERT_TRUE(messages_.Load("setting\\message.ini"));
  g_messageTable = &messages_;
  EnterPlay();
  RecordingListener listener;
  switch (c.opened) {
    case GateCase::None: break;
    case GateCase::Modal: ASSERT_GT(menus_->CreateMenu(10, MENU_MODAL, &listener, 0, 0), 0); break;
    case GateCase::ModelessReportingEsc:
      ASSERT_GT(menus_->CreateMenu(11, MENU_MODELESS, &listener, 0, 0), 0);
      break;
    case GateCase::Modeless: ASSERT_GT(menus_->CreateMenu(10, MENU_MODELESS, &listener, 0, 0), 0); break;
    case GateCase::Dialogue: ASSERT_TRUE(play_->OpenMessage(1)); break;
  }
  play_->SetMainMenuFlag(1);
  // Away from every menu.
  g_nextInput.x = 600;
  g_nextInput.y = 20;
  if (c.esc) {
    g_nextInput.keyBits = INPUT_KEY_ESC | INPUT_KEY_ESC << kInputEdgeShift;
  } else {
    g_nextInput.mouseBits = INPUT_MOUSE_RIGHT | INPUT_MOUSE_RIGHT_DOWN;
  }
  play_->Update();
  EXPECT_EQ(play_->GetMainMenuFlag(), c.toggles ? 0 : 1);
  if (c.opened == GateCase::ModelessReportingEsc) {
    EXPECT_EQ(listener.Events(), std::vector<int32_t>{ME_ESC});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MainMenuGate,
    ::testing::Values(GateCase{"NothingOpenEsc", GateCase::None, true, true},
                      GateCase{"NothingOpenRightClick", GateCase::None, false, true},
                      GateCase{"ModalMenuEsc", GateCase::Modal, true, false},
                      GateCase{"ModalMenuRightClick", GateCase::Modal, false, false},
                      GateCase{"MenuToldOfEsc", GateCase::ModelessReportingEsc, true, false},
                      GateCase{"ModelessMenuMissedByARightClick", GateCase::Modeless, false, true},
                      GateCase{"DialogueEsc", GateCase::Dialogue, true, false},
                      GateCase{"DialogueRightClick", GateCase::Dialogue, false, false}),
    [](const ::testing::TestParamInfo<GateCase>& i) { return std::string(i.param.name); });

// The stage's encounter area is its Type; 999 lets the battle bits of the
// leader's cell choose one of Battle1 to Battle4; 0 means no battle.
TEST_F(GamePlayInput, F8AndTheGroupWordFightInTheStagesEncounterArea) {
  struct Case {
    int32_t type;
    const char* cellFlags;  // of every cell
    int32_t area;           // 0: no fight
  } cases[] = {
      {7, "00", 7},   {7, "10", 7},    {999, "10", 21}, {999, "20", 22},
      {999, "40", 23}, {999, "08", 24}, {999, "00", 0},  {0, "10", 0},
  };
  wnd_ = std::make_unique<CGameWnd>();
  RegisterCheatTable();
  for (const Case& c : cases) {
    std::string grid = "map 20 10 16\nflags hex\n";
    for (int r = 0; r < 10; ++r) {
      for (int col = 0; col < 20; ++col) grid += std::string(c.cellFlags) + " ";
      grid += "\n";
    }
    WriteMap("MAP/s.map", grid);
    dir_.write("setting/stage.ini", "[stage012]\r\nName = S12\r\nJpg = MAP\\s.jpg\r\nZ = MAP\\s.z\r\nMap = MAP\\s.map\r\n"
                                    "Object = MAP\\s.obj\r\nType = " +
                                        std::to_string(c.type) + "\r\nBattle1 = 21\r\nBattle2 = 22\r\n"
                                                                 "Battle3 = 23\r\nBattle4 = 24\r\n");
    for (int word = 0; word < 2; ++word) {
      const char* how = word == 0 ? "F8" : "GROUP";
      play_.reset();
      EnterPlay();
      // The console acts on the current process.
      CProcessManager pm;
      g_processManager = &pm;
      CGamePlayProcess* p = play_.release();
      pm.SetSlot(PROCESS_GAME_PLAY, p);
      pm.SetProcess(PROCESS_GAME_PLAY);
      pm.Switch();
      if (word == 0) {
        wnd_->GetSettings().ClearFlag(GW_CHEAT);
        wnd_->GetSettings().SetFlag(GW_DEBUG);
        ui_input::PressScanCode(66);  // F8
        p->Update();
        ui_input::ClearScanCodes();
      } else {
        wnd_->GetSettings().ClearFlag(GW_DEBUG);
        wnd_->GetSettings().SetFlag(GW_CHEAT);
        for (char ch : std::string("GROUP005")) {
          kbd_set_char(static_cast<unsigned char>(ch));
          keyseq_feed();
        }
      }
      EXPECT_EQ(p->IsFightPending(), c.area != 0) << how << " type " << c.type << " flags " << c.cellFlags;
      if (c.area != 0) {
        EXPECT_EQ(p->GetFightScene(), c.area) << how << " type " << c.type;
      }
      g_processManager = nullptr;
    }
  }
}

}  // namespace
