// The item screen and its party panel over the party's own data tables and a
// full-screen layout 6 written by settingmake: using, equipping and taking
// off by click and by drop, the category lists, paging and the differences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "app/script_system.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/game/scoped_settings.h"
#include "tests/ui/menu_test_util.h"
#include "ui/item_screen.h"
#include "tools/shpmake/shpmake.h"
#include "ui/item_use_panel.h"

namespace {

using namespace ui_input;

constexpr int32_t kSword = MakeItemId(ITEM_KIND_WEAPON, 1);
constexpr int32_t kGreatsword = MakeItemId(ITEM_KIND_WEAPON, 2);
constexpr int32_t kMail = MakeItemId(ITEM_KIND_THING, 1);
constexpr int32_t kPlate = MakeItemId(ITEM_KIND_THING, 2);
constexpr int32_t kBuckler = MakeItemId(ITEM_KIND_THING, 3);
constexpr int32_t kCap = MakeItemId(ITEM_KIND_THING, 4);
constexpr int32_t kHelm = MakeItemId(ITEM_KIND_THING, 5);
constexpr int32_t kRing = MakeItemId(ITEM_KIND_THING, 6);
constexpr int32_t kBand = MakeItemId(ITEM_KIND_THING, 7);
constexpr int32_t kRobe = MakeItemId(ITEM_KIND_THING, 8);
constexpr int32_t kHerb = MakeItemId(ITEM_KIND_ITEM, 1);
constexpr int32_t kTonic = MakeItemId(ITEM_KIND_ITEM, 2);
constexpr int32_t kKey = MakeItemId(ITEM_KIND_ITEM, 3);
constexpr int32_t kFire = MakeItemId(ITEM_KIND_MAGIC_BALL, 1);
constexpr int32_t kTome = MakeItemId(ITEM_KIND_MAGIC_BOOK, 1);
constexpr int32_t kCodex = MakeItemId(ITEM_KIND_MAGIC_BOOK, 2);
constexpr int32_t kFiller = 100;  // items 100 on fill the inventory

// Layout 6 at (0, 0): control 600 + i at index i. The screen's own widgets
// sit on controls forms skip; only the member buttons are form buttons.
constexpr int32_t kListX = 40, kListY = 60, kPanelX = 340, kPanelY = 60;
int32_t ListRowY(int32_t row) { return kListY + 30 * row + 5; }
int32_t SlotRowY(int32_t slot) { return kPanelY + 144 + 24 * slot + 5; }
constexpr int32_t kUseX = kPanelX + 20, kUseY = kPanelY + 20;
const int32_t kCategoryIcons[] = {2, 11, 14, 13, 15, 18, 20, 16, 17};

settingmake::ControlIni ItemLayout() {
  std::vector<settingmake::Control> controls;
  auto add = [&](int id, int x1, int y1, int x2, int y2, int icon = 0, bool form = false) {
    settingmake::Control c = item_control(id, x1, y1, x2, y2, "", icon);
    if (!form) c.flags = "0x80000000";
    controls.push_back(c);
  };
  add(600, 300, kListY, 324, 420);
  add(601, kListX, kListY, 296, 420);
  add(602, 20, 448, 620, 472);
  add(603, kPanelX, kPanelY, 630, 410);
  add(604, 0, 0, 0, 0);
  add(605, 0, 0, 0, 0);
  for (int s = 0; s < 7; ++s) add(606 + s, kPanelX, kPanelY + 144 + 24 * s, kPanelX + 150, kPanelY + 168 + 24 * s);
  for (int k = 0; k < 9; ++k) add(613 + k, 20 + 36 * k, 10, 52 + 36 * k, 46, kCategoryIcons[k]);
  add(622, kPanelX, 420, kPanelX + 40, 444, 0, true);
  add(623, 590, 420, 630, 444, 0, true);
  add(624, kPanelX, kPanelY, kPanelX + 100, kPanelY + 70);
  add(625, 350, 10, 382, 46);
  settingmake::ControlIni ini;
  ini.menus.push_back(menu_template(6, {0, 0, 640, 480}, "", controls));
  return ini;
}

std::vector<std::string> TableLines() {
  std::vector<std::string> lines = {
      "[WEAPON]", "Sequence = 1", "Name = Sword", "Job = 0x3F", "Icon = 2", "Attack = 10", "React = 1",
      "[WEAPON]", "Sequence = 2", "Name = Greatsword", "Job = 0x3F", "Icon = 3", "Attack = 25", "Special = 1",
      "[THING]", "Sequence = 1", "Name = Mail", "Job = 0x3F", "Icon = 14", "Pos = 2", "HP = 50", "Defense = 7",
      "[THING]", "Sequence = 2", "Name = Plate", "Job = 0x3F", "Icon = 14", "Pos = 2", "HP = 20", "Defense = 12",
      "[THING]", "Sequence = 3", "Name = Buckler", "Job = 0x3F", "Icon = 13", "Pos = 8", "Defense = 4",
      "[THING]", "Sequence = 4", "Name = Cap", "Job = 0x3F", "Icon = 15", "Pos = 1", "Defense = 2",
      "MagicDefense = 1",
      "[THING]", "Sequence = 5", "Name = Helm", "Job = 0x3F", "Icon = 15", "Pos = 1", "Defense = 5", "MP = 4",
      "[THING]", "Sequence = 6", "Name = Ring", "Job = 0x3F", "Icon = 11", "Pos = 0x20", "React = 2",
      "[THING]", "Sequence = 7", "Name = Band", "Job = 0x3F", "Icon = 12", "Pos = 0x20", "React = 3",
      "[THING]", "Sequence = 8", "Name = Robe", "Job = 0x02", "Icon = 14", "Pos = 2", "Defense = 1",
      "[ITEM]", "Sequence = 1", "Name = Herb", "Icon = 18", "HP = 50", "Time = 1", "Sort = 20",
      "[ITEM]", "Sequence = 2", "Name = Tonic", "Icon = 19", "Time = 2", "Sort = 10",
      "[ITEM]", "Sequence = 3", "Name = Key", "Icon = 16",
      "[MAGICBALL]", "Sequence = 1", "Name = Fire", "Icon = 20",
      "[MAGICBOOK]", "Sequence = 1", "Name = Tome", "Icon = 20", "Write = 3",
      "[MAGICBOOK]", "Sequence = 2", "Name = Codex", "Icon = 20", "Write = 2",
      "[MISC]", "Max = 256", "String = 1 Head", "String = 2 Body", "String = 3 Arms", "String = 4 Shld",
      "String = 5 Feet", "String = 6 Acc1", "String = 7 Acc2", "String = 10 none", "String = 11 Atk",
      "String = 12 Def", "String = 13 MAt", "String = 14 MDf", "String = 15 Rct", "String = 102 Stays",
      "String = 212 +%d", "String = 213 -%d",
  };
  for (int32_t i = 0; i < 512; ++i)
    for (const std::string& l : {std::string("[ITEM]"), "Sequence = " + std::to_string(kFiller + i), std::string("Name = F")})
      lines.push_back(l);
  return lines;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class ItemScreen : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    LoadControls(ItemLayout());
    // The highlight bar the flash stretches over a slot.
    shpmake::Picture bar;
    bar.width = 100;
    bar.height = 8;
    bar.pixels.assign(800, 0x7BEF);
    const std::vector<uint8_t> bytes = shpmake::write_shp(bar, 0xF81F, 0, 0);
    dir_.write("SHAPE/menu/bar.SHP", std::string(bytes.begin(), bytes.end()));
    MakeShapes({{"dot", 1, 1}});
    g_screenWidth = 640;
    g_screenHeight = 480;
    dir_.write("t.ini", Crlf(TableLines()));
    ASSERT_TRUE(weapons_.Load("t.ini"));
    ASSERT_TRUE(things_.Load("t.ini"));
    ASSERT_TRUE(items_.Load("t.ini"));
    ASSERT_TRUE(balls_.Load("t.ini"));
    ASSERT_TRUE(books_.Load("t.ini"));
    ASSERT_TRUE(strings_.Load("t.ini", nullptr));
    g_weaponTable = &weapons_;
    g_thingTable = &things_;
    g_itemTable = &items_;
    g_magicBallTable = &balls_;
    g_magicBookTable = &books_;
    g_stringTable = &strings_;
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    leader_ = party_->GetCharacter(0);
    leader_->m_maxHP = 100;
    leader_->m_hp = 30;
  }
  void TearDown() override {
    CloseAllWindows();
    ui_step(At(0, 0));
    g_playerData = nullptr;
    party_.reset();
    g_weaponTable = nullptr;
    g_thingTable = nullptr;
    g_itemTable = nullptr;
    g_magicBallTable = nullptr;
    g_magicBookTable = nullptr;
    g_stringTable = nullptr;
    g_screenWidth = g_screenHeight = 0;
    UiFixture::TearDown();
  }

