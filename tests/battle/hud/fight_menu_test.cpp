/*
 * Drives the fight menu through its input, hover and drawing calls and checks what it leaves on
 * the acting unit. A test sets the pointer or sends a key, lets Update refresh the hover where
 * rows are concerned, then reads m_actionCode, the aim fields and the menu's state. Direct
 * commands close the menu at once; Magic, Summon and Item first fill a list, from which a left
 * release picks an entry. The active unit, the pointer and the all-magic flag reach the menu
 * through the shared g_battle, so they must be set before the call that uses them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/core/battlefield.h"
#include "battle/hud/battle_hud.h"
#include "battle/hud/fight_menu.h"
#include "battle/units/party_unit.h"
#include "engine/platform/clock.h"
#include "game/character.h"
#include "game/magic.h"
#include "tests/battle/hud/hud_fixture.h"

namespace {
using hudtest::HudFixture;
using hudtest::kElixir;
using hudtest::kFireBall;
using hudtest::kHerb;
using hudtest::kSword;
using hudtest::kTome;
using hudtest::kTonic;

// A party unit whose points live in the test, not in the character.
class MenuUnit : public CPartyUnit {
 public:
  MenuUnit(CBattle* battle, int32_t character) : CPartyUnit(battle, character, 0) {}
  int32_t GetHP() override { return hp; }
  int32_t GetMaxHP() override { return maxHp; }
  int32_t GetMP() override { return mp; }
  int32_t GetMaxMP() override { return maxMp; }
  void SetHP(int32_t v) override { hp = v; }
  void SetMP(int32_t v) override { mp = v; }
  // With 4 MP a magic costing 5 is out of reach and one costing 2 is not. The two maxima are where
  // the debug sequences must stop.
  int32_t hp = 50, maxHp = 500, mp = 4, maxMp = 100;
};

// Scan codes.
enum : int32_t {
  // On the main row digit n has code n + 1, and 0 comes last with 11. Some tests write 3, 4 and 5
  // outright for the digits 2, 3 and 4.
  K1 = 2, K2 = 3, K6 = 7, K7 = 8, K0 = 11, KA = 0x1E, KB = 0x30, KC = 0x2E, KD = 0x20, KF = 0x21,
  KG = 0x22, KH = 0x23, KI = 0x17, KJ = 0x24, KK = 0x25, KL = 0x26, KM = 0x32, KN = 0x31, KP = 0x19,
  KR = 0x13, KS = 0x1F, KU = 0x16, KV = 0x2F, KX = 0x2D, KY = 0x15,
  PAD0 = 0x52, PAD1 = 0x4F, PAD2 = 0x50, PAD6 = 0x4D, PAD7 = 0x47, PAD_MINUS = 0x4A, PAD5 = 0x4C,
};

// An open menu over six enabled commands of the active unit, which sits in object slot 3.
// m_actionCode starts at -1, nothing chosen, so a refused input can be told from an accepted one.
class FightMenu : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    if (HasFatalFailure()) return;
    unit_ = Place(new MenuUnit(g_battle, 0), 3, 0);
    unit_->m_character = party_->GetCharacter(0);
    const int32_t commands[6] = {COMMAND_ATTACK, COMMAND_MAGIC, COMMAND_ITEM,
                                 COMMAND_SUMMON, COMMAND_DEFEND, COMMAND_ESCAPE};
    for (int i = 0; i < 6; ++i) {
      unit_->m_commands[i] = commands[i];
      unit_->m_commandEnabled[i] = 1;
    }
    unit_->m_commandCount = 6;
    unit_->m_actionCode = -1;
    g_battle->m_activeUnit = unit_;
    menu_ = std::make_unique<CFightMenu>(g_battle);
    menu_->SetActive(true);
  }
  void TearDown() override {
    menu_.reset();
    HudFixture::TearDown();
  }
  // Moves the pointer only. The hovered row follows at the next Update, so that must run before a
  // click on a row; the page buttons are tested against the pointer at the press itself.
  void PointAt(int32_t x, int32_t y) {
    g_battle->m_pointerX = x;
    g_battle->m_pointerY = y;
  }
  // Releases each key in turn; whether the menu took each.
  std::vector<bool> Type(const std::vector<int32_t>& keys) {
    std::vector<bool> taken;
    for (int32_t k : keys) taken.push_back(menu_->OnInput(BATTLE_KEY_RELEASE, k));
    return taken;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < menu_->m_entryCount; ++i)
      out.push_back(menu_->m_entries[i].text ? menu_->m_entries[i].text : "(null)");
    return out;
  }
  std::vector<int32_t> Enabled() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < menu_->m_entryCount; ++i) out.push_back(menu_->m_entries[i].enabled);
    return out;
  }
  // The text-coloured landing of the first glyph at (x, y).
  static uint16_t ColourAt(int32_t x, int32_t y) {
    for (const QueuedDraw& d : queued_draws(2, 2))
      if (d.kind == DK_GLYPH && d.x == x && d.y == y) return static_cast<uint16_t>(d.param);
    ADD_FAILURE() << "no glyph at " << x << "," << y;
    return 0;
  }
  // Reads text laid out at 8 pixels a glyph. The shadows land on lower lines, so the exact match
  // on y leaves them out. Blanks queue no glyph, so words run together.
  static std::string TextAt(int32_t x, int32_t y) {
    std::string out;
    for (const QueuedDraw& d : queued_draws(2, 2))
      if (d.kind == DK_GLYPH && d.y == y && d.x >= x && (d.x - x) % 8 == 0) out.push_back(static_cast<char>(d.glyph));
    return out;
  }

  MenuUnit* unit_ = nullptr;
  std::unique_ptr<CFightMenu> menu_;
};

// The band covers x 92 to 140, both included, and rows are 20 pixels high from y 348. So y 430
// gives (430 - 348) / 20 = 4, while y 468 is past the sixth row. A disabled command, here the
// third at y 390, counts as no row.
TEST_F(FightMenu, TheHoverBandFollowsTheCommandRows) {
  unit_->m_commandEnabled[2] = 0;
  const struct {
    int32_t x, y, want;
  } cases[] = {{92, 348, 0},  {140, 367, 0}, {92, 368, 1},  {100, 390, -1}, {100, 430, 4},
               {140, 467, 5}, {140, 468, -1}, {91, 350, -1}, {141, 350, -1}};
  for (const auto& c : cases) {
    PointAt(c.x, c.y);
    menu_->Update();
    EXPECT_EQ(menu_->m_highlighted, c.want) << c.x << "," << c.y;
  }
  // A press with a command under the pointer chooses it; elsewhere it goes on.
  PointAt(100, 430);
  menu_->Update();
  EXPECT_TRUE(menu_->OnInput(BATTLE_LEFT_PRESS, 0));
  EXPECT_EQ(unit_->m_actionCode, COMMAND_DEFEND);
  EXPECT_EQ(menu_->m_active, 0);
  EXPECT_FALSE(menu_->OnInput(BATTLE_LEFT_PRESS, 0));  // inactive
  menu_->SetActive(true);
  PointAt(10, 10);
  menu_->Update();
  EXPECT_FALSE(menu_->OnInput(BATTLE_LEFT_PRESS, 0));
}

TEST_F(FightMenu, ItsPictureStandsBehindThePortraitAndTheWordsWhileItIsOpen) {
  const void* picture = Image("Fight\\FightMenu.shp");
  unit_->m_portrait = Shape("Fight\\EF_LevelUp.shp");  // any picture of its own
  auto pictures = [picture] {
    std::vector<QueuedDraw> out;
    for (const QueuedDraw& d : queued_draws())
      if (d.image == picture) out.push_back(d);
    return out;
  };
  menu_->Draw();
  std::vector<QueuedDraw> drawn = pictures();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].x, 4);
  EXPECT_EQ(drawn[0].y, 343);
  // Under the words, and queued before the portrait on its layer.
  EXPECT_LT(drawn[0].layer, 2);
  const std::vector<QueuedDraw> all = queued_draws();
  // The place of an image in the queue, or -1 if it was not drawn. The picture is known to be
  // queued by now, so the comparison below also fails when the portrait is missing.
  const auto at = [&all](const void* image) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].image == image) return static_cast<long>(i);
    return -1L;
  };
  EXPECT_LT(at(picture), at(unit_->m_portrait->image));
  // A chosen command closes the menu and its picture with it; the next turn
  // opens both.
  menu_->ChooseCommand(COMMAND_DEFEND);
  // Without this the picture queued by the first Draw would still be found.
  dlist_reset();
  menu_->Draw();
  EXPECT_TRUE(pictures().empty());
  menu_->SetActive(true);
  menu_->Draw();
  EXPECT_EQ(pictures().size(), 1u);
}

// Keys choose by row, so the repeated commands do no harm: 1 to 6 on either block pick entries 0
// to 5. All the commands used here close the menu at once, and a refused key must leave it open
// with nothing chosen.
TEST_F(FightMenu, KeysOfTheMainRowAndThePadChooseCommands) {
  const int32_t commands[6] = {COMMAND_DEFEND, COMMAND_ESCAPE, COMMAND_RETREAT,
                               COMMAND_DEFEND, COMMAND_RETREAT, COMMAND_ESCAPE};
  for (int i = 0; i < 6; ++i) unit_->m_commands[i] = commands[i];
  unit_->m_commandEnabled[3] = 0;
  const struct {
    int32_t key, want;  // want -1: not taken
  } cases[] = {{K1, COMMAND_DEFEND}, {K2, COMMAND_ESCAPE}, {K6, COMMAND_ESCAPE}, {K7, -1},
               {K0, -1},             {PAD1, COMMAND_DEFEND}, {PAD2, COMMAND_ESCAPE}, {PAD6, COMMAND_ESCAPE},
               {PAD7, -1},           {PAD0, -1},          {5, -1} /* the disabled fourth */};
  for (const auto& c : cases) {
    menu_->SetActive(true);
    unit_->m_actionCode = -1;
    EXPECT_EQ(menu_->OnInput(BATTLE_KEY_RELEASE, c.key), c.want != -1) << c.key;
    EXPECT_EQ(unit_->m_actionCode, c.want) << c.key;
    EXPECT_EQ(menu_->m_active, c.want == -1 ? 1 : 0) << c.key;
  }
  // Presses of keys are not the menu's.
  menu_->SetActive(true);
  EXPECT_FALSE(menu_->OnInput(BATTLE_KEY_PRESS, K1));
}

