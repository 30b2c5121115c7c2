// The sample game saved from its main menu and loaded again from the title,
// by the player's own road: keys and clicks through the game-play and title
// processes, the main menu, the save and load screen and the title screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/game_play_process.h"
#include "app/game_window.h"
#include "engine/draw/dlist.h"
#include "engine/files/pak.h"
#include "engine/font/font.h"
#include "engine/input/input.h"
#include "engine/input/keyseq.h"
#include "engine/platform/fs.h"
#include "game/accessors.h"
#include "game/items.h"
#include "game/map_object.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/save_file.h"
#include "game/save_game.h"
#include "game/stage.h"
#include "game/world.h"
#include "tests/app/sample_game_fixture.h"
#include "tests/support/ui_harness.h"
#include "ui/item_screen.h"
#include "ui/magic_screen.h"
#include "ui/main_menu.h"
#include "ui/message_box.h"
#include "ui/save_load_screen.h"
#include "ui/status_screen.h"
#include "ui/system_screen.h"
#include "ui/title_screen.h"
#include "ui/window.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kHerb = MakeItemId(ITEM_KIND_ITEM, 1);
constexpr int32_t kFlag = 4321;
constexpr uint32_t kEsc = INPUT_KEY_ESC | (INPUT_KEY_ESC << kInputEdgeShift);

// What a load must bring back.
struct GameState {
  int32_t stage, x, y, herbs, gold;
  bool flag;
  bool operator==(const GameState&) const = default;
};