  // Opened as the main menu opens it, then stepped until fully open.
  CItemScreen* Open() {
    auto* screen = new CItemScreen;
    EXPECT_TRUE(screen->Open(nullptr, 6, 1));
    for (int i = 0; i < 60 && screen->GetState() != SLIDE_OPEN; ++i) ui_step(At(0, 0));
    EXPECT_EQ(screen->GetState(), SLIDE_OPEN);
    return screen;
  }
  // The item ids of the list's rows, in order.
  std::vector<int32_t> Rows(CItemScreen* screen) {
    std::vector<int32_t> ids;
    CItemListWidget* list = screen->GetList();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const uintptr_t word = list->GetItem(i);
      ids.push_back(word >= kItemRowMagicObject ? static_cast<int32_t>(word)
                                                : party_->GetItemIdAt(static_cast<int32_t>(word)));
    }
    return ids;
  }
  int32_t RowOf(CItemScreen* screen, int32_t item) {
    const std::vector<int32_t> ids = Rows(screen);
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == item) return static_cast<int32_t>(i);
    return -1;
  }
  // Shows the category whose button lists the item and clicks its row.
  void ClickItem(CItemScreen* screen, int32_t category, int32_t item) {
    screen->OnCommand(613 + category);
    const int32_t row = RowOf(screen, item);
    ASSERT_GE(row, 0) << item;
    ui_step(LeftPress(kListX + 20, ListRowY(row)));
  }
  void Drop(int32_t item, int32_t x, int32_t y) {
    BeginWindowDrag(nullptr, 0x10000, static_cast<uintptr_t>(item));
    ui_step(At(x, y));
    EXPECT_FALSE(IsWindowDragActive());
  }
  struct Figures {
    int32_t maxHP, hp, attack, defense, magicDefense, react;
    bool operator==(const Figures&) const = default;
  };
  Figures Of(const CCharacter* c) const {
    return {c->m_maxHP, c->m_hp, c->m_attack, c->m_defense, c->m_magicDefense, c->m_react};
  }

  CWeaponTable weapons_;
  CThingTable things_;
  CItemTable items_;
  CMagicBallTable balls_;
  CMagicBookTable books_;
  CStringTable strings_;
  std::unique_ptr<CPlayerData> party_;
  CCharacter* leader_ = nullptr;
};