// The aim fields are first filled with values no case expects, so one that ChooseCommand fails to
// set shows up. 777 works the other way: Holy Light and Steal must leave the radius alone. Attack
// takes mode 1 and radius 50 with the sword, 0 and 0 without a weapon.
TEST_F(FightMenu, DirectCommandsAimTheUnit) {
  auto* sword = new CWeaponCtrl(unit_, kSword);
  ASSERT_NE(sword->m_record, nullptr);
  // Put back before the sword is deleted, so the unit is not left pointing at it.
  CWeaponCtrl* before = unit_->m_weapon;
  const struct {
    int32_t id;
    bool weapon;
    int32_t mode;
    uint32_t sides;
    float range, radius;  // radius -1: left as it was
  } cases[] = {
      {COMMAND_ATTACK, true, 1, 3, 150, 50}, {COMMAND_ATTACK, false, 0, 3, 150, 0},
      {COMMAND_HOLY_LIGHT, false, 0, 2, 150, -1}, {COMMAND_STEAL, false, 0, 1, 150, -1},
      {COMMAND_ABSORB, false, 0, 2, 50, 0},  {COMMAND_CHARGE, false, 0, 2, 50, 0},
  };
  for (const auto& c : cases) {
    unit_->m_weapon = c.weapon ? sword : nullptr;
    unit_->m_targetMode = 9;
    unit_->m_sideMask = 9;
    unit_->m_range = 9;
    unit_->m_areaRadius = 777;
    menu_->SetActive(true);
    menu_->ChooseCommand(c.id);
    EXPECT_EQ(unit_->m_actionCode, c.id);
    EXPECT_EQ(menu_->m_active, 0);
    EXPECT_EQ(unit_->m_targetMode, c.mode) << c.id;
    EXPECT_EQ(unit_->m_sideMask, c.sides) << c.id;
    EXPECT_EQ(unit_->m_range, c.range) << c.id;
    EXPECT_EQ(unit_->m_areaRadius, c.radius < 0 ? 777 : c.radius) << c.id;
  }
  unit_->m_weapon = before;
  delete sword;

  // The others only end the menu, with the field's rings put away.
  CAreaRing ring(g_battle, 0, 50);
  ring.m_active = 1;
  // The test's ring lives on the stack, so the field gets its own back before the test ends.
  CAreaRing* saved = g_battle->m_field->m_moveRing;
  g_battle->m_field->m_moveRing = &ring;
  menu_->SetActive(true);
  menu_->ChooseCommand(COMMAND_RETREAT);
  g_battle->m_field->m_moveRing = saved;
  EXPECT_EQ(ring.m_active, 0);
  EXPECT_EQ(unit_->m_actionCode, COMMAND_RETREAT);
}

