// The main menu over the map: opened as the game-play process opens it and
// from a shop, the page fade, dragging party rows, its texts and the quit
// question. The process's own side is tests/app/main_menu_process_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/input/input.h"
#include "game/character.h"
#include "tests/ui/main_menu_fixture.h"

namespace {

class MainMenus : public MainMenusFixture {};

TEST_F(MainMenus, FromAShopSavingAndLoadingAreGreyAndDoNothing) {
  auto* shop = new CSlideDialog;  // stands in for the shop screen
  shop->Open(nullptr, 99, 0);
  auto* menu = new CMainMenu;
  menu->SetOpenedFromShop(1);
  ASSERT_TRUE(menu->Open(static_cast<CWindow*>(shop), 8, SLIDE_BOTH));
  ui_step(ui_input::At(0, 0));
  EXPECT_FALSE(shop->IsHidden());  // shown while the menu slides
  OpenFully(menu);
  ui_step(ui_input::At(510, 205));  // over the save label
  EXPECT_TRUE(shop->IsHidden());
  EXPECT_EQ(TextAt(512, 206, 0x8410), "s112");
  EXPECT_EQ(TextAt(512, 236, 0x8410), "s113");
  EXPECT_EQ(TextAt(512, 206, 0x27FF), "");
  for (int32_t id : {MAIN_MENU_SAVE, MAIN_MENU_LOAD}) {
    menu->OnCommand(id);
    EXPECT_EQ(GetFocusWindow(), menu) << id;
    EXPECT_EQ(GetOpenWindowCount(), 2) << id;
  }
  menu->Cancel();
  ui_step(ui_input::At(0, 0));
  EXPECT_FALSE(shop->IsHidden());
  StepUntilGone();
  EXPECT_EQ(GetFocusWindow(), shop);
  shop->Close();

  // Not from a shop: the labels are live, the hovered one lit; without any
  // save the load screen cannot open and says so, the save screen opens.
  menu = OpenFromProcess();
  OpenFully(menu);
  ui_step(ui_input::At(510, 205));
  EXPECT_EQ(TextAt(512, 206, 0x27FF), "s112");
  EXPECT_EQ(TextAt(512, 236, 0xFFFF), "s113");
  menu->OnCommand(MAIN_MENU_LOAD);
  EXPECT_EQ(FocusText(), "s68");
  EXPECT_EQ(GetOpenWindowCount(), 2);  // the menu and the box
  GetFocusWindow()->Close();
  menu->OnCommand(MAIN_MENU_SAVE);
  EXPECT_NE(dynamic_cast<CSaveLoadScreen*>(GetFocusWindow()), nullptr);
}

TEST_F(MainMenus, APageChangeFadesTheOldColumnInFifteenFramesWithoutDrifting) {
  Slots({0, 1, 2, 3});
  CMainMenu* menu = OpenFromProcess();
  OpenFully(menu);
  auto oldColumn = [] { return queued_draws(kWindowLayer + 1, kWindowLayer + 1); };
  menu->OnCommand(MAIN_MENU_PAGE0);  // already there
  ui_step(ui_input::At(0, 0));
  EXPECT_FALSE(menu->IsFading());
  EXPECT_TRUE(oldColumn().empty());
  // The face of slot 3 shows only on page 1.
  auto faceOfSlot3 = [] {
    for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
      if (d.x == kFaceX && d.y == row_y(3)) return true;
    return false;
  };
  EXPECT_FALSE(faceOfSlot3());

  menu->OnCommand(MAIN_MENU_PAGE1);
  ui_step(ui_input::At(0, 0));  // the capture: page 0 still shows
  EXPECT_TRUE(menu->IsFading());
  EXPECT_EQ(menu->GetPage(), 0);
  EXPECT_TRUE(oldColumn().empty());
  std::vector<QueuedDraw> frames;
  for (int i = 0; i < 40 && menu->IsFading(); ++i) {
    ui_step(ui_input::At(0, 0));
    EXPECT_EQ(menu->GetPage(), 1);
    for (const QueuedDraw& d : oldColumn()) frames.push_back(d);
  }
  ASSERT_EQ(frames.size(), 15u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].kind, DK_ALPHA);
    EXPECT_EQ(frames[i].param & 0xFFFF, 30u - 2u * i);
    EXPECT_EQ(frames[i].x, 0);
    EXPECT_EQ(frames[i].y, 0);
    // Only inside the party column.
    EXPECT_EQ(frames[i].clipLeft, 308);
    EXPECT_EQ(frames[i].clipTop, 0);
    EXPECT_EQ(frames[i].clipRight, 308 + 124);
    EXPECT_EQ(frames[i].clipBottom, 435);
  }
  EXPECT_TRUE(faceOfSlot3());
  menu->OnCommand(MAIN_MENU_PAGE1);
  ui_step(ui_input::At(0, 0));
  EXPECT_FALSE(menu->IsFading());
}