class MenuSaveLoad : public SamplePlayFixture {
 protected:
  void Click(int x, int y) {
    Step(ui_input::LeftPress(x, y));
    Step(ui_input::At(x, y));
  }
  template <typename Window>
  Window* Focus() {
    return dynamic_cast<Window*>(GetFocusWindow());
  }
  void SlideOpen(CSlideDialog* dialog) {
    for (int i = 0; i < 60 && dialog->GetState() != SLIDE_OPEN; ++i) Step(ui_input::At(0, 0));
    ASSERT_EQ(dialog->GetState(), SLIDE_OPEN);
  }
  void Answer(bool yes) {
    ASSERT_NE(Focus<CYesNoBox>(), nullptr);
    GetFocusWindow()->OnCommand(yes ? CMD_YES : CMD_NO);
    Step(ui_input::At(0, 0));
  }
  std::string FocusText() {
    auto* box = Focus<CMessageBox>();
    return box && box->GetText() ? box->GetText() : "";
  }
  GameState State() {
    CWorld* world = GetWorld();
    CMapObject* leader = world->GetLeader();
    return {GetCurrentMap() ? GetCurrentMap()->GetStageNumber() : -1,
            leader ? leader->m_x >> 16 : -1,
            leader ? leader->m_y >> 16 : -1,
            GetParty()->CountItem(kHerb),
            GetParty()->GetGold(),
            world->GetFlag(kFlag)};
  }
  void Change(int dx, int herbs, int gold, bool flag) {
    GetWorld()->GetLeader()->m_x += dx << 16;
    for (int i = 0; i < herbs; ++i) GetParty()->AddItem(kHerb);
    GetParty()->SetGold(gold);
    GetWorld()->SetFlag(kFlag, flag);
  }
  // The main menu opened by Esc on the map, fully open.
  CMainMenu* OpenMenu() {
    Step(ui_input::Keys(kEsc));
    CMainMenu* menu = Focus<CMainMenu>();
    EXPECT_NE(menu, nullptr);
    if (menu) SlideOpen(menu);
    Step(ui_input::At(0, 0));  // the first update fully open covers the map
    return menu;
  }
  std::string Slot(int n) {
    char name[32];
    snprintf(name, sizeof name, "Saves\\SV%02d.SAV", n);
    std::ifstream in(os_resolve_path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteSlot(int n, const std::string& bytes) {
    char name[32];
    snprintf(name, sizeof name, "Saves\\SV%02d.SAV", n);
    std::ofstream out(os_resolve_path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
};

// The sample's layouts place the main menu's save (440, 412)-(540, 436),
// load beside it and quit at (200, 446); the save and load screen's rows at
// y 36, 186 and 334 with scrolling down at (610, 384); the title's load
// button at (260, 330).
TEST_F(MenuSaveLoad, SavedFromTheMenuIntoSlotThreeAndLoadedFromTheTitle) {
  ASSERT_EQ(GetProcessManager()->GetCurrentNumber(), PROCESS_GAME_PLAY);
  ASSERT_NE(GetWorld()->GetLeader(), nullptr);
  ASSERT_TRUE(SaveGame(1));
  ASSERT_TRUE(SaveGame(2));
  Change(24, 3, 777, true);
  const GameState saved = State();

  // Save: the main menu, its save screen, the new-save row below slots 1, 2.
  CMainMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetCurrentMap()->m_backgroundHidden, 1);
  Click(490, 424);
  auto* saves = Focus<CSaveLoadScreen>();
  ASSERT_NE(saves, nullptr);
  SlideOpen(saves);
  ASSERT_EQ(saves->GetCount(), 3);
  const int32_t seconds = GetWorld()->m_clockSeconds;
  Click(300, 350);
  SaveHeader header{};
  ASSERT_TRUE(ReadSaveHeader(&header, 3));
  EXPECT_STREQ(header.stageName, GetCurrentMap()->m_name);
  EXPECT_EQ(header.playSeconds, seconds);

  // Play on, then quit to the title through the menu.
  Change(40, 2, 5, false);
  ASSERT_NE(State(), saved);
  for (int i = 0; i < 200 && Focus<CMainMenu>() != menu; ++i) Step(ui_input::Keys(i % 2 ? kEsc : 0));
  ASSERT_EQ(Focus<CMainMenu>(), menu);  // the box and the save screen went
  Click(234, 458);
  Answer(true);
  ASSERT_EQ(GetProcessManager()->GetCurrentNumber(), PROCESS_TITLE);

  // Load from the title: the slot list shows slot 3 with its thumbnail, the
  // header's place and time.
  auto* title = Focus<CTitleScreen>();
  ASSERT_NE(title, nullptr);
  for (int i = 0; i < 400 && title->GetPhase() != TITLE_FINISHED; ++i) Step(ui_input::At(0, 0));
  Click(320, 342);
  auto* loads = Focus<CSaveLoadScreen>();
  ASSERT_NE(loads, nullptr);
  SlideOpen(loads);
  ASSERT_EQ(loads->GetCount(), 3);
  const SaveSlotEntry* row = loads->GetRow(2);
  ASSERT_EQ(row->slot, 3);
  EXPECT_STREQ(row->placeName, header.stageName);
  EXPECT_EQ(row->playSeconds, seconds);
  ASSERT_NE(row->thumbnail, nullptr);
  // The map's picture under the menu, not a black screen with sprites.
  const uint16_t* thumb = row->thumbnail.get();
  const auto lit = std::count_if(thumb, thumb + kSaveThumbWidth * kSaveThumbHeight, [](uint16_t p) { return p; });
  EXPECT_GT(lit, kSaveThumbWidth * kSaveThumbHeight / 2);
  bool thumbnailDrawn = false;
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
    if (d.kind == DK_IMAGE && d.image == thumb) thumbnailDrawn = true;
  EXPECT_TRUE(thumbnailDrawn);
  Click(300, 350);
  Answer(true);
  EXPECT_EQ(GetProcessManager()->GetCurrentNumber(), PROCESS_GAME_PLAY);
  Steps(10);
  EXPECT_EQ(State(), saved);

  // A slot cut after its header still lists but does not load, and the game
  // goes on as it was; one whose header is damaged is not listed at all.
  const std::string good = Slot(3);
  WriteSlot(4, good.substr(0, good.size() / 2));
  std::string badHeader = good;
  badHeader[0] = 'X';
  WriteSlot(5, badHeader);
  Change(8, 1, 3, true);
  const GameState before = State();
  menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  Click(590, 424);
  loads = Focus<CSaveLoadScreen>();
  ASSERT_NE(loads, nullptr);
  SlideOpen(loads);
  ASSERT_EQ(loads->GetCount(), 4);
  EXPECT_EQ(loads->GetRow(3)->slot, 4);
  // The list opens where the last load left it; one row down shows slot 4.
  ASSERT_EQ(loads->GetFirstRow(), 0);
  Click(618, 392);
  ASSERT_EQ(loads->GetFirstRow(), 1);
  Click(300, 350);
  Answer(true);
  EXPECT_EQ(FocusText(), "\xC5\xAA\xC0\xC9\xA5\xA2\xB1\xD1");  // the load failed
  Steps(5);
  EXPECT_EQ(State(), before);
  EXPECT_FALSE(loads->IsClosed());
  EXPECT_EQ(GetProcessManager()->GetCurrentNumber(), PROCESS_GAME_PLAY);
}

// Each of the menu's doors opens its screen over the sample's menu, and the
// screen's Esc slides it away back to the menu.
TEST_F(MenuSaveLoad, EachScreenOfTheMenuOpensOverItAndClosesBackToIt) {
  CMainMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  struct Door {
    int32_t command;
    bool (*isScreen)(CWindow*);
  } doors[] = {
      {800, [](CWindow* w) { return dynamic_cast<CItemScreen*>(w) != nullptr; }},
      {801, [](CWindow* w) { return dynamic_cast<CMagicScreen*>(w) != nullptr; }},
      {802, [](CWindow* w) { return dynamic_cast<CStatusScreen*>(w) != nullptr; }},
      {806, [](CWindow* w) { return dynamic_cast<CSystemScreen*>(w) != nullptr; }},
  };
  for (const Door& door : doors) {
    menu->OnCommand(door.command);
    Step(ui_input::At(0, 0));
    auto* screen = dynamic_cast<CSlideDialog*>(GetFocusWindow());
    ASSERT_TRUE(screen && door.isScreen(screen)) << door.command;
    SlideOpen(screen);
    for (int i = 0; i < 200 && Focus<CMainMenu>() != menu; ++i) Step(ui_input::Keys(i % 2 ? kEsc : 0));
    ASSERT_EQ(Focus<CMainMenu>(), menu) << door.command;
  }
}

}  // namespace