// A magic is listed when it is in the book and the character has the ball it needs; cost only
// decides whether the entry is enabled. So Drop is left out for want of a water ball, while Flame
// is listed but grey.
TEST_F(FightMenu, MagicListsHoldWhatTheCharacterCanCastAndTheMPDecides) {
  CCharacter* c = party_->GetCharacter(0);
  ASSERT_GE(c->AddMagicBall(new CMagicBall(kFireBall)), 0);
  auto* book = new CMagicBook(1, kTome, 4);
  for (int32_t m : {1, 9, 3}) book->WriteMagic(m);  // Drop wants a water ball
  c->SetMagicBook(book);

  EXPECT_TRUE(menu_->OnInput(BATTLE_KEY_RELEASE, K2));  // the second command, Magic
  EXPECT_EQ(menu_->m_active, 1);
  EXPECT_EQ(menu_->m_listKind, 0);
  EXPECT_EQ(menu_->m_listPicture->m_visible, 1);
  EXPECT_EQ(menu_->m_messagePicture->m_visible, 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Flame         MP  5", "Ember         MP  2"}));
  EXPECT_EQ(Enabled(), (std::vector<int32_t>{0, 1}));  // 5 MP is above the unit's 4

  // The grey entry cannot be hovered, but its note still shows.
  PointAt(160, 395);
  menu_->Update();
  EXPECT_EQ(menu_->m_hovered, -1);
  menu_->Draw();
  EXPECT_EQ(TextAt(152, 359), "Burns");
  EXPECT_EQ(ColourAt(150, 392), battle_text_colour(127, 127, 127));
  EXPECT_TRUE(menu_->OnInput(BATTLE_LEFT_RELEASE, 0));
  EXPECT_EQ(menu_->m_active, 1);  // nothing chosen
  PointAt(160, 415);
  menu_->Update();
  EXPECT_EQ(menu_->m_hovered, 1);
  // The first Draw already queued the second row in its unhovered colour, and ColourAt returns the
  // earliest glyph at a point, so the old draws must go.
  dlist_reset();
  menu_->Draw();
  EXPECT_EQ(ColourAt(150, 412), battle_text_colour(135, 226, 255));

  // With enough MP the fire magic is chosen with its own aim.
  unit_->mp = 5;
  // The list is opened again with the new MP. A cost equal to what the unit has is enough: 5 for
  // 5.
  menu_->ChooseCommand(COMMAND_MAGIC);
  PointAt(160, 395);
  menu_->Update();
  EXPECT_EQ(menu_->m_hovered, 0);
  EXPECT_TRUE(menu_->OnInput(BATTLE_LEFT_RELEASE, 0));
  EXPECT_EQ(menu_->m_active, 0);
  EXPECT_EQ(menu_->m_listPicture->m_visible, 0);
  EXPECT_EQ(unit_->m_actionCode, COMMAND_MAGIC);
  EXPECT_EQ(unit_->m_choiceId, 1);
  EXPECT_EQ(unit_->m_targetMode, 2);
  EXPECT_EQ(unit_->m_sideMask, 1u);
  EXPECT_EQ(unit_->m_range, 250);
  EXPECT_EQ(unit_->m_areaRadius, 150);

  // All magic: every named magic that is no summon, all of them usable.
  g_battle->m_allMagic = 1;
  menu_->SetActive(true);
  menu_->ChooseCommand(COMMAND_MAGIC);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < menu_->m_entryCount; ++i) ids.push_back(menu_->m_entries[i].id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 9, 11}));
  EXPECT_EQ(Enabled(), std::vector<int32_t>(6, 1));
}