TEST_F(MainMenus, DraggingRowsSwapsSlotsButNeverLeavesTheFrontEmpty) {
  const int kOutside = 300;  // inside the drop area, on no row
  const struct {
    std::vector<int32_t> before;
    int32_t grab, drop;  // slots; -1 drops beside the rows
    std::vector<int32_t> after;
    bool refused;
  } cases[] = {
      {{0, 1, 2}, 0, 2, {2, 1, 0, -1, -1, -1}, false},
      {{0, -1, -1, -1, 4}, 0, 4, {4, -1, -1, -1, 0, -1}, false},   // onto a member: exchanged
      {{0, -1, -1, -1, -1}, 0, 4, {0, -1, -1, -1, -1, -1}, true},  // the front would be empty
      {{0, 1}, 1, 5, {0, -1, -1, -1, -1, 1}, false},
      {{0, 1}, 0, -1, {0, 1, -1, -1, -1, -1}, false},
  };
  CMainMenu* menu = OpenFromProcess();
  OpenFully(menu);
  for (const auto& c : cases) {
    Slots(c.before);
    ui_step(ui_input::LeftPress(kRowX + 5, row_y(c.grab) + 5));
    ASSERT_TRUE(IsWindowDragActive());
    ui_step(ui_input::LeftHeld(kRowX + 5, 200));
    const int dropY = c.drop < 0 ? 5 : row_y(c.drop) + 5;
    ui_step(ui_input::At(c.drop < 0 ? kOutside : kRowX + 5, dropY));
    EXPECT_FALSE(IsWindowDragActive());
    EXPECT_EQ(Slots(), c.after) << c.grab << " to " << c.drop;
    EXPECT_EQ(FocusText(), c.refused ? "s114" : "") << c.grab << " to " << c.drop;
    if (c.refused) GetFocusWindow()->Close();
  }
  // The face under the pointer goes with the drag, centred on it.
  Slots({0, 1});
  ui_step(ui_input::LeftPress(kRowX + 5, row_y(1) + 5));
  ui_step(ui_input::LeftHeld(100, 100));
  input_set_mouse_pos(100, 100);  // where the engine saw the pointer last
  ui_draw();
  bool centred = false;
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
    if (d.x == 100 - 16 && d.y == 100 - 10) centred = true;
  EXPECT_TRUE(centred);
  ui_step(ui_input::At(kOutside, 5));

  // A press on an empty row starts nothing; on page 1 rows are grabbed by
  // their faces.
  ui_step(ui_input::LeftPress(kRowX + 5, row_y(3) + 5));
  EXPECT_FALSE(IsWindowDragActive());
  menu->OnCommand(MAIN_MENU_PAGE1);
  for (int i = 0; i < 20; ++i) ui_step(ui_input::At(0, 0));
  ASSERT_EQ(menu->GetPage(), 1);
  EXPECT_EQ(menu->HitPartyRow(kRowX + 5, row_y(1) + 5), -1);
  EXPECT_EQ(menu->HitPartyRow(kFaceX + 5, row_y(1) + 5), 1);
  // Nor does a press while the menu slides shut.
  menu->Cancel();
  ui_step(ui_input::LeftPress(kFaceX + 5, row_y(0) + 5));
  EXPECT_FALSE(IsWindowDragActive());
}