// Category buttons by their place: 0 weapons, 1 accessories, 2 armour,
// 3 shields, 4 helmets, 5 items, 6 magic, 7 keys, 8 others.
enum { kWeapons = 0, kAccessories = 1, kArmour = 2, kShields = 3, kHelmets = 4, kItems = 5, kMagic = 6, kKeys = 7 };

class ItemScripts : public ItemScreen {
 protected:
  void SetUp() override {
    ItemScreen::SetUp();
    ui_set_services(nullptr);  // the game's own: the use script runs in the machine
    script_test::files().clear();
    script_test::open_files().clear();
    scr_init();
    scr_set_open_hook(script_test::mem_open);
    scr_set_read_hook(script_test::mem_read);
    scr_set_seek_hook(script_test::mem_seek);
    scr_set_close_hook(script_test::mem_close);
    RegisterPartyCommands();
    // The herb heals the member it is used on by its 50 HP and is used up.
    script_test::files()["use.so"] = script_test::assemble(
        ".func UseThing001 2\n ldl -3\n push 50\n native 45, 2, int\n pop\n ldl -2\n native 50, 1, none\n"
        " ret 2\n");
    ASSERT_GE(scr_load_module("use.so"), 0);
  }
  void TearDown() override {
    scr_shutdown();
    scr_reset_file_hooks();
    for (int32_t id : {32, 33, 38, 39, 44, 45, 46, 47, 48, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 69, 72, 73, 80, 81,
                       82, 87})
      scr_register_native(id, nullptr);
    ItemScreen::TearDown();
  }
};