// Summons come from what the party has learned, not from the character's book. With 20 MP Golem at
// 10 is enabled and Titan at 99 is not. Items appear once each with their count.
TEST_F(FightMenu, SummonsAreTheLearnedOnesAndItemsTheBattleOnes) {
  unit_->mp = 20;
  party_->SetMagicLearned(5);
  party_->SetMagicLearned(6);
  menu_->ChooseCommand(COMMAND_SUMMON);
  EXPECT_EQ(menu_->m_listKind, 2);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Golem         MP 10", "Titan         MP 99"}));
  EXPECT_EQ(Enabled(), (std::vector<int32_t>{1, 0}));
  g_battle->m_allMagic = 1;
  menu_->ChooseCommand(COMMAND_SUMMON);
  EXPECT_EQ(Enabled(), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(menu_->m_entries[2].id, 7);
  // Right release goes back to the commands.
  EXPECT_TRUE(menu_->OnInput(BATTLE_RIGHT_RELEASE, 0));
  EXPECT_EQ(menu_->m_listPicture->m_visible, 0);
  EXPECT_EQ(menu_->m_active, 1);

  for (int i = 0; i < 3; ++i) party_->AddItem(kHerb);
  party_->AddItem(kTonic);  // not for battle
  party_->AddItem(kSword);
  party_->AddItem(kElixir);
  // This works only because the right release closed the list first; an open list does not take
  // command keys.
  menu_->OnInput(BATTLE_KEY_RELEASE, 4);  // the third command, Item
  EXPECT_EQ(menu_->m_listKind, 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Herb              3", "Elixir            1"}));
  PointAt(160, 395);
  menu_->Update();
  menu_->Draw();
  EXPECT_EQ(TextAt(152, 359), "Healsalittle");
  EXPECT_TRUE(menu_->OnInput(BATTLE_LEFT_RELEASE, 0));
  EXPECT_EQ(unit_->m_actionCode, COMMAND_ITEM);
  EXPECT_EQ(unit_->m_choiceId, kHerb);
  EXPECT_EQ(unit_->m_targetMode, 0);
  EXPECT_EQ(unit_->m_sideMask, 2u);
  EXPECT_EQ(unit_->m_range, 50);
  EXPECT_EQ(unit_->m_areaRadius, 50);
}

TEST_F(FightMenu, PagesTurnOnThePressAndEvery250MillisecondsWhileHeld) {
  const struct {
    int32_t entries, last;
  } pages[] = {{0, -1}, {1, 0}, {8, 0}, {9, 1}, {16, 1}, {17, 2}};
  // A page holds eight entries: 8 still end on page 0, 9 reach page 1, and an empty list has -1.
  for (const auto& p : pages) {
    menu_->SetEntryCount(p.entries);
    EXPECT_EQ(menu_->LastPage(), p.last) << p.entries;
  }

  menu_->ChooseCommand(COMMAND_ITEM);
  // Setting the count directly gives pages 0 to 2 without needing twenty items.
  menu_->SetEntryCount(20);
  std::fill(menu_->m_downMask, menu_->m_downMask + 400, 1);
  std::fill(menu_->m_upMask, menu_->m_upMask + 400, 1);
  // Index 0 is the pixel under the last press of this test, at (484, 431). The rest of the mask is
  // solid.
  menu_->m_downMask[0] = 0;  // the corner is not the button's

  PointAt(490, 440);
  EXPECT_TRUE(menu_->OnInput(BATTLE_LEFT_PRESS, 0));
  EXPECT_EQ(menu_->m_page, 1);
  EXPECT_EQ(menu_->m_downButton->m_visible, 1);
  // The wait must be longer than 250 milliseconds: at exactly 250 the page stays, one more turns
  // it. On the last page a further wait changes nothing.
  os_clock_advance(250);
  menu_->Update();
  EXPECT_EQ(menu_->m_page, 1);
  os_clock_advance(1);
  menu_->Update();
  EXPECT_EQ(menu_->m_page, 2);
  os_clock_advance(300);
  menu_->Update();
  EXPECT_EQ(menu_->m_page, 2);  // the last
  // Letting go only lifts the button.
  EXPECT_TRUE(menu_->OnInput(BATTLE_LEFT_RELEASE, 0));
  EXPECT_EQ(menu_->m_downButton->m_visible, 0);
  EXPECT_EQ(menu_->m_active, 1);
  EXPECT_EQ(unit_->m_actionCode, -1);

  PointAt(490, 415);
  EXPECT_TRUE(menu_->OnInput(BATTLE_LEFT_PRESS, 0));
  EXPECT_EQ(menu_->m_page, 1);
  os_clock_advance(251);
  menu_->Update();
  EXPECT_EQ(menu_->m_page, 0);
  menu_->OnInput(BATTLE_LEFT_RELEASE, 0);

  // Inside the picture but off the mask: no button, the press still taken.
  PointAt(484, 431);
  EXPECT_TRUE(menu_->OnInput(BATTLE_LEFT_PRESS, 0));
  EXPECT_EQ(menu_->m_downButton->m_visible, 0);
  EXPECT_EQ(menu_->m_page, 0);
  EXPECT_FALSE(menu_->OnInput(BATTLE_KEY_RELEASE, K1));  // keys are not the list's
}

TEST_F(FightMenu, DebugSequencesInCheatMode) {
  host_.cheat = true;
  // HP takes four digits, here 0100, and adds them: 50 + 100 = 150. From 450 the sum would be 550,
  // so it stops at 500.
  EXPECT_EQ(Type({KH, KP, K0, K1, K0, K0}), std::vector<bool>(6, true));
  EXPECT_EQ(unit_->hp, 150);
  EXPECT_EQ(unit_->m_actionCode, -1);  // the digit "1" was the sequence's
  EXPECT_EQ(menu_->m_active, 1);
  unit_->hp = 450;
  Type({KH, KP, K0, K1, K0, K0});
  EXPECT_EQ(unit_->hp, 500);  // no further than the maximum

  // A letter where a digit belongs abandons the sequence; the letter then
  // is no command key either.
  unit_->hp = 50;
  // Keys are taken up to the A, which ends the sequence. The two zeros after it are refused
  // because 0 is no command key either.
  EXPECT_EQ(Type({KH, KP, K0, K1, KA, K0, K0}),
            (std::vector<bool>{true, true, true, true, false, false, false}));
  EXPECT_EQ(unit_->hp, 50);
  EXPECT_EQ(menu_->m_sequence, -1);

  // Pad digits count, the pad's minus takes a place and stores nothing.
  Type({KH, KP, PAD0, PAD_MINUS, PAD5, PAD0});
  // The four places hold 0, the minus, 5 and 0. Since the minus stores nothing this reads 050, and
  // 50 + 50 = 100.
  EXPECT_EQ(unit_->hp, 100);
  // MP takes three digits, 123 here, since codes 3 and 4 are the digits 2 and 3.
  Type({KM, KP, K1, 3, 4});
  EXPECT_EQ(unit_->mp, 100);  // 4 + 123, no further than the maximum

  // "GRUNK" and "GLDIBFYXK" share their first key; both can be typed.
  Type({KG, KL, KD, KI, KB, KF, KY, KX, KK});
  EXPECT_EQ(g_battle->m_allMagic, 1);
  Type({KG, KL, KD, KI, KB, KF, KY, KX, KK});
  EXPECT_EQ(g_battle->m_allMagic, 0);
  // Set beforehand so that the sequence can be seen to clear it. The quit request is likewise put
  // back to 0 before the next sequence has to raise it.
  g_battle->m_escaped = 1;
  Type({KG, KR, KU, KN, KK});
  EXPECT_EQ(g_battle->m_result, 0);
  EXPECT_EQ(g_battle->m_escaped, 0);
  EXPECT_EQ(g_battle->m_quitRequest, 1);
  g_battle->m_quitRequest = 0;
  Type({KK, KH, KB, KP, KS, KV, KN});
  EXPECT_EQ(g_battle->m_result, 1);
  EXPECT_EQ(g_battle->m_quitRequest, 1);

  // An enemy is needed beside the party's unit, because the sequence must reach the one and spare
  // the other.
  CBattleUnit* enemy = Place(new CBattleUnit(g_battle, 1, 1), 4, 1);
  enemy->m_flags |= UNIT_ENEMY;
  enemy->m_status = 0;
  Type({KC, KJ, KM, KK});
  EXPECT_EQ(enemy->GetStatus() & STATUS_ENAMOR, STATUS_ENAMOR);
  EXPECT_EQ(unit_->m_status & STATUS_ENAMOR, 0u);

  // Outside cheat mode the letters are nothing and the digits commands.
  host_.cheat = false;
  EXPECT_EQ(Type({KH, KP}), (std::vector<bool>{false, false}));
  EXPECT_TRUE(menu_->OnInput(BATTLE_KEY_RELEASE, K1));
  EXPECT_EQ(unit_->m_actionCode, COMMAND_ATTACK);
}

// The menu is opened again before Update and before Draw, so that each has to notice the missing
// unit and close it by itself. Choosing a command then must leave the former unit untouched.
TEST_F(FightMenu, WithoutAnActiveUnitTheMenuCloses) {
  g_battle->m_activeUnit = nullptr;
  EXPECT_FALSE(menu_->OnInput(BATTLE_LEFT_PRESS, 0));
  EXPECT_EQ(menu_->m_active, 0);
  menu_->SetActive(true);
  menu_->Update();
  EXPECT_EQ(menu_->m_active, 0);
  menu_->SetActive(true);
  menu_->Draw();
  EXPECT_EQ(menu_->m_active, 0);
  EXPECT_TRUE(queued_draws().empty());
  menu_->ChooseCommand(COMMAND_DEFEND);
  EXPECT_EQ(unit_->m_actionCode, -1);
}

}  // namespace
