// The item screen and its party panel over the party's own data tables and
// a full-screen layout 6 written by settingmake: the items, the layout, the
// tables and the fixture that opens the screen and clicks and drops on it.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/accessors.h"
#include "game/character.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/ui/menu_test_util.h"
#include "tools/shpmake/shpmake.h"
#include "ui/item_screen.h"
#include "ui/item_use_panel.h"

// The second argument is the Sequence number under the matching section in TableLines: THING 4 is
// Cap, MAGICBOOK 2 is Codex. A renumbered table entry has to be renumbered here too.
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
// Rows are 30 pixels high and the 5 puts the point inside the row: row 2 gives 60 + 60 + 5 = 125.
// Only rows 0 to 11 fall inside control 601, which ends at y 420.
int32_t ListRowY(int32_t row) { return kListY + 30 * row + 5; }
// Uses the same 144 and 24 as controls 606 to 612 in ItemLayout, so the two have to change
// together. Slot 0 gives 209 and slot 6 gives 353.
int32_t SlotRowY(int32_t slot) { return kPanelY + 144 + 24 * slot + 5; }
// A point inside control 624, the top left part of the panel.
constexpr int32_t kUseX = kPanelX + 20, kUseY = kPanelY + 20;
// In the order of the category enum at the end of the file. The first eight are icons that items
// of TableLines carry, such as 2 for Sword and 16 for Key.
const int32_t kCategoryIcons[] = {2, 11, 14, 13, 15, 18, 20, 16, 17};

// The order of the add calls matters, because a control's index has to equal its id minus 600. The
// layout starts at (0, 0), so the rectangles are screen positions that tests can click directly.
inline settingmake::ControlIni ItemLayout() {
  std::vector<settingmake::Control> controls;
  auto add = [&](int id, int x1, int y1, int x2, int y2, int icon = 0, bool form = false) {
    settingmake::Control c = item_control(id, x1, y1, x2, y2, "", icon);
    // The flag makes forms skip the control, which leaves only 622 and 623 as form buttons.
    if (!form) c.flags = "0x80000000";
    controls.push_back(c);
  };
  add(600, 300, kListY, 324, 420);
  add(601, kListX, kListY, 296, 420);
  add(602, 20, 448, 620, 472);
  add(603, kPanelX, kPanelY, 630, 410);
  // Panel 603 overlaps the slots and control 624, which lie inside it.
  add(604, 0, 0, 0, 0);
  // 604 and 605 have empty rectangles but still hold indices 4 and 5, so the slots start at index
  // 6.
  add(605, 0, 0, 0, 0);
  for (int s = 0; s < 7; ++s) add(606 + s, kPanelX, kPanelY + 144 + 24 * s, kPanelX + 150, kPanelY + 168 + 24 * s);
  // Buttons 32 pixels wide, 36 apart: the first spans x 20 to 52 and the ninth 308 to 340, just
  // left of control 625.
  for (int k = 0; k < 9; ++k) add(613 + k, 20 + 36 * k, 10, 52 + 36 * k, 46, kCategoryIcons[k]);
  add(622, kPanelX, 420, kPanelX + 40, 444, 0, true);
  add(623, 590, 420, 630, 444, 0, true);
  add(624, kPanelX, kPanelY, kPanelX + 100, kPanelY + 70);
  add(625, 350, 10, 382, 46);
  settingmake::ControlIni ini;
  ini.menus.push_back(menu_template(6, {0, 0, 640, 480}, "", controls));
  return ini;
}

// One text serves all six tables, each loading its own sections from it. The figures differ enough
// to tell items apart: Mail has more HP than Plate but less Defense, so swapping them moves one up
// and the other down. Robe has a narrower Job mask than the other gear.
inline std::vector<std::string> TableLines() {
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
  // Sequences 100 to 611, clear of the three real items. The braced list needs elements of one
  // type, which is why the literals are wrapped in std::string.
  for (int32_t i = 0; i < 512; ++i)
    for (const std::string& l : {std::string("[ITEM]"), "Sequence = " + std::to_string(kFiller + i), std::string("Name = F")})
      lines.push_back(l);
  return lines;
}

inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class ItemScreenFixture : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    LoadControls(ItemLayout());
    // The highlight bar the flash stretches over a slot.
    shpmake::Picture bar;
    bar.width = 100;
    bar.height = 8;
    // 100 * 8 = 800 pixels, so the count has to follow the width and height above.
    bar.pixels.assign(800, 0x7BEF);
    const std::vector<uint8_t> bytes = shpmake::write_shp(bar, 0xF81F, 0, 0);
    // The iterator pair keeps zero bytes in the picture data, which a plain C string would end at.
    dir_.write("SHAPE/menu/bar.SHP", std::string(bytes.begin(), bytes.end()));
    MakeShapes({{"dot", 1, 1}});
    // The same size as the layout, set back to 0 in TearDown so that it does not leak into other
    // tests.
    g_screenWidth = 640;
    g_screenHeight = 480;
    dir_.write("t.ini", Crlf(TableLines()));
    // A failed load ends SetUp, and googletest then skips the test body, so no test runs with only
    // some of the tables. The globals are set after the last load.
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
    // The fixture writes no file of this name. The party is created after the table globals are in
    // place.
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    leader_ = party_->GetCharacter(0);
    // Hurt, with room to spare: Herb's HP figure of 50 on top of 30 stays below the maximum of
    // 100.
    leader_->m_maxHP = 100;
    leader_->m_hp = 30;
  }
  void TearDown() override {
    // Windows are closed and stepped once more while the party and tables still exist, because an
    // open screen refers to them. Only then are the globals cleared, each before its object goes
    // away.
    CloseAllWindows();
    ui_step(ui_input::At(0, 0));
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
    // Expected rather than asserted, since a fatal assertion cannot be used in a function that
    // returns a value. A screen that never opens stops the loop after 60 steps and is reported
    // below.
    EXPECT_TRUE(screen->Open(nullptr, 6, 1));
    for (int i = 0; i < 60 && screen->GetState() != SLIDE_OPEN; ++i) ui_step(ui_input::At(0, 0));
    EXPECT_EQ(screen->GetState(), SLIDE_OPEN);
    return screen;
  }
  // The item ids of the list's rows, in order.
  std::vector<int32_t> Rows(CItemScreen* screen) {
    std::vector<int32_t> ids;
    CItemListWidget* list = screen->GetList();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const uintptr_t word = list->GetItem(i);
      // A row's word is one of two things: from kItemRowMagicObject up it is the item id itself,
      // and below that it is a position in the party's inventory that has to be looked up.
      ids.push_back(word >= kItemRowMagicObject ? static_cast<int32_t>(word)
                                                : party_->GetItemIdAt(static_cast<int32_t>(word)));
    }
    return ids;
  }
  // Gives the first matching row, or -1 if the shown category does not list the item.
  int32_t RowOf(CItemScreen* screen, int32_t item) {
    const std::vector<int32_t> ids = Rows(screen);
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == item) return static_cast<int32_t>(i);
    return -1;
  }
  // Shows the category whose button lists the item and clicks its row.
  void ClickItem(CItemScreen* screen, int32_t category, int32_t item) {
    // Sends the category button's command straight to the screen: kKeys, 7, becomes 620. The row
    // is then clicked with the mouse at a height reckoned from the top of the list, so it has to
    // be one of the first twelve.
    screen->OnCommand(613 + category);
    const int32_t row = RowOf(screen, item);
    ASSERT_GE(row, 0) << item;
    ui_step(ui_input::LeftPress(kListX + 20, ListRowY(row)));
  }
  void Drop(int32_t item, int32_t x, int32_t y) {
    // Starts the drag without a source window and with the item id as its load. The next step has
    // the button up at the target, which drops it, and the drag must be over after that.
    BeginWindowDrag(nullptr, 0x10000, static_cast<uintptr_t>(item));
    ui_step(ui_input::At(x, y));
    EXPECT_FALSE(IsWindowDragActive());
  }
  // A copy of a character's figures, so a test can take it before and after a change and compare
  // all six at once.
  struct Figures {
    int32_t maxHP, hp, attack, defense, magicDefense, react;
    bool operator==(const Figures&) const = default;
  };
  Figures Of(const CCharacter* c) const {
    // The values have to stay in the order of the fields, as they are matched by position.
    return {c->m_maxHP, c->m_hp, c->m_attack, c->m_defense, c->m_magicDefense, c->m_react};
  }

  CWeaponTable weapons_;
  CThingTable things_;
  CItemTable items_;
  CMagicBallTable balls_;
  CMagicBookTable books_;
  CStringTable strings_;
  std::unique_ptr<CPlayerData> party_;
  // Belongs to party_ and is valid only as long as the party is.
  CCharacter* leader_ = nullptr;
};

// Category buttons by their place: 0 weapons, 1 accessories, 2 armour,
// 3 shields, 4 helmets, 5 items, 6 magic, 7 keys, 8 others.
enum { kWeapons = 0, kAccessories = 1, kArmour = 2, kShields = 3, kHelmets = 4, kItems = 5, kMagic = 6, kKeys = 7 };