TEST_F(ItemScripts, AHealingItemHealsTheShownMemberByItsAmountAndIsUsedUp) {
  for (int i = 0; i < 3; ++i) party_->AddItem(kHerb);
  CItemScreen* screen = Open();
  ClickItem(screen, kItems, kHerb);
  EXPECT_EQ(leader_->m_hp, 80);
  EXPECT_EQ(party_->CountItem(kHerb), 2);
  // Dropped on the panel's use area it does the same.
  Drop(kHerb, kUseX, kUseY);
  EXPECT_EQ(leader_->m_hp, 100);
  EXPECT_EQ(party_->CountItem(kHerb), 1);
  EXPECT_EQ(Rows(screen), std::vector<int32_t>{kHerb});
}

TEST_F(ItemScreen, OnlyItemsUsableFromTheMenuStartTheirScript) {
  party_->AddItem(kHerb);
  party_->AddItem(kTonic);  // Time 2: not usable from the menu
  party_->AddItem(kTome);
  CItemScreen* screen = Open();
  ClickItem(screen, kItems, kTonic);
  ClickItem(screen, kMagic, kTome);
  Drop(kTonic, kUseX, kUseY);
  EXPECT_TRUE(services_->scripts.empty());
  ClickItem(screen, kItems, kHerb);
  ASSERT_EQ(services_->scripts.size(), 1u);
  EXPECT_EQ(services_->scripts[0].name, "UseThing001");
  EXPECT_EQ(services_->scripts[0].args, (std::vector<int32_t>{screen->GetCurrentMember(), kHerb}));
  // The screen takes nothing out: that is the script's work.
  EXPECT_EQ(party_->CountItem(kHerb), 1);
  EXPECT_EQ(party_->CountItem(kTonic), 1);
  EXPECT_EQ(party_->CountItem(kTome), 1);
}

TEST_F(ItemScreen, ArmourChangesTheFiguresByItsBonusesAndBackWithoutStacking) {
  party_->AddItem(kMail);
  party_->AddItem(kPlate);
  CItemScreen* screen = Open();
  const Figures base = Of(leader_);
  ClickItem(screen, kArmour, kMail);
  EXPECT_EQ(leader_->GetEquip(EQUIP_ARMOR), kMail);
  EXPECT_EQ(Of(leader_), (Figures{base.maxHP + 50, base.hp + 50, base.attack, base.defense + 7, base.magicDefense,
                                  base.react}));
  EXPECT_EQ(party_->CountItem(kMail), 0);
  EXPECT_EQ(screen->GetFlashSlot(), EQUIP_ARMOR);

  // Into the occupied slot: the mail comes off, only the plate's bonuses count.
  ClickItem(screen, kArmour, kPlate);
  EXPECT_EQ(leader_->GetEquip(EQUIP_ARMOR), kPlate);
  EXPECT_EQ(Of(leader_), (Figures{base.maxHP + 20, base.hp + 20, base.attack, base.defense + 12,
                                  base.magicDefense, base.react}));
  EXPECT_EQ(party_->CountItem(kMail), 1);
  EXPECT_EQ(party_->CountItem(kPlate), 0);

  // A click on the armour row takes it off: the figures are as before.
  ui_step(LeftPress(kPanelX + 10, SlotRowY(EQUIP_ARMOR)));
  EXPECT_EQ(leader_->GetEquip(EQUIP_ARMOR), 0);
  EXPECT_EQ(Of(leader_), base);
  EXPECT_EQ(party_->CountItem(kPlate), 1);
  EXPECT_EQ(Rows(screen), (std::vector<int32_t>{kMail, kPlate}));
}

