// The main menu over the map: opening from the game-play process and from a
// shop, the page fade, dragging party rows, its texts and the quit question.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/input/input.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/character.h"
#include "app/game_play_process.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/stage.h"
#include "game/tables_world.h"
#include "game/world.h"
#include "tests/support/ui_harness.h"
#include "tools/shpmake/shpmake.h"
#include "ui/main_menu.h"
#include "ui/message_box.h"
#include "ui/save_load_screen.h"

namespace {

using settingmake::Control;
using settingmake::ControlIni;
using settingmake::Menu;

Control control(int id, int x, int y, int w, int h, bool own = true, const char* text = "") {
  Control c;
  c.id = std::to_string(id);
  c.text = text;
  c.x1 = x;
  c.y1 = y;
  c.x2 = x + w;
  c.y2 = y + h;
  // The controls the menu draws itself are skipped by the form.
  if (own) c.flags = "0x80000000";
  return c;
}

// Rows of party slots: six, one above the other on the left; faces in the
// party column; on page 1 the rows are grabbed by the faces instead.
constexpr int kRowX = 20, kRowY = 10, kRowH = 70;
constexpr int kFaceX = 340;
int row_y(int slot) { return kRowY + kRowH * slot; }

// Layouts 8 and 18 are full-screen ones at (0, 0), as the menu's row hit
// test needs; 13 and 14 are the message and question boxes.
ControlIni menu_templates() {
  ControlIni ini;
  for (const char* id : {"8", "18"}) {
    Menu m;
    m.id = id;
    m.range = {{0, 0, 640, 480}};
    m.controls = {control(807, 500, 300, 100, 24, false, "Quit"), control(830, 500, 340, 60, 24, false, "P1"),
                  control(831, 570, 340, 60, 24, false, "P2")};
    for (int s = 0; s < 6; ++s) {
      m.controls.push_back(control(808 + s, kRowX, row_y(s), 200, kRowH));
      m.controls.push_back(control(815 + s, kFaceX, row_y(s), 64, 64));
      m.controls.push_back(control(832 + s, kRowX, row_y(s), 200, kRowH));
      m.controls.push_back(control(838 + s, kFaceX, row_y(s), 64, 64));
    }
    for (const Control& c : {control(823, 500, 400, 120, 16), control(824, 500, 420, 140, 16),
                             control(804, 500, 200, 100, 24), control(805, 500, 230, 100, 24),
                             control(825, 500, 260, 100, 24), control(826, 500, 280, 100, 24),
                             control(844, 0, 0, 640, 440)})
      m.controls.push_back(c);
    ini.menus.push_back(m);
  }
  Menu box;
  box.id = "13";
  box.range = {{200, 150, 460, 250}};
  box.controls = {control(1300, 10, 10, 240, 80)};
  Menu ask = box;
  ask.id = "14";
  ask.controls = {control(1400, 10, 10, 240, 70), control(1431, 40, 80, 40, 20, false, "Yes"),
                  control(1432, 160, 80, 40, 20, false, "No")};
  ini.menus.insert(ini.menus.end(), {box, ask});
  return ini;
}

class MainMenus : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    LoadControls(menu_templates());
    for (int c = 1; c <= 6; ++c) {
      shpmake::Picture p;
      p.width = 32;
      p.height = 20;
      p.pixels.assign(32u * 20u, static_cast<uint16_t>(0x1000 * c));
      std::vector<uint8_t> bytes = shpmake::write_shp(p, 0xF81F, 0, 0);
      dir_.write("SHAPE/face/face0" + std::to_string(c) + "m.SHP", std::string(bytes.begin(), bytes.end()));
      dir_.write("SHAPE/menu/name0" + std::to_string(c) + ".SHP", std::string(bytes.begin(), bytes.end()));
    }
    MakeShapes({{"dot", 1, 1}});
    g_screenWidth = 640;
    g_screenHeight = 480;
    std::map<int, std::string> texts;
    for (int i = 0; i < 10; ++i) texts[58 + i] = std::string(1, static_cast<char>('A' + i));
    for (int n : {68, 94, 112, 113, 114, 116, 117}) texts[n] = "s" + std::to_string(n);
    dir_.write("setting/strings.ini", settingmake::strings_ini(200, texts));
    ASSERT_TRUE(strings_.Load("setting\\strings.ini", nullptr));
    g_stringTable = &strings_;
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    g_world = &world_;
    SetCurrentMap(&stage_);
    manager_ = std::make_unique<CProcessManager>();
    ASSERT_TRUE(manager_->Init());
    g_processManager = manager_.get();
    play_ = std::make_unique<CGamePlayProcess>();
    play_->ClearInputLock();
    SetSaveListFirstRow(-1);
  }
  void TearDown() override {
    CloseAllWindows();
    ui_step(ui_input::At(0, 0));
    play_.reset();
    g_processManager = nullptr;
    manager_.reset();
    SetCurrentMap(nullptr);
    g_world = nullptr;
    g_playerData = nullptr;
    g_stringTable = nullptr;
    g_screenWidth = g_screenHeight = 0;
    UiFixture::TearDown();
  }
  CMainMenu* OpenFromProcess() {
    play_->ToggleMainMenu();
    return play_->GetMainMenu();
  }
  // Puts character slots[s] (or nobody for -1) into party slot s.
  void Slots(std::vector<int32_t> slots) {
    for (int32_t c = 0; c < 6; ++c) party_->Leave(c);
    slots.resize(6, -1);
    for (int32_t c : slots)
      if (c >= 0) party_->Join(c);
    for (int32_t s = 0; s < 6; ++s) {
      if (slots[s] < 0) continue;
      for (int32_t at = 0; at < 6; ++at)
        if (party_->GetPartyMember(at) == slots[s]) party_->SwapPartySlots(at, s);
    }
    ASSERT_EQ(Slots(), slots);
  }
  std::vector<int32_t> Slots() const {
    std::vector<int32_t> v;
    for (int32_t s = 0; s < 6; ++s) v.push_back(party_->GetPartyMember(s));
    return v;
  }
  void OpenFully(CMainMenu* menu) {
    for (int i = 0; i < 60 && menu->GetState() != SLIDE_OPEN; ++i) ui_step(ui_input::At(0, 0));
    ASSERT_EQ(menu->GetState(), SLIDE_OPEN);
  }
  void StepUntilGone() {
    for (int i = 0; i < 60 && HasFocusWindow(); ++i) ui_step(ui_input::At(0, 0));
  }
  std::string FocusText() {
    auto* box = dynamic_cast<CMessageBox*>(GetFocusWindow());
    return box ? box->GetText() : "";
  }
  // The one-byte text drawn in a colour on a line from x on, as the glyphs of
  // this frame show it (blanks draw nothing and come back as spaces).
  std::string TextAt(int x, int y, uint16_t colour, int columns = 24) {
    std::string text(static_cast<size_t>(columns), ' ');
    for (const QueuedDraw& g : queued_glyphs(kWindowLayer, colour)) {
      if (g.y != y || g.x < x || (g.x - x) % 8 || (g.x - x) / 8 >= columns) continue;
      text[static_cast<size_t>((g.x - x) / 8)] = static_cast<char>(g.glyph);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  CStringTable strings_;
  std::unique_ptr<CPlayerData> party_;
  CWorld world_;
  CStage stage_;
  std::unique_ptr<CProcessManager> manager_;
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
    EXPECT_FALSE(play_->IsInputLocked());
    EXPECT_EQ(manager_->GetRequested(), manager_->GetProcess(PROCESS_TITLE));
  }
}

}  // namespace