TEST_F(MainMenus, RowsGoldAndTimeShowTheParty) {
  Slots({0, -1, 2});
  CCharacter* hero = party_->GetCharacter(0);
  hero->m_level = 7;
  hero->m_hp = 35;
  hero->m_maxHP = 120;
  hero->m_mp = 4;
  hero->m_maxMP = 9;
  hero->m_status = (1u << 0) | (1u << 3);
  party_->SetGold(1234);
  const struct {
    int32_t seconds;
    const char* text;
  } times[] = {{3725, "Time  01:02:05"}, {100 * 3600 + 59, "Time  100:00:59"}, {1000 * 3600, "Time  1000:00:00"}};
  CMainMenu* menu = OpenFromProcess();
  OpenFully(menu);
  for (const auto& t : times) {
    world_.m_clockSeconds = t.seconds;
    ui_step(ui_input::At(0, 0));
    EXPECT_EQ(TextAt(500, 420, 0xFFFF), t.text);
  }
  EXPECT_EQ(TextAt(500, 400, 0xFFFF), "Gold  1234");
  EXPECT_EQ(TextAt(kRowX + 8, row_y(0) + 30, 0xFFFF), "Lv. 07");
  EXPECT_EQ(TextAt(kRowX + 8, row_y(0) + 97, 0xFFFF), "HP  35/ 120");
  EXPECT_EQ(TextAt(kRowX + 8, row_y(0) + 113, 0xFFFF), "MP  4/ 9");
  // Every mark in grey, the set ones again lit: mark i at column i mod 2,
  // line i div 2.
  const int markX = kRowX + 150, markY = row_y(0) + 30;
  EXPECT_EQ(TextAt(markX, markY, 0x8410, 4), "A  B");
  EXPECT_EQ(TextAt(markX, markY + 20, 0x8410, 4), "C  D");
  EXPECT_EQ(TextAt(markX, markY, 0x27FF, 4), "A");
  EXPECT_EQ(TextAt(markX, markY + 20, 0x27FF, 4), "   D");
  // An empty slot draws no row.
  EXPECT_EQ(TextAt(kRowX + 8, row_y(1) + 30, 0xFFFF), "");
  // No stage allows the aircraft: its labels are grey and it runs nothing.
  EXPECT_EQ(TextAt(512, 266, 0x8410), "s116");
  EXPECT_EQ(TextAt(512, 286, 0x8410), "s117");
  menu->OnCommand(MAIN_MENU_LAUNCH);
  menu->OnCommand(MAIN_MENU_LAND);
  EXPECT_TRUE(services_->scripts.empty());
}

TEST_F(MainMenus, QuittingClosesTheMenuAndAsksForTheTitle) {
  for (bool yes : {false, true}) {
    CMainMenu* menu = OpenFromProcess();
    if (!yes) OpenFully(menu);
    menu->OnCommand(MAIN_MENU_QUIT);
    EXPECT_EQ(FocusText(), "s94");
    GetFocusWindow()->OnCommand(yes ? CMD_YES : CMD_NO);
    ui_step(ui_input::At(0, 0));
    if (!yes) {
      EXPECT_EQ(GetFocusWindow(), menu);
      EXPECT_EQ(manager_->GetRequested(), nullptr);
      menu->Close();
      continue;
    }
    EXPECT_FALSE(HasFocusWindow());
    EXPECT_EQ(owner_.open, 0);  // both menus told their owner they went
    EXPECT_EQ(manager_->GetRequested(), manager_->GetProcess(PROCESS_TITLE));
  }
}

}  // namespace