TEST_F(ItemScreen, EquipRulesForSlotsShieldsAndTheWeapon) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> worn;  // slot, item
    int32_t category, item;
    std::vector<std::pair<int32_t, int32_t>> after;
    std::vector<int32_t> backInInventory;
  };
  const Case cases[] = {
      {"an accessory with both slots empty", {}, kAccessories, kBand, {{5, kBand}, {6, 0}}, {}},
      {"an accessory with slot 5 full", {{5, kRing}}, kAccessories, kBand, {{5, kRing}, {6, kBand}}, {}},
      {"an accessory with both full replaces slot 5", {{5, kRing}, {6, kRing}}, kAccessories, kBand,
       {{5, kBand}, {6, kRing}}, {kRing}},
      {"a two-handed weapon takes the shield off", {{2, kSword}, {3, kBuckler}}, kWeapons, kGreatsword,
       {{2, kGreatsword}, {3, 0}}, {kSword, kBuckler}},
      {"a piece the member's class cannot wear", {}, kArmour, kRobe, {{1, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPlayerData fresh("missing.ini");
    g_playerData = &fresh;
    CCharacter* member = fresh.GetCharacter(0);
    for (const auto& [slot, item] : c.worn) ASSERT_TRUE(member->Equip(slot, item));
    fresh.AddItem(c.item);
    CItemScreen* screen = Open();
    screen->OnCommand(613 + c.category);
    ui_step(LeftPress(kListX + 20, ListRowY(0)));
    for (const auto& [slot, item] : c.after) EXPECT_EQ(member->GetEquip(slot), item) << slot;
    for (int32_t back : c.backInInventory) EXPECT_EQ(fresh.CountItem(back), 1) << back;
    CloseAllWindows();
    ui_step(At(0, 0));
    g_playerData = party_.get();
  }
}

TEST_F(ItemScreen, TheWeaponRowRefusesAndFullInventoriesKeepPiecesOn) {
  ASSERT_TRUE(leader_->Equip(EQUIP_WEAPON, kSword));
  ASSERT_TRUE(leader_->Equip(EQUIP_HELMET, kCap));
  CItemScreen* screen = Open();
  ui_step(LeftPress(kPanelX + 10, SlotRowY(EQUIP_WEAPON)));
  EXPECT_EQ(leader_->GetEquip(EQUIP_WEAPON), kSword);
  EXPECT_EQ(GetOpenWindowCount(), 2);  // the message box over the screen
  CloseAllWindows();
  ui_step(At(0, 0));

  // With 512 different items held, neither a piece taken off nor one
  // replaced can go back: both stay on, nothing is lost.
  for (int32_t i = 0; party_->GetItemCount() < kInventorySize - 1; ++i)
    party_->AddItem(MakeItemId(ITEM_KIND_ITEM, kFiller + i));
  party_->AddItem(kHelm);
  party_->AddItem(kHelm);
  ASSERT_EQ(party_->GetItemCount(), kInventorySize);
  screen = Open();
  ui_step(LeftPress(kPanelX + 10, SlotRowY(EQUIP_HELMET)));
  EXPECT_EQ(leader_->GetEquip(EQUIP_HELMET), kCap);
  screen->UseItem(kHelm);
  EXPECT_EQ(leader_->GetEquip(EQUIP_HELMET), kCap);
  EXPECT_EQ(party_->CountItem(kHelm), 2);
  // The last helm leaves an entry free: the swap goes through.
  party_->RemoveItem(kHelm);
  screen->UseItem(kHelm);
  EXPECT_EQ(leader_->GetEquip(EQUIP_HELMET), kHelm);
  EXPECT_EQ(party_->CountItem(kCap), 1);
  EXPECT_EQ(party_->CountItem(kHelm), 0);
}

TEST_F(ItemScreen, CategoriesListTheirItemsInTheirOrderAndShowAllListsEverything) {
  for (int32_t id : {kKey, kHerb, kMail, kSword, kTonic, kGreatsword, kBuckler})
    party_->AddItem(id);
  for (int32_t id : {kTome, kCodex, kTome, kFire, kFire}) party_->AddItem(id);
  ScopedGameSettings scope;
  CGameSettings& settings = scope.settings;
  CItemScreen* screen = Open();
  EXPECT_EQ(screen->GetCategory(), CItemScreen::CATEGORY_ITEMS);
  EXPECT_EQ(Rows(screen), (std::vector<int32_t>{kTonic, kHerb}));  // by their Sort values
  struct Case {
    int32_t button;
    std::vector<int32_t> rows;
  };
  const Case cases[] = {
      {kWeapons, {kSword, kGreatsword}},
      {kArmour, {kMail}},
      {kShields, {kBuckler}},
      {kHelmets, {}},
      {kKeys, {kKey}},
      // Books by their slots (the two-slot codex first), neighbours of one id
      // as one row, then the balls.
      {kMagic, {kCodex, kTome, kFire}},
  };
  for (const Case& c : cases) {
    screen->OnCommand(613 + c.button);
    EXPECT_EQ(Rows(screen), c.rows) << c.button;
  }
  EXPECT_EQ(party_->CountItem(kTome), 2);  // the count a Tome row shows

  screen->OnCommand(625);
  EXPECT_EQ(settings.GetShowAllItem(), 1);
  std::vector<int32_t> all = Rows(screen);
  ASSERT_EQ(all.size(), 10u);  // magic first in the magic category
  EXPECT_EQ(std::vector<int32_t>(all.begin(), all.begin() + 3), (std::vector<int32_t>{kCodex, kTome, kFire}));
  screen->OnCommand(613 + kArmour);
  all = Rows(screen);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[0], kMail);  // the category's own first, then the rest
  EXPECT_EQ(std::vector<int32_t>(all.end() - 3, all.end()), (std::vector<int32_t>{kCodex, kTome, kFire}));
  screen->OnCommand(625);
  EXPECT_EQ(Rows(screen), std::vector<int32_t>{kMail});
}

TEST_F(ItemScreen, PagingNeedsASecondMemberAndFollowsTheArrows) {
  CItemScreen* screen = Open();
  EXPECT_TRUE(screen->FindControl(622)->IsHidden());
  EXPECT_TRUE(screen->FindControl(623)->IsHidden());
  ui_step(Keys(INPUT_KEY_RIGHT));
  for (int i = 0; i < 40; ++i) ui_step(At(0, 0));
  EXPECT_EQ(screen->GetCurrentMember(), 0);
  CloseAllWindows();
  ui_step(At(0, 0));

  ASSERT_TRUE(party_->Join(3));
  party_->AddItem(kRobe);
  screen = Open();
  EXPECT_FALSE(screen->FindControl(623)->IsHidden());
  struct Step {
    InputState input;
    int32_t member;
  };
  const Step steps[] = {{Keys(INPUT_KEY_RIGHT), 3}, {Keys(INPUT_KEY_LEFT), 0}, {LeftPress(600, 430), 3}};
  for (const Step& s : steps) {
    ui_step(s.input);
    for (int i = 0; i < 40 && screen->IsTurning() == false; ++i) ui_step(At(0, 0));
    for (int i = 0; i < 40 && screen->IsTurning(); ++i) ui_step(At(0, 0));
    EXPECT_EQ(screen->GetCurrentMember(), s.member);
  }
  // Equipping acts on the member shown; the rows stay the party's.
  CCharacter* third = party_->GetCharacter(3);
  third->m_class = 1;
  ClickItem(screen, kArmour, kRobe);
  EXPECT_EQ(third->GetEquip(EQUIP_ARMOR), kRobe);
  EXPECT_EQ(leader_->GetEquip(EQUIP_ARMOR), 0);
}

TEST_F(ItemScreen, DropsOnThePanelEquipOnTheRowTheyFit) {
  party_->AddItem(kCap);
  party_->AddItem(kRing);
  party_->AddItem(kMail);
  CItemScreen* screen = Open();
  struct Case {
    const char* what;
    int32_t item, row;
    int32_t slot, worn;
  };
  const Case cases[] = {
      {"a cap on the armour row", kCap, EQUIP_ARMOR, EQUIP_HELMET, 0},
      {"a cap on the helmet row", kCap, EQUIP_HELMET, EQUIP_HELMET, kCap},
      {"a ring on the second accessory row", kRing, EQUIP_ITEM2, EQUIP_ITEM2, kRing},
      {"mail on the weapon row", kMail, EQUIP_WEAPON, EQUIP_ARMOR, 0},
      {"an item nobody holds", kHelm, EQUIP_HELMET, EQUIP_HELMET, kCap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drop(c.item, kPanelX + 10, SlotRowY(c.row));
    EXPECT_EQ(leader_->GetEquip(c.slot), c.worn);
  }
  EXPECT_EQ(party_->CountItem(kCap), 0);
  EXPECT_EQ(party_->CountItem(kRing), 0);
  EXPECT_EQ(party_->CountItem(kMail), 1);
  EXPECT_EQ(Rows(screen), std::vector<int32_t>{});  // items category: nothing left
  EXPECT_EQ(screen->GetFlashState(), 0);             // drops flash nothing
}

TEST_F(ItemScreen, DifferencesOfTheSelectedRowAgainstWhatIsWorn) {
  ASSERT_TRUE(leader_->Equip(EQUIP_HELMET, kCap));
  ASSERT_TRUE(leader_->Equip(EQUIP_WEAPON, kSword));
  for (int32_t id : {kHelm, kGreatsword, kHerb, kRobe}) party_->AddItem(id);
  party_->AddItem(kTome);
  CItemScreen* screen = Open();
  struct Case {
    const char* what;
    int32_t category, item;
    std::vector<int32_t> differences;  // attack, defence, magic attack, magic defence, react, HP, MP
  };
  const Case cases[] = {
      {"a helm against the worn cap", kHelmets, kHelm, {0, 3, 0, -1, 0, 0, 4}},
      {"a two-handed weapon: attack, no HP or MP", kWeapons, kGreatsword, {15, 0, 0, 0, -1, 0, 0}},
      {"an item", kItems, kHerb, {0, 0, 0, 0, 0, 0, 0}},
      {"a book", kMagic, kTome, {0, 0, 0, 0, 0, 0, 0}},
      {"a piece the member cannot wear", kArmour, kRobe, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen->OnCommand(613 + c.category);
    const int32_t row = RowOf(screen, c.item);
    ASSERT_GE(row, 0);
    ui_step(At(kListX + 20, ListRowY(row)));  // the selection follows the pointer
    const int32_t* d = screen->GetPanel()->GetDifferences();
    EXPECT_EQ(std::vector<int32_t>(d, d + 7), c.differences);
  }
}

TEST_F(ItemScreen, DifferencesDrawThroughTheCheckedFormats) {
  CItemScreen* screen = Open();
  CItemUsePanel* panel = screen->GetPanel();
  struct Case {
    const char* gain;
    int32_t difference;
    uint16_t colour;
    size_t glyphs;
  };
  const Case cases[] = {
      {"+%d", 5, 0x27FF, 2},       // "+5"
      {"+%d", -12, 0xF904, 3},     // "-12" from the loss text, by its absolute value
      {"+%d", 0, 0x27FF, 0},       // nothing for 0
      {"+%s%s", 7, 0x27FF, 5},     // a text that does not match: shown as it stands
  };
  for (const Case& c : cases) {
    dir_.write("s.ini", Crlf({"[MISC]", "Max = 256", std::string("String = 212 ") + c.gain, "String = 213 -%d"}));
    CStringTable texts;
    ASSERT_TRUE(texts.Load("s.ini", nullptr));
    g_stringTable = &texts;
    ui_draw();
    dlist_reset();
    panel->DrawDelta(c.difference, 0, 0);
    EXPECT_EQ(queued_glyphs(kWindowLayer, c.colour).size(), c.glyphs) << c.gain << " " << c.difference;
    g_stringTable = &strings_;
  }
}

TEST_F(ItemScreen, EquipFlashRisesHoldsAndFades) {
  party_->AddItem(kMail);
  CItemScreen* screen = Open();
  ClickItem(screen, kArmour, kMail);
  // The frame of the click already shows the first level.
  std::vector<int32_t> shades;
  auto flashes = [&] {
    for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
      if (d.kind == DK_ADD_SCALED && d.y == kPanelY + 144 + 24 * EQUIP_ARMOR && d.x == kPanelX)
        shades.push_back(d.shade);
  };
  flashes();
  for (int i = 0; i < 60 && screen->GetFlashState() != 0; ++i) {
    ui_step(At(0, 0));
    flashes();
  }
  ASSERT_EQ(shades.size(), 7u + 17u + 15u);
  EXPECT_EQ(shades[0], 4);
  EXPECT_EQ(shades[6], 28);
  for (size_t i = 7; i < 24; ++i) EXPECT_EQ(shades[i], -1) << i;
  EXPECT_EQ(shades[24], 30);
  EXPECT_EQ(shades.back(), 2);
}

// The glyphs of one colour whose top is at screen row y, left of x.
size_t GlyphsAt(uint16_t colour, int32_t y, int32_t beforeX) {
  size_t n = 0;
  for (const QueuedDraw& d : queued_glyphs(kWindowLayer, colour))
    if (d.y == y && d.x < beforeX) ++n;
  return n;
}

TEST_F(ItemScreen, PanelRowsShowTheShieldUnderATwoHandedWeaponAndCutLongTexts) {
  ASSERT_TRUE(leader_->Equip(EQUIP_WEAPON, kGreatsword));
  std::vector<std::string> lines = TableLines();
  for (std::string& l : lines)
    if (l == "String = 5 Feet") l = "String = 5 " + std::string(40, 'L');
  dir_.write("long.ini", Crlf(lines));
  CStringTable texts;
  ASSERT_TRUE(texts.Load("long.ini", nullptr));
  g_stringTable = &texts;
  Open();
  ui_draw();
  const int32_t textX = kPanelX + 160;  // the stats column starts here
  // The shield row: the shield's label alone in white over the weapon's row
  // in grey ("Arms  Greatsword"); the row of its own is not drawn.
  const int32_t shieldY = kPanelY + 144 + 24 * EQUIP_SHIELD;
  EXPECT_EQ(GlyphsAt(0xFFFF, shieldY, textX), 4u);
  EXPECT_GE(GlyphsAt(0x8410, shieldY, textX), 14u);
  // The weapon row itself is white.
  EXPECT_GE(GlyphsAt(0xFFFF, kPanelY + 144 + 24 * EQUIP_WEAPON, textX), 14u);
  // A 40-byte label with an empty slot keeps the 31 bytes that fit.
  size_t cut = 0;
  for (const QueuedDraw& d : queued_glyphs(kWindowLayer, 0xFFFF))
    if (d.y == kPanelY + 144 + 24 * EQUIP_BOOT && d.glyph == 'L') ++cut;
  EXPECT_EQ(cut, 31u);
  CloseAllWindows();
  ui_step(At(0, 0));
  g_stringTable = &strings_;
}

TEST_F(ItemScreen, HidesItsOpenerWhileOpenAndClosesBackToIt) {
  auto* opener = new CFormDialog;
  opener->CreateFromTemplate(nullptr, 99);
  auto* screen = new CItemScreen;
  ASSERT_TRUE(screen->Open(opener, 6, 1));
  ui_step(At(0, 0));
  EXPECT_FALSE(opener->IsHidden());  // shown while the screen slides open
  for (int i = 0; i < 60 && screen->GetState() != SLIDE_OPEN; ++i) ui_step(At(0, 0));
  ui_step(At(0, 0));
  EXPECT_TRUE(opener->IsHidden());
  ui_step(Keys(INPUT_KEY_ESC));
  ui_step(At(0, 0));
  EXPECT_FALSE(opener->IsHidden());
  for (int i = 0; i < 60 && GetFocusWindow() != opener; ++i) ui_step(At(0, 0));
  EXPECT_EQ(GetFocusWindow(), opener);
  EXPECT_EQ(GetOpenWindowCount(), 1);
}

}  // namespace
