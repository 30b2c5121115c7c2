// The item screen and its party panel over the party's own data tables and a
// full-screen layout 6 written by settingmake: using, equipping and taking
// off by click and by drop, the category lists, paging and the differences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "tests/game/scoped_settings.h"
#include "tests/ui/item_screen_fixture.h"

namespace {

using namespace ui_input;

class ItemScreen : public ItemScreenFixture {};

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
